// The conversion from before 3.00, its preparation and first step: the
// files renamed and checked, the owners' names.
#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/messages.h"
#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"
#include "upgrade/settings.h"

namespace vm::upg {

// ---- before 3.00 ---------------------------------------------------------------------

void Conversion::prepareConversion() {
  noMailDatabase_ = true;
  Directories& d = dirs();
  const std::string oldList = d.program + "/IDX002.TPS";
  store::RecordFile& ol1 = fileNo(102);
  ol1.setName(fileNameOf(102));
  if (!exists(oldList) || ol1.open(store::Access::Shared) != 0 || !ol1.hasRecords()) {
    if (exists(oldList) && ol1.lastError() != 0 && ol1.lastError() != store::NotAvailable)
      stop(std::string(store::errorText(ol1.lastError())) + "\r\nThe Forum file " + oldList +
               " cannot be read! The databases cannot be converted!",
           "Conversion error!");
    stop("The Forum file does not contain any records! The databases cannot be converted!",
         "Conversion error!");
  }
  // Every decision is taken before anything is written: the databases to
  // drop are only noted here.
  std::vector<store::Position> drop;
  // Collects the number of each database read, even one that is dropped later, because the number
  // is noted before its directory is looked for. The search for a free directory number steps over
  // them.
  std::set<uint32_t> numbers;
  std::string mailDir;
  ol1.set(key::Ol1ForumKey);
  while (ol1.next() == 0) {
    OldForumListRecord r = rec<OldForumListRecord>(102);
    store::Position pos = ol1.position();
    const std::string dirName = text(r.DIRNAMN);
    const std::string expected = "F" + std::to_string(r.FORUMNUMBER);
    // Number 12 must come with directory "F12": later steps rebuild the directory name from the
    // number alone and would miss one named otherwise.
    if (dirName != expected)
      stop("The database " + text(r.DESCRIPTION) + " names the directory \"" + dirName +
               "\" instead of " + expected +
               ". The databases cannot be converted; nothing has been changed.",
           "Conversion error!");
    numbers.insert(+r.FORUMNUMBER);
    const std::string path = joinPath(d.data, dirName);
    if (!isDirectory(path)) {
      unsigned answer =
          message("Directory path " + path +
                      " does not exist! If you press OK this database definition will be "
                      "removed from the Forum file. If you press Cancel the conversion will be "
                      "aborted.",
                  "Warning!", Icon::Exclamation, BtnOk | BtnCancel, BtnOk);
      if (answer != BtnOk) endConversion();
      drop.push_back(pos);
      continue;
    }
    // Each database whose directory exists overwrites this, so the last one in key order counts.
    // It is only a starting point: with 7 last, the search below begins at 8, and a directory F8
    // on disk pushes it to 9.
    nextDirNumber_ = static_cast<int64_t>(r.FORUMNUMBER) + 1;
    d.database = dirName;
    const std::vector<int> checks =
        r.TYPE == 2 ? std::vector<int>{113, 105, 104} : std::vector<int>{3, 7, 6, 9, 105, 104, 101};
    bool all = true;
    for (int n : checks)
      if (!checkFileFormat(n, true, text(r.DESCRIPTION))) all = false;
    if (!all) {
      drop.push_back(pos);
    } else if (r.TYPE == 2) {
      noMailDatabase_ = false;
      mailDir = dirName;
    }
  }
  // openFileNo takes a file that is already open as it stands, so a list left open here would keep
  // its shared access when the dropped records are taken out later.
  ol1.close();
  // Mail whose owner has no mailbox would be left behind.
  if (!noMailDatabase_) {
    // Stays empty when there is no mailbox file, and then each mail counts as an orphan. With
    // owners 1 and 2 and mails for 1, 5 and 5 the count is 2: mails are counted, not owners.
    std::set<uint32_t> owners;
    if (exists(fileNameOf(16))) {
      store::RecordFile& box = fileNo(16);
      box.setName(fileNameOf(16));
      if (box.open(store::Access::Shared) == 0) {
        box.set();
        while (box.next() == 0) owners.insert(+rec<MailboxesRecord>(16).OWNID);
      }
      box.close();
    }
    // The walk over the list left this at the last directory it checked.
    d.database = mailDir;
    store::RecordFile& mail = fileNo(113);
    mail.setName(fileNameOf(113));
    int64_t orphans = 0;
    if (mail.open(store::Access::Shared) == 0) {
      mail.set();
      while (mail.next() == 0)
        if (!owners.count(+rec<OldMailRecord>(113).OWNID)) ++orphans;
    }
    mail.close();
    if (orphans > 0)
      stop("The mail database holds " + std::to_string(orphans) +
               " mails whose owner has no mailbox. Create a mailbox for every owner before "
               "converting. Nothing has been changed.",
           "Setup problem!");
  }
  // The directory of every new mail database must be new.
  while (numbers.count(static_cast<uint32_t>(nextDirNumber_)) ||
         exists(joinPath(d.data, "F" + std::to_string(nextDirNumber_))))
    ++nextDirNumber_;
  // Backups first; a backup already there is never overwritten (those of
  // this conversion, when it goes on after a stop, are kept as they are).
  const std::string p = d.program;
  for (const char* n : {"SAV002.TPS", "SAV008.TPS", "SAV016.TPS"})
    if (!resuming_ && exists(joinPath(p, n)))
      stop(
          "Backups of an earlier conversion (SAV002.TPS, SAV008.TPS, SAV016.TPS) are in the "
          "program directory. Move them to a safe place before converting.",
          "Setup problem!");
  // From this marker on, a run that was killed is seen as resumed and the backups it finds are its
  // own. With the marker written after the copies, a kill in between would make the next run
  // refuse them.
  if (stepsDone_ < 0) underWay(0);
  for (const char* n : {"002", "008", "016"}) {
    std::string from = joinPath(p, std::string("IDX") + n + ".TPS");
    std::string to = joinPath(p, std::string("SAV") + n + ".TPS");
    // A backup found on a resumed run is complete, since dosFunc renames a copy into place only
    // once it is fully written. Copying again would fail, because an existing target is refused.
    if (!exists(from) || (resuming_ && exists(to))) continue;
    if (!dosFunc(1, "", to, from))
      stop(
          "Could not save IDX002.TPS, IDX008.TPS and IDX016.TPS as SAVxxx.TPS files in program "
          "directory.",
          "Setup problem!");
  }
  // The settings move into CFG.
  const std::string cfg = joinPath(p, "CFG");
  // On a first run an IDX008.TPS already in CFG makes the copy fail and stops the conversion; a
  // resumed run keeps the one it finds.
  if ((!isDirectory(cfg) && !makeDirectory(cfg)) ||
      (!(resuming_ && exists(joinPath(cfg, "IDX008.TPS"))) &&
       !dosFunc(1, "", joinPath(cfg, "IDX008.TPS"), joinPath(p, "IDX008.TPS"))))
    stop(
        "The settings file IDX008.TPS could not be copied into the CFG directory below the "
        "program directory.",
        "Converting error");
  if (openFileNo(8) != 0) endConversion();
  GeneralSettings g;
  if (loadGeneral(8, g, true) != Load::Ok || !loadDisplay(8)) setupError();
  closeFileNo(8);
  // Now the dropped databases leave the old list.
  if (!drop.empty()) {
    if (openFileNo(102) != 0) endConversion();
    // SAV002.TPS was copied before this point, so it still lists the dropped databases.
    for (store::Position pos : drop)
      if (ol1.getByPosition(pos) == 0) uppDat(102, 3, 7);
    closeFileNo(102);
  }
  // Comes last, so that a run killed before it does the whole preparation again.
  if (stepsDone_ < 0) markStep(0, true);
}

// Gathers the names and sorts them so that equal ones stand side by side, then compares each with
// the one before: B, A, B becomes A, B, B and stops at the third. A missing mailbox file is
// created empty by openFileNo and passes.
void Conversion::checkOwnerNames() {
  if (openFileNo(16) != 0) endConversion();
  store::RecordFile& box = fileNo(16);
  if (box.records() > 1) {
    std::vector<std::string> names;
    box.set();
    while (box.next() == 0) names.push_back(text(rec<MailboxesRecord>(16).R_NAME));
    std::sort(names.begin(), names.end());
    std::string before;
    for (const std::string& n : names) {
      if (n == before)
        stop(
            "You have two mailboxes with the same owner name! Please change the owner name of "
            "one of them in MailPartners|Browse Mail Partners before converting.",
            "Setup problem!");
      before = n;
    }
  }
  closeFileNo(16);
}

}  // namespace vm::upg
