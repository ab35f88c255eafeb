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

// Each text is cleaned from the old text it was copied from, so that a
// run done again after a stop cleans no text twice.
void Conversion::removeMailHeaders() {
  if (noMailDatabase_) return;
  openSystemFiles();
  if (!findMailRecord()) return;
  if (openFileNo(127) != 0) endConversion();
  store::RecordFile& oldText = fileNo(127);
  underWay(6);
  setDetail(" Removing mail Internet headers!");
  forEachDatabase(false, [&](const ForumsRecord& f) {
    if (openFileNo(4) != 0) endConversion();
    store::RecordFile& txt = fileNo(4);
    if (txt.lock(environment().lockWaitSeconds) != 0)
      stop("The mail text file of " + text(f.DESCRIPTION) +
               " is in use by another program. Close that program and run the conversion again.",
           "Conversion error!");
    txt.stream();
    txt.set();
    while (txt.next() == 0) {
      oldText.clear();
      rec<MsgTextRecord>(127).MSGNUMBER = rec<MsgTextRecord>(4).MSGNUMBER;
      const std::string& original = oldText.get(key::Ol5IdKey) == 0 ? oldText.memo(0) : txt.memo(0);
      if (!isHeaderLine(
              std::string_view(original).substr(0, std::min<std::size_t>(original.size(), 15))))
        continue;
      std::string cleaned = original;
      cleanMimeText(MemoMax, cleaned);
      if (cleaned == txt.memo(0)) continue;
      txt.memo(0) = cleaned;
      uppDat(4, 2, 7);
    }
    if (txt.flush() != 0)
      stop("The mail texts of " + text(f.DESCRIPTION) + " could not be stored.",
           "Conversion error!");
    txt.unlock();
    closeFileNo(4);
  });
  closeFileNo(127);
}

void Conversion::finishUpgrade() {
  underWay(7);
  removeKeptFiles();
  for (int n : {102, 2, 8, 16}) closeFileNo(n);
  const Directories& d = dirs();
  const std::string p = d.program;
  for (const char* n : {"IDX002.TPS", "IDX016.TPS"}) removeRecordFile(joinPath(p, n));
  if (!isDirectory(joinPath(p, "TEMP"))) makeDirectory(joinPath(p, "TEMP"));
  const std::string saveFile = joinPath(d.temp, "IDX018.TPS");
  const std::string savedTo = joinPath(p, "CFG/IDX018.TPS");
  if (exists(saveFile)) {
    // (A copy made by a run that stopped before the removal is whole.)
    if (!(resuming_ && sameBytes(saveFile, savedTo)) && !dosFunc(1, "", savedTo, saveFile))
      endConversion();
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
  // (A journal left beside an old file goes first.)
  dosFunc(4, "", p, "IDX*.TPS-journal");
  dosFunc(4, "", p, "IDX*.TPS");
}

}  // namespace vm::upg
