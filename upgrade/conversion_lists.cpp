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
  if (!exists(list) || checkFileFormat(listNo, false)) return;
  if (exists(fileNameOf(saved)))
    stop("The file " + fileNameOf(saved) +
             " is left from an earlier conversion and may hold the only copy of the " + what +
             ". Move it to a safe place and run the conversion again.",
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
