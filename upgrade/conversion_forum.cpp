// The conversion from before 3.00, its fifth step: the forum files.
#include <string>

#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {

void Conversion::convertForumFiles() {
  store::RecordFile& forums = fileNo(2);
  forums.set();
  while (forums.next() == 0) {
    ForumsRecord f = rec<ForumsRecord>(2);
    if (f.TYPE != 1) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    for (int n : {5, 126, 1, 128}) closeFileNo(n);
    for (int n : {126, 128})
      if (exists(fileNameOf(n)))
        stop("The file " + fileNameOf(n) +
                 " is left from an earlier conversion and may hold the only copy of old records. "
                 "Move it to a safe place and run the conversion again.",
             "Setup problem!");
    checkSpace({"IDX005.TPS", "IDX001.TPS"}, "Msg database");
    const bool persons = exists(dbFile("IDX005.TPS"));
    const bool codes = exists(dbFile("IDX001.TPS"));
    std::vector<std::pair<int, int>> moves;
    if (persons) moves.push_back({105, 126});
    if (codes) moves.push_back({101, 128});
    renameOrStop(moves);
    for (int n : {5, 1})
      if (openFileNo(n) != 0) endConversion();
    if (persons && openFileNo(126) != 0) endConversion();
    if (codes && openFileNo(128) != 0) endConversion();
    store::RecordFile& per = fileNo(5);
    store::RecordFile& cod = fileNo(1);
    setDetail(text(f.DESCRIPTION) + " - converting person file!");
    if (persons) {
      store::Transaction t;
      if (int rc = t.begin({&per}, 5); rc != 0)
        stop(t.lastErrorText() + "\r\nTransaction could not be started!", "Transaction error");
      store::RecordFile& op = fileNo(126);
      op.set();
      while (op.next() == 0) {
        per.clear();
        copyByName(126, 5);
        rec<PersonRecord>(5).DUMMY = 0;
        if (!uppDat(5, 4, 8, &t)) endConversion();
      }
      if (t.commit() != 0)
        stop(t.lastErrorText() + "\r\nThe persons of " + text(f.DESCRIPTION) +
                 " could not be stored. The databases cannot be converted!",
             "Conversion error!");
      if (int rc = per.buildKeys(); rc != 0 && rc != store::DuplicateKey)
        stop("The Person file could not be rebuilt! The databases cannot be converted!",
             "Conversion error!");
    }
    setDetail(text(f.DESCRIPTION) + " - converting key word file!");
    bool allAdded = true;
    if (codes) {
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
        if (cod.add() != 0) allAdded = false;  // a key word already there
      }
      if (cod.flush() != 0)
        stop("The key words of " + text(f.DESCRIPTION) +
                 " could not be stored. The databases cannot be converted!",
             "Conversion error!");
      cod.unlock();
    }
    for (int n : {5, 126, 1, 128}) closeFileNo(n);
    if (allAdded && codes) dosFunc(3, "", "", fileNameOf(128));
    if (persons) dosFunc(3, "", "", fileNameOf(126));
  }
  setDetail("");
}

}  // namespace vm::upg
