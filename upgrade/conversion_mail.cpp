// The conversion from before 3.00, its third and fourth steps: the mail
// split into its files, the persons of the mail.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/store/errors.h"
#include "upgrade/conversion.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {

// Splits the one old mail database into a database per mailbox, then gives each the persons it
// needs. findMailRecord points the database directory at the old mail, whose files splitMail moves
// aside and keeps open while forEachDatabase changes that directory to each new database in turn.
// Mails are picked by owner, with their texts, key words and links. convertMailPersons must run
// afterwards: it counts each person's mails in the new files and reads the old persons from the
// kept file 126.
bool Conversion::findMailRecord() {
  store::RecordFile& ol1 = fileNo(102);
  ol1.clear();
  setText(rec<OldForumListRecord>(102).DESCRIPTION, "CIS:MAIL");
  if (ol1.get(key::Ol1AlphaKey) != 0) return false;
  dirs().database = text(rec<OldForumListRecord>(102).DIRNAMN);
  return true;
}

void Conversion::checkSpace(const std::vector<std::string>& files, const std::string& what) {
  int64_t needed = 0;
  for (const std::string& f : files) needed += fileSize(dbFile(f));
  // Half as much again as the old files is asked for: files of 1000 bytes together need 1500. An
  // unknown (negative) amount of free space passes.
  needed = needed * 3 / 2;
  int64_t free = environment().freeBytes(dirs().data);
  if (free >= 0 && free < needed)
    stop(what + " cannot be converted - too little free disk space! You need at least " +
             std::to_string(needed) + " bytes free space on " + dirs().data.substr(0, 2) + ".",
         "Conversion error!");
}

void Conversion::splitMail() {
  if (noMailDatabase_) return;
  openSystemFiles();
  if (!findMailRecord())
    stop(
        "The existing Mail record in the Forum file cannot be accessed! The databases cannot be "
        "converted!",
        "Conversion error!");
  // These are the names moveAside gives the old files, so they must be free before the first move.
  // They are looked for in the directory findMailRecord has just set.
  for (int n : {125, 126, 127, 128, 209})
    if (exists(fileNameOf(n)))
      stop("The file " + fileNameOf(n) +
               " is left from an earlier conversion and may hold the only copy of old mail. Move "
               "it to a safe place and run the conversion again.",
           "Setup problem!");
  checkSpace({"IDX004.TPS", "IDX013.TPS", "IDX005.TPS"}, "Mail database");
  underWay(3);
  moveAside(MailMoves, {101, 9});
  setDetail(" Converting mail file!");
  store::RecordFile& oldMail = fileNo(125);
  store::RecordFile& oldText = fileNo(127);
  store::RecordFile& forums = fileNo(2);
  const int64_t total = oldMail.records();
  int64_t copied = 0;
  forEachDatabase(false, [&](const ForumsRecord& f) {
    for (int n : {13, 4, 1, 9})
      if (openFileNo(n) != 0) endConversion();
    store::RecordFile& mail = fileNo(13);
    store::RecordFile& txt = fileNo(4);
    store::RecordFile& cod = fileNo(1);
    store::RecordFile& sin = fileNo(9);
    // The first mailbox keeps the old mail directory, so this check passes there only because the
    // old files were moved aside before.
    if (mail.hasRecords() || txt.hasRecords() || cod.hasRecords() || sin.hasRecords())
      stop("The mail database directory " + dbFile("") +
               " holds files already. The databases cannot be converted!",
           "Conversion error!");
    store::Transaction t;
    beginOrStop(t, {&mail, &txt, &cod, &sin});
    std::set<uint32_t> ids;
    const uint32_t owner = static_cast<uint32_t>(f.PERSONID);
    oldMail.clear();
    // The highest date and time start the walk at the owner's latest mail, as the key keeps an
    // owner's mails together, newest first. The first record of another owner ends it.
    rec<OldMailRecord>(125).DATE = INT32_MAX;
    rec<OldMailRecord>(125).TIME = INT32_MAX;
    rec<OldMailRecord>(125).OWNID = owner;
    oldMail.setFrom(key::Ol3DateKey);
    while (oldMail.next() == 0 && rec<OldMailRecord>(125).OWNID == owner) {
      mail.clear();
      copyByName(125, 13);
      if (!uppDat(13, 4, 8, &t)) endConversion();
      ids.insert(+rec<OldMailRecord>(125).MAILID);
      oldText.clear();
      rec<MsgTextRecord>(127).MSGNUMBER = rec<OldMailRecord>(125).MAILID;
      // A mail without a text is copied all the same.
      if (oldText.get(key::Ol5IdKey) == 0) {
        txt.clear();
        copyByName(127, 4);
        if (!uppDat(4, 4, 8, &t)) endConversion();
      }
    }
    // The key words and their links go with the mail.
    appendCopies(128, 1, t, [] {
      rec<CodesRecord>(1).TYPE = 1;
      return true;
    });
    // The key words go whole into each database, but a link only where its mail went: with ids 5
    // and 9, a link to mail 7 is left out.
    appendCopies(209, 9, t, [&] { return ids.count(+rec<SIndexRecord>(209).MSGNUMBER) > 0; });
    commitOrStop(t, "mail", f);
    rebuildOrStop(mail, "Mail file");
    rebuildOrStop(txt, "Mail text file");
    rebuildOrStop(cod, "key word file");
    rebuildOrStop(sin, "key word file");
    copied += static_cast<int64_t>(ids.size());
    // The list record is read again at its own position before the change, so that its other
    // fields are written back as stored.
    if (forums.getByPosition(forums.position()) == 0) {
      rec<ForumsRecord>(2).MSGCOUNT = static_cast<uint32_t>(mail.records());
      rec<ForumsRecord>(2).COUNTFLAG = 1;
      uppDat(2, 2, 7);
    }
    for (int n : {13, 4, 1, 9}) closeFileNo(n);
    dosFunc(3, "", "", dbFile("IDX015.TPS"));
  });
  for (int n : {125, 126, 127, 128, 209}) closeFileNo(n);
  // A mail whose OWNID matches no mailbox is found only by this sum: of 100 mails, 60 and 38
  // copied leave 2, and the conversion stops.
  if (copied != total)
    stop(std::to_string(total - copied) +
             " mails could not be given to a mailbox. The old mail files stay as they are; the "
             "databases cannot be converted!",
         "Conversion error!");
}

void Conversion::convertMailPersons() {
  if (noMailDatabase_) return;
  openSystemFiles();
  if (!findMailRecord()) return;
  underWay(4);
  // Opened before the loop, while the database directory is still that of the old mail.
  if (openFileNo(126) != 0) endConversion();
  store::RecordFile& oldPerson = fileNo(126);
  forEachDatabase(false, [&](const ForumsRecord& f) {
    for (int n : {5, 13})
      if (openFileNo(n) != 0) endConversion();
    store::RecordFile& per = fileNo(5);
    store::RecordFile& mail = fileNo(13);
    const uint32_t owner = static_cast<uint32_t>(f.PERSONID);
    // Without mail there is nothing to count, so only the owner's own person is brought over,
    // unless already there.
    if (!mail.hasRecords()) {
      per.clear();
      rec<PersonRecord>(5).PERSONID = owner;
      if (per.get(key::PerPersonKey) != 0) {
        oldPerson.clear();
        rec<OldPersonRecord>(126).PERSONID = owner;
        if (oldPerson.get(0) == 0) {
          per.clear();
          copyByName(126, 5);
          rec<PersonRecord>(5).DUMMY = 0;
          if (!uppDat(5, 1, 7)) endConversion();
        }
      }
      closeFileNo(5);
      closeFileNo(13);
      // Leaves only this database; the loop goes on to the next, which opens the same file numbers
      // in its own directory.
      return;
    }
    setDetail(text(f.DESCRIPTION) + " - converting person file!");
    store::Transaction t;
    beginOrStop(t, {&per});
    auto count = [&](int keyNo, bool from, const PersonRecord& p) {
      uint32_t n = 0;
      mail.clear();
      MailRecord& m = rec<MailRecord>(13);
      char alpha[10];
      std::memset(alpha, ' ', sizeof alpha);
      // The mail keys hold just the first ten characters of a last name: "Featherstonehaugh" is
      // looked up as "Feathersto".
      std::memcpy(alpha, p.LASTNAME, sizeof alpha);
      if (from) {
        std::memcpy(m.FROMALPHA, alpha, sizeof alpha);
        m.FROMID = p.PERSONID;
      } else {
        std::memcpy(m.TOALPHA, alpha, sizeof alpha);
        m.TOID = p.PERSONID;
      }
      // The highest values again start at the newest mail of this name and id, so that none is
      // passed over. The count ends at the first record that differs in either.
      m.DATE = INT32_MAX;
      m.TIME = INT32_MAX;
      m.MAILID = UINT32_MAX;
      mail.setFrom(keyNo);
      while (mail.next() == 0) {
        const MailRecord& r = rec<MailRecord>(13);
        const char* a = from ? r.FROMALPHA : r.TOALPHA;
        uint32_t id = from ? r.FROMID : r.TOID;
        if (comparePadded(std::string_view(a, 10), std::string_view(alpha, 10)) != 0 ||
            id != p.PERSONID)
          break;
        ++n;
      }
      return n;
    };
    appendCopies(126, 5, t, [&] {
      PersonRecord p = rec<PersonRecord>(5);
      p.DUMMY = 0;
      p.FROMCOUNT = count(key::MaiFromKey, true, p);
      p.TOCOUNT = count(key::MaiToKey, false, p);
      rec<PersonRecord>(5) = p;
      // A person with 3 mails sent and none received is stored; one with 0 and 0 is left out of
      // this database, unless it is the owner. The same person may be stored in several databases,
      // each with its own counts.
      return p.FROMCOUNT != 0 || p.TOCOUNT != 0 || p.PERSONID == owner;
    });
    commitOrStop(t, "persons", f);
    rebuildOrStop(per, "Person file");
    closeFileNo(5);
    closeFileNo(13);
  });
  // The old mail files stay until the headers are out of the texts.
  closeFileNo(126);
}

}  // namespace vm::upg
