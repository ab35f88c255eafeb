// The conversion from before 3.00, its last steps: the mail headers taken
// out of the messages, the upgrade finished.
#include <algorithm>
#include <string>
#include <system_error>

#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/mime.h"
#include "upgrade/records.h"
#include "upgrade/settings.h"

namespace vm::upg {

void Conversion::removeMailHeaders() {
  if (noMailDatabase_) return;
  setDetail(" Removing mail Internet headers!");
  store::RecordFile& forums = fileNo(2);
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    if (f.TYPE == 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    if (openFileNo(4) != 0) endConversion();
    store::RecordFile& txt = fileNo(4);
    if (txt.lock(environment().lockWaitSeconds) != 0)
      stop("The mail text file of " + text(f.DESCRIPTION) +
               " is in use by another program. Close that program and run the conversion again.",
           "Conversion error!");
    txt.stream();
    txt.set();
    while (txt.next() == 0) {
      std::string& memo = txt.memo(0);
      if (!isHeaderLine(std::string_view(memo).substr(0, std::min<std::size_t>(memo.size(), 15))))
        continue;
      cleanMimeText(MemoMax, memo);
      uppDat(4, 2, 7);
    }
    if (txt.flush() != 0)
      stop("The mail texts of " + text(f.DESCRIPTION) + " could not be stored.",
           "Conversion error!");
    txt.unlock();
    closeFileNo(4);
  }
}

void Conversion::finishUpgrade() {
  for (int n : {102, 2, 8, 16}) closeFileNo(n);
  const Directories& d = dirs();
  const std::string p = d.program;
  dosFunc(3, "", "", joinPath(p, "IDX002.TPS"));
  dosFunc(3, "", "", joinPath(p, "IDX016.TPS"));
  std::error_code ec;
  fs::create_directories(joinPath(p, "TEMP"), ec);
  const std::string saveFile = joinPath(d.temp, "IDX018.TPS");
  if (exists(saveFile)) {
    if (!dosFunc(1, "", joinPath(p, "CFG/IDX018.TPS"), saveFile)) endConversion();
    dosFunc(3, "", "", saveFile);
  }
  if (openFileNo(8) != 0) endConversion();
  DirectorySettings paths;
  if (!loadDirectories(8, paths, true)) endConversion();
  if (upperClipped(d.temp) == upperClipped(p)) {
    for (const char* n : {"IDX010.TPS", "IDX019.TPS"})
      if (exists(joinPath(p, n))) dosFunc(3, "", "", joinPath(p, n));
    paths.temp = joinPath(p, "TEMP");
    saveDirectories(8, paths);
  }
  saveVersion(8, 330);
  closeFileNo(8);
  dosFunc(4, "", p, "IDX*.TPS");
}

}  // namespace vm::upg
