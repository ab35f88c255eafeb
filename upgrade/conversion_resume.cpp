// The conversion from before 3.00 across runs: the markers of its steps,
// the mending of a step that a kill or a failure left under way, and what
// its steps share (the walk over the new list, the transactions and key
// builds with their stops).
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/store/durable_files.h"
#include "platform/store/errors.h"
#include "platform/store/transaction.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {

// ---- the markers of the steps ------------------------------------------------

constexpr int LastStep = 7;

std::string Conversion::stepMarker(int step, bool done) const {
  return joinPath(dirs().program, "UPGRADE" + std::to_string(step) + (done ? ".END" : ".RUN"));
}

void Conversion::readStepMarkers() {
  stepsDone_ = stepUnderWay_ = -1;
  resuming_ = false;
  for (int n = 0; n <= LastStep; ++n) {
    if (exists(stepMarker(n, true))) stepsDone_ = n;
    if (exists(stepMarker(n, false))) stepUnderWay_ = n;
  }
  resuming_ = stepsDone_ >= 0 || stepUnderWay_ >= 0;
  if (stepUnderWay_ <= stepsDone_) stepUnderWay_ = -1;
}

void Conversion::markStep(int step, bool done) {
  const std::string marker = stepMarker(step, done);
  if (!makeMarker(marker))
    stop("The file " + marker + " could not be written. The conversion is stopped.",
         "Setup problem!");
  if (!done) {
    stepUnderWay_ = step;
    return;
  }
  if (!removeMarkersBelow(step))
    stop("A marker of the conversion in " + dirs().program +
             " could not be removed. The conversion is stopped; start it again.",
         "Setup problem!");
  stepsDone_ = step;
  stepUnderWay_ = -1;
}

// The markers that the end of a step makes stale: those of the steps
// before it, its own under-way marker.
bool Conversion::removeMarkersBelow(int step) {
  bool removed = removeMarker(stepMarker(step, false));
  for (int n = 0; n < step; ++n)
    removed = removeMarker(stepMarker(n, true)) && removeMarker(stepMarker(n, false)) && removed;
  return removed;
}

void Conversion::underWay(int step) {
  if (stepUnderWay_ != step) markStep(step, false);
}

void Conversion::runStep(int step, void (Conversion::*work)()) {
  if (step <= stepsDone_) return;
  (this->*work)();
  markStep(step, true);
}

// ---- mending the step under way ----------------------------------------------

void Conversion::mendStepUnderWay() {
  switch (stepUnderWay_) {
    case 2:
      mendDatabaseList();
      break;
    case 3:
      mendSplitMail();
      break;
    case 4:
      mendMailPersons();
      break;
    case 5:
      mendForumFiles();
      break;
    default:
      // The preparation, the header removal and the finish are done again
      // as they stand; the owner check writes nothing.
      break;
  }
  closeAllFiles();
}

void Conversion::openSystemFiles() {
  for (int n : {102, 2, 8, 16})
    if (openFileNo(n) != 0) endConversion();
}

bool Conversion::oldListHasMail() {
  if (openFileNo(102) != 0) endConversion();
  store::RecordFile& ol1 = fileNo(102);
  bool mail = false;
  ol1.set();
  while (!mail && ol1.next() == 0) mail = rec<OldForumListRecord>(102).TYPE == 2;
  closeFileNo(102);
  return mail;
}

void Conversion::forEachDatabase(bool forums,
                                 const std::function<void(const ForumsRecord&)>& each) {
  store::RecordFile& list = fileNo(2);
  list.set();
  while (list.next() == 0) {
    const ForumsRecord f = rec<ForumsRecord>(2);
    const store::Position at = list.position();
    if ((f.TYPE == 1) != forums) continue;
    dirs().database = "F" + std::to_string(f.DIRNUMBER);
    each(f);
    list.setPosition(at);
    list.next();
  }
}

// Moves the old files of the database directory aside (from, to), those
// of `optional` made empty first where there are none, and opens them
// under their new numbers. While one is aside, what stands under an old
// name is new.
void Conversion::moveAside(const std::vector<std::pair<int, int>>& moves,
                           const std::vector<int>& optional) {
  for (int n : optional) {
    if (exists(fileNameOf(n))) continue;
    if (openFileNo(n) != 0) endConversion();
    closeFileNo(n);
  }
  renameOrStop(moves);
  for (auto [from, to] : moves)
    if (openFileNo(to) != 0) endConversion();
}

// The files a step renamed aside (from, to) go back to their names in the
// database directory; what the step made under those names goes.
void Conversion::restoreKept(const std::vector<std::pair<int, int>>& moves) {
  for (auto [from, to] : moves) {
    const std::string kept = fileNameOf(to), original = fileNameOf(from);
    if (!exists(kept)) continue;  // never moved
    if (!removeRecordFile(original) || !dosFunc(6, "", original, kept))
      stop("The file " + original + " could not be put back from " + kept +
               ", which holds it whole. The conversion is stopped; start it again.",
           "Setup problem!");
  }
}

// The new list and the directories made for it go; the old list is kept.
void Conversion::mendDatabaseList() {
  std::set<uint32_t> old;
  if (openFileNo(102) != 0) endConversion();
  store::RecordFile& ol1 = fileNo(102);
  ol1.set();
  while (ol1.next() == 0) old.insert(+rec<OldForumListRecord>(102).FORUMNUMBER);
  closeFileNo(102);
  const std::string list = fileNameOf(2);
  std::vector<uint32_t> made;
  if (exists(list) && openFileNo(2) == 0) {
    store::RecordFile& forums = fileNo(2);
    forums.set();
    while (forums.next() == 0)
      if (rec<ForumsRecord>(2).TYPE == 2) made.push_back(rec<ForumsRecord>(2).DIRNUMBER);
  }
  closeFileNo(2);
  if (!removeRecordFile(list))
    stop("The file " + list + " could not be removed. The conversion is stopped.",
         "Setup problem!");
  // A directory made for a mailbox is empty until the mail is split.
  for (uint32_t n : made) {
    const std::string dir = joinPath(dirs().data, "F" + std::to_string(n));
    std::error_code ec;
    if (old.count(n) || !isDirectory(dir) || !fs::is_empty(dir, ec)) continue;
    if (!fs::remove(dir, ec) || !store::syncDirectoryOf(dir))
      stop("The directory " + dir + " could not be removed. The conversion is stopped.",
           "Setup problem!");
  }
}

// The old mail files go back to their names; the new files of the mail
// databases go.
void Conversion::mendSplitMail() {
  openSystemFiles();
  if (!findMailRecord()) return;
  const std::string mailDir = dirs().database;
  restoreKept(MailMoves);
  forEachDatabase(false, [&](const ForumsRecord&) {
    if (dirs().database == mailDir) return;  // what was made there went above
    for (const char* n : {"IDX013.TPS", "IDX004.TPS", "IDX001.TPS", "IDX009.TPS"})
      if (!removeRecordFile(dbFile(n))) setupError();
  });
}

// The new person files of the mail databases go (the old one is kept
// until the conversion ends).
void Conversion::mendMailPersons() {
  openSystemFiles();
  forEachDatabase(false, [&](const ForumsRecord&) {
    if (!removeRecordFile(dbFile("IDX005.TPS"))) setupError();
  });
}

void Conversion::mendForumFiles() {
  openSystemFiles();
  forEachDatabase(true, [&](const ForumsRecord&) { restoreKept(ForumMoves); });
}

// Once every step that reads them is done: the old files that the steps
// kept. A forum's old key words stay when not every one of them could be
// added (they share a key word).
void Conversion::removeKeptFiles() {
  if (openFileNo(2) != 0) endConversion();
  forEachDatabase(false, [&](const ForumsRecord&) {
    for (auto [from, kept] : MailMoves)
      if (!removeRecordFile(fileNameOf(kept))) setupError();
  });
  forEachDatabase(true, [&](const ForumsRecord&) {
    if (!removeRecordFile(fileNameOf(126))) setupError();
    if (!exists(fileNameOf(128))) return;
    if (openFileNo(1) != 0 || openFileNo(128, true) != 0) endConversion();
    const bool all = fileNo(1).records() >= fileNo(128).records();
    closeFileNo(1);
    closeFileNo(128);
    if (all && !removeRecordFile(fileNameOf(128))) setupError();
  });
  closeFileNo(2);
}

// ---- what the steps share ----------------------------------------------------

void Conversion::beginOrStop(store::Transaction& t, const std::vector<store::RecordFile*>& files) {
  if (t.begin(files, 5) != 0)
    stop(t.lastErrorText() + "\r\nTransaction could not be started!", "Transaction error");
}

void Conversion::commitOrStop(store::Transaction& t, const std::string& what,
                              const ForumsRecord& f) {
  if (t.commit() != 0)
    stop(t.lastErrorText() + "\r\nThe " + what + " of " + text(f.DESCRIPTION) +
             " could not be stored. The databases cannot be converted!",
         "Conversion error!");
}

void Conversion::rebuildOrStop(store::RecordFile& f, const std::string& what) {
  if (int rc = f.buildKeys(); rc != 0 && rc != store::DuplicateKey)
    stop("The " + what + " could not be rebuilt! The databases cannot be converted!",
         "Conversion error!");
}

void Conversion::appendCopies(int from, int to, store::Transaction& t,
                              const std::function<bool()>& adjust) {
  store::RecordFile& src = fileNo(from);
  store::RecordFile& dst = fileNo(to);
  src.set();
  while (src.next() == 0) {
    dst.clear();
    copyByName(from, to);
    if (adjust && !adjust()) continue;
    if (!uppDat(to, 4, 8, &t)) endConversion();
  }
}

}  // namespace vm::upg
