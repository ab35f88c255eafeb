// The conversion from before 3.00, its fifth step: the forum files.
#include <string>

#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {

void Conversion::convertForumFiles() {
  openSystemFiles();
  // Every forum is checked before the first is changed.
  forEachDatabase(true, [&](const ForumsRecord&) {
    for (int n : {126, 128})
      if (exists(fileNameOf(n)))
        stop("The file " + fileNameOf(n) +
                 " is left from an earlier conversion and may hold the only copy of old records. "
                 "Move it to a safe place and run the conversion again.",
             "Setup problem!");
    checkSpace({"IDX005.TPS", "IDX001.TPS"}, "Msg database");
  });
  underWay(5);
  forEachDatabase(true, [&](const ForumsRecord& f) {
    moveAside(ForumMoves, {105, 101});
    for (int n : {5, 1})
      if (openFileNo(n) != 0) endConversion();
    store::RecordFile& per = fileNo(5);
    store::RecordFile& cod = fileNo(1);
    setDetail(text(f.DESCRIPTION) + " - converting person file!");
    store::Transaction t;
    beginOrStop(t, {&per});
    appendCopies(126, 5, t, [] {
      rec<PersonRecord>(5).DUMMY = 0;
      return true;
    });
    commitOrStop(t, "persons", f);
    rebuildOrStop(per, "Person file");
    setDetail(text(f.DESCRIPTION) + " - converting key word file!");
    if (cod.lock(5) != 0)
      stop("The key word file of " + text(f.DESCRIPTION) + " is in use by another program.",
           "Conversion error!");
    cod.stream();
    store::RecordFile& oc = fileNo(128);
    oc.set();
    while (oc.next() == 0) {
      cod.clear();
      copyByName(128, 1);
      rec<CodesRecord>(1).TYPE = 1;
      cod.add();  // a key word already there keeps the old file (see below)
    }
    if (cod.flush() != 0)
      stop("The key words of " + text(f.DESCRIPTION) +
               " could not be stored. The databases cannot be converted!",
           "Conversion error!");
    cod.unlock();
    // The old files stay until the conversion ends.
    for (int n : {5, 126, 1, 128}) closeFileNo(n);
  });
  setDetail("");
}

}  // namespace vm::upg
