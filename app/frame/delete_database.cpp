#include "app/frame/delete_database.h"

#include <filesystem>

#include "app/frame/paths.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/messages.h"
#include "platform/store/work_files.h"

namespace vm {
namespace {

// The directory number stored for the database id; -1 when the database
// list has no such record.
long long storedDirNumber(uint32_t id) {
  long long number = -1;
  OP_CLOSE(OpenShared, {FileNo::Forums});
  Forums().clear();
  Forums().rec().ID = id;
  if (Forums().get(FOR::ForumKey) == 0) number = Forums().rec().DIRNUMBER;
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  return number;
}

// True when Mem.Dirnamn surely names the active database's own directory.
bool safeToRemove() {
  if (Mem.ForumNumber == 0 || !isDatabaseDirName(Mem.Dirnamn)) return false;
  if (!std::filesystem::path(Mem.FileDir).is_absolute()) return false;
  long long stored = storedDirNumber(Mem.ForumNumber);
  return stored < 0 || Mem.Dirnamn == databaseDirName(static_cast<uint32_t>(stored));
}

// Removes what the record drivers keep beside their files (journals,
// connection hubs and super-journals, files being made, lock files); false
// when one of them stays.
bool removeWorkFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  bool all = true;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!store::isWorkFileName(it->path().filename().string())) continue;
    std::error_code rm;
    if (!fs::remove(it->path(), rm) || rm) all = false;
  }
  return all && !ec;
}

// Removes the files of the directory, pattern by pattern, as far as they go,
// then the directory itself.
DeleteResult removeFiles(const std::string& dir) {
  if (!DOSFunc(4, dir, "*.TPS")) return DeleteResult::NothingRemoved;
  if (!DOSFunc(4, dir, "*.DAT") || !DOSFunc(4, dir, "*.K*") || !DOSFunc(4, dir, "*.I*"))
    return DeleteResult::FilesKept;
  if (!removeWorkFiles(dir)) return DeleteResult::DirectoryKept;
  std::error_code ec;
  if (!std::filesystem::remove(dir, ec) || std::filesystem::exists(dir, ec))
    return DeleteResult::DirectoryKept;
  return DeleteResult::Deleted;
}

}  // namespace

DeleteResult DeleteActiveDatabase() {
  DeleteResult result = DeleteResult::Refused;
  if (safeToRemove()) {
    result = removeFiles(joinPath(Mem.FileDir, Mem.Dirnamn));
    if (result != DeleteResult::NothingRemoved) SemaFore(RemoveDatabaseCode);
  }
  Mem.ForumNumber = 0;
  return result;
}

void reportDeletion(DeleteResult result, const std::string& directory) {
  if (unattended()) return;
  std::string text;
  switch (result) {
    case DeleteResult::DirectoryKept:
      text = "The database was deleted, but its directory " + directory +
             " holds files that are not the database's and was kept.";
      break;
    case DeleteResult::FilesKept:
      text = "The database was removed from the database list, but some of its files in " +
             directory + " could not be deleted.";
      break;
    case DeleteResult::NothingRemoved:
      text = "The database files in " + directory +
             " could not be deleted.\r\nThe database stays in the database list.";
      break;
    default:
      return;
  }
  message(text, " Delete Database", Icon::Exclamation, BtnOk);
}

}  // namespace vm
