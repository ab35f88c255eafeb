#include "app/frame/startup.h"

#include <filesystem>
#include <string>

#include "app/frame/current_db.h"
#include "app/frame/paths.h"
#include "lib/files/busy.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Tests a configured directory against the default: an equal value is
// taken untested, and so is one that differs only in case unless it names a
// directory of its own (names keep their case here); another one is taken
// when it exists, else the box names it and the default stays.
void takeConfiguredDir(std::string& target, const std::string& stored, const std::string& what) {
  if (clip(stored) == clip(target)) return;
  if (upper(clip(stored)) == upper(clip(target)) && !directoryExists(clipped(stored))) return;
  if (ExistPath(1, 0, true, clipped(stored), "") == 1) {
    target = clipped(stored);
    return;
  }
  message("The path to the " + what + " cannot be found!\r\n" + clipped(stored) +
              "Check data file path in Preferences\r\n",
          "Path not found!", Icon::Exclamation, BtnOk);
}

// Loads the settings groups in their order; false at the first failure.
bool loadSettings() {
  int32_t value = 0;
  std::string text;
  WindowRect r;
  int16_t widths[5] = {};
  if (!Konfig(1, 0, value, text) || !Konfig(6, 0, value, text)) return false;
  SpeedVal(2, 0, 0);
  return WindowPos(1, 1, r) && WindowPos2(1, 1, r) && ListCol(1, nullptr, 0, 0, widths);
}

// A stored version below 3.30 resets positions, sizes and column widths;
// 3.40 is stored on every start.
void settleVersion(bool existingInstallation) {
  int32_t version = 0;
  std::string text;
  // Getting a defined setting from the loaded image cannot fail.
  (void)Konfig(3, 11, version, text);
  if (version < 330) {
    if (existingInstallation)
      message(
          "This new version needs new default values! All window positions, window sizes and "
          "list box column widths will be reset to default!",
          "Upgrading to version 3.4", Icon::Exclamation, BtnOk);
    WindowRect r;
    int16_t widths[5] = {};
    // Resetting to the defaults works in memory and cannot fail.
    (void)WindowPos(5, 1, r);
    (void)WindowPos2(5, 1, r);
    (void)ListCol(5, nullptr, 0, 0, widths);
  }
  version = 340;
  (void)Konfig(2, 11, version, text);
  // A failed save has shown its box; the start goes on as before.
  (void)Konfig(4, 11, version, text);
}

// Makes the record in the Forums buffer the active database when its
// directory exists.
bool tryDatabase() {
  const ForumsRecord& f = Forums().rec();
  Mem.Description = fieldText(f.DESCRIPTION);
  Mem.Dirnamn = databaseDirName(f.DIRNUMBER);
  if (!directoryExists(joinPath(Mem.FileDir, Mem.Dirnamn))) return false;
  setCurrentDatabase(f);
  return true;
}

// The default database of the preferences, when it can be activated.
bool tryDefaultDatabase() {
  int32_t id = 0;
  std::string text;
  if (!Konfig(3, 6, id, text) || id == 0) return false;
  Forums().clear();
  Forums().rec().ID = static_cast<uint32_t>(id);
  return Forums().get(FOR::ForumKey) == 0 && tryDatabase();
}

}  // namespace

uint8_t InitProgram() {
  std::error_code ec;
  Mem.Net = std::filesystem::current_path(ec).string();
  Mem.TempDir = joinPath(Mem.Net, "TEMP");
  Mem.FileDir = Mem.Net;
  Mem.Dirnamn.clear();
  Mem.Description.clear();
  Mem.ForumNumber = 0;
  CurrentDbStatus = 0;
  Mem.WordListIndexNeedsUpdate = 0;
  // A directory that cannot be created halts the program inside ExistPath.
  (void)ExistPath(3, 0, true, joinPath(Mem.Net, "CFG"), "");
  FileName = joinPath(Mem.Net, "CFG/IDX008.TPS");
  bool existing = DOSFunc(5, "", FileName) == 1;
  GlobalRequest = 0;
  GlobalResponse = 0;

  std::string path;
  if (!AutoPath(1, 0, path)) return 0;
  // Getting from the image loaded just now cannot fail.
  (void)AutoPath(3, 17, path);
  // A directory that cannot be created halts the program inside ExistPath.
  (void)ExistPath(3, 0, true, clipped(path), "");
  Mem.TempDir = clipped(path);
  (void)AutoPath(3, 18, path);
  takeConfiguredDir(Mem.FileDir, path, "data files");
  MasIdxPath = Mem.FileDir;
  if (!KVVars(1, 0, path)) return 0;
  (void)KVVars(3, 44, path);
  takeConfiguredDir(MasIdxPath, path, "word indexing files");

  if (!loadSettings()) return 0;
  settleVersion(existing);
  NextTask(BusyLower);
  return 1;
}

uint8_t OpenLastDatabase() {
  uint8_t result = 1;
  OP_CLOSE(OpenShared, {FileNo::Forums, FileNo::Control});
  if (Forums().records() > 0) {
    if (tryDefaultDatabase()) {
      result = 0;
    } else {
      // Record order, from the first record; the default is tried again.
      Forums().set();
      while (Forums().next() == 0)
        if (tryDatabase()) {
          result = 0;
          break;
        }
    }
  }
  OP_CLOSE(CloseCounted, {FileNo::Forums, FileNo::Control});
  return result;
}

}  // namespace vm
