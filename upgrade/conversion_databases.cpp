// The conversion from before 3.00, its second step: the list of databases
// and their directories.
#include <string>
#include <system_error>

#include "platform/core/clock.h"
#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"
#include "upgrade/settings.h"

namespace vm::upg {

// Builds the new database list (file 2) and the directories of the added mail databases.
// buildDatabaseList refuses a list that already holds records, then makes two passes. In the
// first, each mailbox (16) after the first gets a fresh number, a list record and a directory. In
// the second, the old list (102) is read: a mail entry becomes the first mailbox's database in the
// old directory, and other entries are copied. PERSONID carries the mailbox's OWNID on to the mail
// split, which picks mails by it.
uint32_t Conversion::newDatabaseDirNumber() {
  while (exists(joinPath(dirs().data, "F" + std::to_string(nextDirNumber_)))) ++nextDirNumber_;
  // The number is used up before its directory exists, so the next call cannot give it again. With
  // F5 and F6 on disk and a counter of 5, this returns 7 and leaves 8.
  return static_cast<uint32_t>(nextDirNumber_++);
}

void Conversion::makeDatabaseDir(uint32_t number) {
  std::string dir = joinPath(dirs().data, "F" + std::to_string(number));
  // Always a new directory, the owner's alone: one already there (left by
  // something else) is never taken over.
  if (!makeDirectory(dir, true))
    stop("The directory " + dir + " could not be created. The databases cannot be converted!",
         "Conversion error!");
}

void Conversion::buildDatabaseList() {
  if (exists(fileNameOf(2))) {
    store::RecordFile& f = fileNo(2);
    f.setName(fileNameOf(2));
    // A list that cannot be opened counts as filled; an empty one is let through.
    bool holds = f.open(store::Access::Shared) != 0 || f.hasRecords();
    f.close();
    if (holds)
      stop("The database list " + fileNameOf(2) +
               " exists already. The databases cannot be converted!",
           "Conversion error!");
  }
  underWay(2);
  openSystemFiles();
  store::RecordFile& box = fileNo(16);
  store::RecordFile& forums = fileNo(2);
  store::RecordFile& ol1 = fileNo(102);
  const int32_t today = vm::today();
  uint32_t firstOwner = 0;
  bool first = true;
  auto mailboxRecord = [&](const MailboxesRecord& b, uint32_t dirNumber) {
    forums.clear();
    ForumsRecord& f = rec<ForumsRecord>(2);
    f.ID = nextNr(8);
    if (f.ID == 0) endConversion();
    setText(f.DESCRIPTION, text(b.R_NAME));
    f.DIRNUMBER = dirNumber;
    f.TYPE = 2;
    f.CREATED = today;
    setText(f.MAILADDRESS, text(b.R_CISADRESS));
    f.PERSONID = static_cast<int32_t>(b.OWNID);
  };
  box.set();
  while (box.next() == 0) {
    MailboxesRecord b = rec<MailboxesRecord>(16);
    if (first) {
      firstOwner = b.OWNID;
      first = false;
      continue;
    }
    const uint32_t dirNumber = newDatabaseDirNumber();
    mailboxRecord(b, dirNumber);
    if (!uppDat(2, 1, 7)) endConversion();
    makeDatabaseDir(dirNumber);
  }
  forums.stream();
  ol1.set();
  while (ol1.next() == 0) {
    OldForumListRecord o = rec<OldForumListRecord>(102);
    if (o.TYPE == 2) {
      // Still set when there was no mailbox at all: the mail entry then has no owner and is left
      // out.
      if (first) continue;
      box.clear();
      rec<MailboxesRecord>(16).OWNID = firstOwner;
      box.setFrom(key::BoxOwnKey);
      // The record found from the start key may belong to another owner, so the OWNID is compared.
      if (box.next() != 0 || rec<MailboxesRecord>(16).OWNID != firstOwner) continue;
      mailboxRecord(rec<MailboxesRecord>(16), o.FORUMNUMBER);
      if (!uppDat(2, 1, 7)) endConversion();
    } else {
      forums.clear();
      ForumsRecord& f = rec<ForumsRecord>(2);
      f.ID = nextNr(8);
      if (f.ID == 0) endConversion();
      setText(f.DESCRIPTION, withoutCisPrefix(text(o.DESCRIPTION)));
      f.DIRNUMBER = o.FORUMNUMBER;
      f.TYPE = o.TYPE;
      f.NOIMPORT = o.NOIMPORT;
      f.DUMMY = o.DUMMY;
      f.MSGCOUNT = o.MSGCOUNT;
      f.COUNTFLAG = o.COUNTFLAG;
      f.CREATED = o.CREATED;
      f.LOWDATE = o.LOWDATE;
      if (!uppDat(2, 4, 7)) endConversion();
    }
  }
  if (int rc = forums.flush())
    stop(std::string(store::errorText(rc)) + "\r\n" + forums.lastErrorText(), "Conversion error!");
  // Keys are built after the last record; equal keys do not end the conversion.
  if (int rc = forums.buildKeys(); rc != 0 && rc != store::DuplicateKey)
    stop(std::string(store::errorText(rc)) + "\r\n" + forums.lastErrorText(), "Conversion error!");
}

}  // namespace vm::upg
