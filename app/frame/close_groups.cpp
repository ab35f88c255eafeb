// CloseWindowGroups: asks one registry group per call to close, and once
// nothing is open closes every database and system file (and, for code 6,
// deletes the active database).
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/delete_database.h"
#include "app/frame/dispatcher.h"
#include "app/frame/paths.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/qt/window_registry.h"

namespace vm {
namespace {

// Asks the first group of the list that has windows to close; true when
// one was asked.
bool closeFirstOpenGroup(std::initializer_list<const char*> groups) {
  std::vector<RegistryEntry> queue;
  for (const char* g : groups)
    if (TmQuery(g, queue) != 0) {
      TmDestroyGroup(g);
      return true;
    }
  return false;
}

// Every database and system file closed by force, in the three calls.
void closeEveryFile() {
  OP_CLOSE(ForceClose,
           {FileNo::SIndex, FileNo::Codes, FileNo::MsgNmbr, FileNo::MsgText, FileNo::Person,
            FileNo::Sections, FileNo::Threads, FileNo::Mail, FileNo::CCR});
  OP_CLOSE(ForceClose, {FileNo::DbIdent, FileNo::PLINK, FileNo::WordList, FileNo::MasIdx,
                        FileNo::Search, FileNo::WordPurge});
  OP_CLOSE(ForceClose, {FileNo::Control, FileNo::Forums, FileNo::StopWords, FileNo::Batch,
                        FileNo::Tasks, FileNo::TaskItem});
}

}  // namespace

int CloseWindowGroups(int code) {
  switch (code) {
    case 1:
      if (IndexingInProgress == 1) return 0;
      return closeFirstOpenGroup({FindGroup, ImportGroup, NotToolsGroup}) ? 1 : 0;
    case 0:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
      if (closeFirstOpenGroup({FindGroup, NotToolsGroup})) return 1;
      closeEveryFile();
      if (code == 6) {
        const std::string directory = joinPath(Mem.FileDir, Mem.Dirnamn);
        reportDeletion(DeleteActiveDatabase(), directory);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace vm
