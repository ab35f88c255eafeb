// The conversion from 3.30: the file list and the database list into files
// of the current format.
#include <cstdio>
#include <string>

#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {

// A list file's records moved into a new file of the current format: the
// old file is renamed (from `renamedFrom` to `saved`), every record copied
// by name; `keep` adjusts the copy and answers false for one that is not to
// be added. The renamed old file is removed once every record was added.
void Conversion::convertList330(int listNo, int renamedFrom, int saved, const std::string& what,
                                const std::function<bool()>& keep) {
  char name[16];
  std::snprintf(name, sizeof name, "/CFG/IDX%03d.TPS", listNo);
  const std::string list = dirs().program + name;
  const std::string kept = fileNameOf(saved);
  const std::string marker = runMarkerOf(saved);
  if (exists(marker)) {
    // This list's conversion was ended partway: the kept copy is the whole
    // old list, the list beside it a part of the new one. The old list goes
    // back in place and is converted again.
    // A journal left beside a file belongs to that file alone: the kept
    // copy's is rolled back into it by an open before it moves, and the
    // partial list goes with its own.
    // (An empty journal holds nothing to roll back.)
    auto removed = [](const std::string& file) {
      return !exists(file) || dosFunc(3, "", "", file);
    };
    if (exists(kept)) {
      if (openFileNo(saved, true) != 0) endConversion();
      closeFileNo(saved);
    }
    if (exists(kept) &&
        (fileSize(kept + "-journal") > 0 || !removed(kept + "-journal") ||
         !removed(list + "-journal") || !removed(list) || !dosFunc(6, "", list, kept)))
      stop("The " + what + " " + list + " could not be put back from " + kept +
               ", which holds it whole. Nothing else has been changed.",
           "Setup problem!");
    if (!dosFunc(3, "", "", marker))
      stop("The file " + marker + " could not be removed. Nothing has been changed.",
           "Setup problem!");
  }
  if (!exists(list) || checkFileFormat(listNo, false)) return;
  if (exists(kept))
    stop("The file " + kept +
             " is left from an earlier conversion and may hold the only copy of the " + what +
             ". Move it to a safe place and run the conversion again.",
         "Setup problem!");
  if (!makeMarker(marker))
    stop("The file " + marker + " could not be written. Nothing has been changed.",
         "Setup problem!");
  renameOrStop({{renamedFrom, saved}});
  if (openFileNo(listNo) != 0 || openFileNo(saved, true) != 0) endConversion();
  store::RecordFile& target = fileNo(listNo);
  store::RecordFile& old = fileNo(saved);
  if (target.lock(5) != 0)
    stop("The " + what + " is in use by another program.", "Conversion error!");
  target.stream();
  bool allAdded = true;
  old.set();
  while (old.next() == 0) {
    target.clear();
    copyByName(saved, listNo);
    if (!keep()) continue;
    if (!uppDat(listNo, 1, 7)) allAdded = false;
  }
  if (target.flush() != 0) allAdded = false;
  target.unlock();
  closeFileNo(saved);
  closeFileNo(listNo);
  if (allAdded) dosFunc(3, "", "", fileNameOf(saved));
  if (!dosFunc(3, "", "", marker))
    stop("The " + what + " has been converted, but the file " + marker +
             " could not be removed. Remove it before the program is started.",
         "Setup problem!");
}

// The marker of a list conversion under way beside its kept copy:
// \CFG\IDX129.RUN, \CFG\IDX130.RUN.
std::string runMarkerOf(int saved) {
  const std::string kept = fileNameOf(saved);
  return kept.substr(0, kept.size() - 4) + ".RUN";
}

void Conversion::convertFileList330() {
  convertList330(27, 27, 130, "import file list", [this] {
    FileListRecord keep = rec<FileListRecord>(27);
    if (fileNo(27).get(key::FliIdKey) == 0) return false;  // the same key is there already
    rec<FileListRecord>(27) = keep;
    return true;
  });
}

void Conversion::convertDatabaseList330() {
  convertList330(2, 202, 129, "database list", [this] {
    ForumsRecord& f = rec<ForumsRecord>(2);
    setText(f.DESCRIPTION, withoutCisPrefix(text(f.DESCRIPTION)));
    return true;
  });
}

}  // namespace vm::upg
