// The conversion of an installation older than 3.00: one database per
// mailbox with exactly its owner's mail, the persons and key words in the
// current layouts, mail texts without their headers, the backups and the
// new directory arrangement; and the stops that leave everything as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <set>

#include "platform/core/halt.h"
#include "platform/store/fault_vfs.h"
#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/mime.h"
#include "upgrade/ui/conversion_window.h"

namespace vm::upg::test {
namespace {

using OldConversion = UpgradeTest;

// The nine status texts of a complete run, in order: the preparation, seven steps, the end. Tests
// compare the whole history with this list, so a skipped, repeated or reworded step fails; the
// strings must match those the conversion reports character for character.
std::vector<std::string> allSteps() {
  std::vector<std::string> s = {"Preparating for conversion"};
  for (int n = 1; n <= 7; ++n) s.push_back("Step " + std::to_string(n) + " of 7");
  s.push_back("Conversion finished!");
  return s;
}

// Reads the mail file in the current layout, number 13, so a file still in the old layout does not
// count as converted mail. The result is a set: a mail stored twice shows up once here, and only a
// record count such as MSGCOUNT can tell the difference.
std::set<uint32_t> mailIds(const fs::path& dir) {
  std::set<uint32_t> ids;
  for (const MailRecord& m : readAll<MailRecord>(13, dir / "IDX013.TPS")) ids.insert(+m.MAILID);
  return ids;
}

std::set<uint32_t> personIds(const fs::path& dir) {
  std::set<uint32_t> ids;
  for (const PersonRecord& p : readAll<PersonRecord>(5, dir / "IDX005.TPS"))
    ids.insert(+p.PERSONID);
  return ids;
}

// Lists only names that begin with IDX and end in .TPS, so SAV backups and lock files such as
// IDX004.TPS.lck do not appear.
std::vector<std::string> tpsFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // The size test comes first because n.size() - 4 is unsigned: for a name of three characters
    // it would wrap round and substr would throw.
    if (n.size() > 4 && n.substr(n.size() - 4) == ".TPS" && n.rfind("IDX", 0) == 0)
      names.push_back(n);
  }
  // A directory iterator promises no order, and the callers compare with lists written in
  // ascending order.
  std::sort(names.begin(), names.end());
  return names;
}

// The main run from end to end, started by the button as a user would do it; most other tests call
// runSteps directly. It then reads the result back from disk, file by file.
TEST_F(OldConversion, ThreeMailboxesThroughTheWindow) {
  makeKind0(prog);
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  // rfind with position 0 can match only at the start, so this checks how the explanation begins
  // and leaves the rest of its wording free.
  EXPECT_EQ(c.explanation().rfind("Your current version is 2.50. Upgrading to version 3.30", 0),
            0u);
  UpgradeFrame frame(c);
  frame.show();
  // The click returns only after the conversion has run, so the history can be compared at once
  // without an event loop.
  frame.conversionWindow()->startButton()->click();
  EXPECT_EQ(c.statusHistory(), allSteps()) << boxTexts();
  EXPECT_TRUE(frame.conversionWindow()->closeButton()->isEnabled());
  closeAllFiles();

  // The database list: the mailboxes as mail databases, the forums by number.
  auto forums = readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS");
  // Keyed by description, so two databases of one name would fall together and the size check
  // would fail. The six are three mailboxes and three forums.
  std::map<std::string, ForumsRecord> byName;
  for (const ForumsRecord& f : forums) byName[get(f.DESCRIPTION)] = f;
  ASSERT_EQ(byName.size(), 6u);
  // Anna keeps the old mail directory F5. The directories in use are 3, 5, 7 and 9, and the new
  // mailboxes get 10 and 11: numbering goes on after the highest one and does not fill gaps such
  // as 4 or 6.
  EXPECT_EQ(+byName.at("Anna Alpha").DIRNUMBER, 5u);
  EXPECT_EQ(+byName.at("Bert Beta").DIRNUMBER, 10u);
  EXPECT_EQ(+byName.at("Carl Gamma").DIRNUMBER, 11u);
  EXPECT_EQ(+byName.at("Hardware").DIRNUMBER, 3u);
  EXPECT_EQ(+byName.at("Cooking").DIRNUMBER, 7u);
  EXPECT_EQ(+byName.at("Software").DIRNUMBER, 9u);
  EXPECT_EQ(+byName.at("Bert Beta").TYPE, 2);
  EXPECT_EQ(+byName.at("Bert Beta").PERSONID, 102);
  EXPECT_EQ(get(byName.at("Bert Beta").MAILADDRESS), "bert@example.invalid");
  EXPECT_EQ(+byName.at("Cooking").TYPE, 1);
  EXPECT_EQ(+byName.at("Cooking").MSGCOUNT, 70u);
  EXPECT_EQ(+byName.at("Anna Alpha").MSGCOUNT, 3u);
  EXPECT_EQ(+byName.at("Anna Alpha").COUNTFLAG, 1);
  EXPECT_EQ(+byName.at("Bert Beta").MSGCOUNT, 2u);
  EXPECT_EQ(+byName.at("Carl Gamma").MSGCOUNT, 0u);
  std::set<uint32_t> ids;
  for (const ForumsRecord& f : forums) ids.insert(+f.ID);
  // Six different ids for six databases. The counter stood at 1000, and one id for each database
  // brings it to 1006.
  EXPECT_EQ(ids.size(), 6u);
  EXPECT_GE(*ids.begin(), 1000u);  // the counter goes on from the old settings
  EXPECT_EQ(controlCounter(8, prog / "CFG/IDX008.TPS"), 1006u);

  // Each mailbox holds exactly its owner's mail, with its persons.
  EXPECT_EQ(mailIds(prog / "F5"), (std::set<uint32_t>{1, 2, 3}));
  EXPECT_EQ(mailIds(prog / "F10"), (std::set<uint32_t>{4, 5}));
  EXPECT_EQ(mailIds(prog / "F11"), (std::set<uint32_t>{}));
  EXPECT_EQ(personIds(prog / "F5"), (std::set<uint32_t>{101, 201}));
  EXPECT_EQ(personIds(prog / "F10"), (std::set<uint32_t>{102, 202}));
  // Carl has no mail, yet his mailbox must still hold person 103; persons are not taken over
  // through mails alone.
  EXPECT_EQ(personIds(prog / "F11"), (std::set<uint32_t>{103}));
  for (const PersonRecord& p : readAll<PersonRecord>(5, prog / "F5/IDX005.TPS")) {
    // The set compared above already proves that person 201 is there, so this branch is sure to
    // run. The counts are those of this mailbox alone: 2 from and 1 to make the three mails of F5.
    if (p.PERSONID == 201) {
      EXPECT_EQ(+p.FROMCOUNT, 2u);
      EXPECT_EQ(+p.TOCOUNT, 1u);
      EXPECT_EQ(get(p.LASTNAME), "Delta");
      EXPECT_EQ(+p.LASTDATE, 70100);
    }
  }

  // Texts: the header is gone; a mail without text stays without one.
  std::vector<std::string> memos;
  // memos runs parallel to texts: memos[i] is the text of record texts[i]. The loop goes by
  // MSGNUMBER and so does not depend on the order of the records.
  auto texts = readAll<MsgTextRecord>(4, prog / "F5/IDX004.TPS", &memos);
  ASSERT_EQ(texts.size(), 3u);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i].MSGNUMBER == 1)
      EXPECT_EQ(memos[i], kCleanedText);
    else
      EXPECT_EQ(memos[i], "Text of mail " + std::to_string(texts[i].MSGNUMBER) + "\r\n");
  // Bert has two mails but one text. With the three of F5 that makes the four text records the old
  // file held.
  EXPECT_EQ(readAll<MsgTextRecord>(4, prog / "F10/IDX004.TPS").size(), 1u);

  // The mail database's key words and their links went with the mail.
  for (const char* d : {"F5", "F10", "F11"}) {
    // Both key words are copied to every mailbox, even to the empty one, while the links below are
    // divided: each goes only where its mail went, mail 1 to F5 and mail 4 to F10.
    auto codes = readAll<CodesRecord>(1, prog / d / "IDX001.TPS");
    ASSERT_EQ(codes.size(), 2u) << d;
    EXPECT_EQ(get(codes[0].INDEX), "LINUX");
    EXPECT_EQ(+codes[0].TYPE, 1);
  }
  auto links5 = readAll<SIndexRecord>(9, prog / "F5/IDX009.TPS");
  ASSERT_EQ(links5.size(), 1u);
  EXPECT_EQ(+links5[0].MSGNUMBER, 1u);
  auto links10 = readAll<SIndexRecord>(9, prog / "F10/IDX009.TPS");
  ASSERT_EQ(links10.size(), 1u);
  EXPECT_EQ(+links10[0].MSGNUMBER, 4u);

  // Forum persons and key words in the current layouts.
  EXPECT_EQ(personIds(prog / "F7"), (std::set<uint32_t>{501, 502}));
  auto forumCodes = readAll<CodesRecord>(1, prog / "F7/IDX001.TPS");
  ASSERT_EQ(forumCodes.size(), 1u);
  EXPECT_EQ(get(forumCodes[0].INDEX), "FORUMWORD");
  EXPECT_EQ(+forumCodes[0].TYPE, 1);

  // Backups, no old files, the new directories and settings.
  for (const char* n : {"SAV002.TPS", "SAV008.TPS", "SAV016.TPS"})
    EXPECT_TRUE(fs::exists(prog / n)) << n;
  // The old IDX files must be gone from the program directory itself. The SAV files just checked
  // do not disturb this, since tpsFiles passes over them.
  EXPECT_TRUE(tpsFiles(prog).empty());
  // The exact list also catches leftovers: files moved aside during the split, such as IDX125 to
  // IDX127, must not remain. A mailbox has IDX013 for its mail, which a forum lacks, and a forum
  // has IDX003, IDX006 and IDX007 instead.
  EXPECT_EQ(tpsFiles(prog / "F5"),
            (std::vector<std::string>{"IDX001.TPS", "IDX004.TPS", "IDX005.TPS", "IDX009.TPS",
                                      "IDX013.TPS"}));
  EXPECT_EQ(tpsFiles(prog / "F7"),
            (std::vector<std::string>{"IDX001.TPS", "IDX003.TPS", "IDX004.TPS", "IDX005.TPS",
                                      "IDX006.TPS", "IDX007.TPS", "IDX009.TPS"}));
  EXPECT_TRUE(fs::is_directory(prog / "TEMP"));
  // Here the setting is pointed at the new TEMP directory.
  // SeparateTemporaryDirectoryKeepsItsSettingAndFiles covers the case where it must stay as it
  // was.
  EXPECT_EQ(controlText(8, prog / "CFG/IDX008.TPS", 4, 0), (prog / "TEMP").string());
  EXPECT_EQ(controlLong(8, prog / "CFG/IDX008.TPS", 1, 36), 330);

  // A second run finds the installation converted.
  Conversion again;
  // checkVersion succeeds for a converted installation too; whether there is anything to do is
  // told by startOffered.
  ASSERT_TRUE(again.checkVersion()) << boxTexts();
  EXPECT_FALSE(again.startOffered());
}

// A directory already on disk where a new mailbox would go is left alone:
// the mailbox takes the next number that is free.
TEST_F(OldConversion, ANewMailboxNeverTakesADirectoryOnDisk) {
  makeKind0(prog);
  std::filesystem::create_directories(prog / "F11");
  // The text is 8 bytes long, which is the size checked at the end to show that the file was not
  // written over.
  std::ofstream(prog / "F11" / "IDX013.TPS") << "not ours";
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  UpgradeFrame frame(c);
  frame.show();
  frame.conversionWindow()->startButton()->click();
  EXPECT_EQ(c.statusHistory(), allSteps()) << boxTexts();
  closeAllFiles();
  std::map<std::string, ForumsRecord> byName;
  for (const ForumsRecord& f : readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS"))
    byName[get(f.DESCRIPTION)] = f;
  EXPECT_EQ(+byName.at("Bert Beta").DIRNUMBER, 10u);
  // Bert takes 10 as usual. Carl would get 11, but F11 exists on disk although no database uses
  // it, so he gets 12.
  EXPECT_EQ(+byName.at("Carl Gamma").DIRNUMBER, 12u);
  EXPECT_EQ(std::filesystem::file_size(prog / "F11" / "IDX013.TPS"), 8u);
  // Compared exactly: the owner has full rights, group and others have none, so that other users
  // of the machine cannot read the mail.
  EXPECT_EQ(std::filesystem::status(prog / "F12").permissions(), std::filesystem::perms::owner_all);
}

// Each mailbox becomes a database named after its owner, so two equal names cannot be told apart
// in the new list. The run must stop in step 1, before that list exists.
TEST_F(OldConversion, EqualOwnerNamesStopAtStepOne) {
  makeKind0(prog, {.ownerNames = {"Anna Alpha", "Same Name", "Same Name"}});
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  EXPECT_TRUE(
      sawBox("You have two mailboxes with the same owner name! Please change the owner "
             "name of one of them in MailPartners|Browse Mail Partners before "
             "converting.",
             "Setup problem!"))
      << boxTexts();
  EXPECT_EQ(c.statusHistory().back(), "Step 1 of 7");
  closeAllFiles();
  EXPECT_FALSE(fs::exists(prog / "CFG/IDX002.TPS"));  // the new list holds nothing
  EXPECT_TRUE(fs::exists(prog / "IDX002.TPS"));
}

TEST_F(OldConversion, MissingDirectoryCancelChangesNothing) {
  makeKind0(prog);
  fs::remove_all(prog / "F7");
  auto before = snapshot(prog);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  // The answer has to be in place before runSteps, which asks the question while it runs.
  boxes().answers = {BtnCancel};
  EXPECT_FALSE(c.runSteps());
  EXPECT_TRUE(sawBox("Directory path " + (prog / "F7").string() +
                         " does not exist! If you press OK this database definition will be "
                         "removed from the Forum file. If you press Cancel the conversion will "
                         "be aborted.",
                     "Warning!"))
      << boxTexts();
  // The history ends with the preparation: the question comes before step 1, and that is why
  // Cancel can leave the disk exactly as it was.
  EXPECT_EQ(c.statusHistory(), (std::vector<std::string>{"Preparating for conversion"}));
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);  // no SAV files, no CFG, the old list whole
}

TEST_F(OldConversion, MissingDirectoryOkDropsTheDatabaseAfterTheBackup) {
  makeKind0(prog);
  fs::remove_all(prog / "F7");
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  boxes().answers = {BtnOk};
  EXPECT_TRUE(c.runSteps()) << boxTexts();
  closeAllFiles();
  std::set<std::string> names;
  for (const ForumsRecord& f : readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS"))
    names.insert(get(f.DESCRIPTION));
  EXPECT_EQ(names.count("Cooking"), 0u);
  // Without Cooking there remain two forums and the three mailboxes made from the one mail
  // database.
  EXPECT_EQ(names.size(), 5u);
  // The backup holds the list as it was, Cooking included.
  auto saved = readAll<OldForumListRecord>(102, prog / "SAV002.TPS");
  EXPECT_EQ(saved.size(), 4u);
}

TEST_F(OldConversion, TooLittleFreeSpaceNamesTheBytesNeeded) {
  makeKind0(prog);
  // One and a half times the size of texts, mails and persons together. The multiplication comes
  // first and the division drops the fraction: a sum of 1001 bytes gives 3003 / 2 = 1501. The
  // message below must name this very number, so the rounding has to agree with the conversion's.
  const int64_t needed =
      (fs::file_size(prog / "F5/IDX004.TPS") + fs::file_size(prog / "F5/IDX013.TPS") +
       fs::file_size(prog / "F5/IDX005.TPS")) *
      3 / 2;
  // One byte short, to test the limit itself.
  freeBytes = needed - 1;
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  EXPECT_TRUE(sawBox(
      "Mail database cannot be converted - too little free disk space! You need "
      "at least " +
          std::to_string(needed) + " bytes free space on " + prog.string().substr(0, 2) + ".",
      "Conversion error!"))
      << boxTexts();
  closeAllFiles();
  // The old mail is where it was.
  EXPECT_EQ(readAll<OldMailRecord>(113, prog / "F5/IDX013.TPS").size(), 5u);
  EXPECT_TRUE(fs::exists(prog / "IDX002.TPS"));
}

// A mail whose owner, 999, has no mailbox would have nowhere to go in the split. The equal
// snapshots show that this is found before even the backups are written.
TEST_F(OldConversion, MailWithoutMailboxStopsBeforeAnythingIsWritten) {
  makeKind0(prog, {.orphanOwner = 999});
  auto before = snapshot(prog);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  EXPECT_NE(boxTexts().find("1 mails whose owner has no mailbox"), std::string::npos) << boxTexts();
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);
}

TEST_F(OldConversion, DirectoryNamesOtherThanTheNumberAreRefused) {
  // Joined to the program directory, the first four lead to that directory itself or to its
  // parent, where a conversion would work on the wrong files. The others are near misses of F5:
  // another number, another case, a trailing addition.
  for (std::string name : {"", ".", "..", "F5/..", "F6", "f5", "F5 X"}) {
    SCOPED_TRACE("[" + name + "]");
    // Each name needs a newly built installation and an empty list of boxes, so that one round
    // cannot influence the next.
    fs::remove_all(prog);
    makeKind0(prog, {.mailDirName = name});
    boxes().clear();
    auto before = snapshot(prog);
    Conversion c;
    ASSERT_TRUE(c.checkVersion());
    EXPECT_FALSE(c.runSteps());
    closeAllFiles();
    EXPECT_EQ(snapshot(prog), before);
  }
}

// Only one of the backup names is taken, but the whole run is refused and no other SAV file
// appears. The names must therefore be checked together before the first backup is made.
TEST_F(OldConversion, EarlierBackupsAreNeverReplaced) {
  makeKind0(prog);
  std::ofstream(prog / "SAV008.TPS") << "an earlier backup";
  auto before = snapshot(prog);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  EXPECT_FALSE(boxes().shown.empty());
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);
}

TEST_F(OldConversion, LeftoverRenamedMailStopsTheSplit) {
  makeKind0(prog);
  // IDX126 is the name the old persons are moved to during the split. A file already there may
  // come from a run that was broken off and hold the only copy of its records, so it must neither
  // be replaced nor removed.
  makeFile(126, prog / "F5/IDX126.TPS", [](store::RecordFile& f) {
    OldPersonRecord p{};
    p.PERSONID = 7;
    put(p.PERSONSTRING, "ONLY COPY");
    addRecord(f, p);
  });
  auto kept = snapshot(prog).at("F5/IDX126.TPS");
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  closeAllFiles();
  EXPECT_EQ(snapshot(prog).at("F5/IDX126.TPS"), kept);
  // The mail still opens in the old layout under its own name: the stop came before it was moved.
  EXPECT_EQ(readAll<OldMailRecord>(113, prog / "F5/IDX013.TPS").size(), 5u);
}

TEST_F(OldConversion, HeldMailTextIsWaitedForBoundedly) {
  makeKind0(prog);
  // Another program holds the lock of the mail texts of F5.
  int fd = ::open((prog / "F5/IDX004.TPS.lck").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // flock belongs to the open file, not to the process, so this descriptor shuts out the
  // conversion although both run in the same program.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  // Released only after runSteps has returned. That it returns at all while the lock is held shows
  // that the wait has an end.
  flock(fd, LOCK_UN);
  ::close(fd);
  EXPECT_EQ(c.statusHistory().back(), "Step 6 of 7");
  EXPECT_NE(boxTexts().find("is in use by another program"), std::string::npos) << boxTexts();
}

TEST_F(OldConversion, NoUsableMailDatabaseRunsTheOtherSteps) {
  makeKind0(prog);
  fs::remove(prog / "F5/IDX013.TPS");
  // A valid record file in the layout of number 1 under the name of the mail file, so it opens but
  // cannot be taken for mail.
  makeFile(1, prog / "F5/IDX013.TPS");  // another layout
  boxes().answers = {};
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  // Unlike the stops above, this counts as success: the mail database is reported and left out,
  // and the remaining steps run.
  EXPECT_TRUE(c.runSteps()) << boxTexts();
  EXPECT_NE(boxTexts().find("does not have the correct format"), std::string::npos);
  closeAllFiles();
  std::set<std::string> names;
  for (const ForumsRecord& f : readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS"))
    names.insert(get(f.DESCRIPTION));
  // Anna is missing because her mailbox would have been the unusable F5. Bert and Carl get new
  // directories and are still made.
  EXPECT_EQ(names,
            (std::set<std::string>{"Bert Beta", "Carl Gamma", "Hardware", "Cooking", "Software"}));
}

TEST_F(OldConversion, SeparateTemporaryDirectoryKeepsItsSettingAndFiles) {
  makeKind0(prog);
  const fs::path import = prog / "IMPORT";
  fs::create_directories(import);
  // makeKind0 has already written a settings file; it is removed so that makeControl can build one
  // that names IMPORT as the temporary directory.
  fs::remove(prog / "IDX008.TPS");
  makeControl(108, prog / "IDX008.TPS", 250, 1000, 17, import.string(), prog.string());
  makeFile(1, import / "IDX018.TPS");  // any record file stands for the save file
  std::ofstream(import / "IDX010.TPS") << "staging";
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  ASSERT_TRUE(c.runSteps()) << boxTexts();
  closeAllFiles();
  // Only IDX018 moves to CFG. IDX010 stays in the temporary directory, and the setting keeps
  // pointing there instead of to a new TEMP.
  EXPECT_TRUE(fs::exists(prog / "CFG/IDX018.TPS"));
  EXPECT_FALSE(fs::exists(import / "IDX018.TPS"));
  EXPECT_TRUE(fs::exists(import / "IDX010.TPS"));
  EXPECT_EQ(controlText(8, prog / "CFG/IDX008.TPS", 4, 0), import.string());
}

TEST_F(OldConversion, ANewListHoldingDatabasesIsNeverMadeAgain) {
  makeKind0(prog);
  fs::create_directories(prog / "CFG");
  makeFile(2, prog / "CFG/IDX002.TPS", [](store::RecordFile& f) {
    ForumsRecord r{};
    // Blanks are the empty value of the text fields, but they leave every number as bytes of 0x20,
    // 538976288 in a 32-bit field. That is why all the numbers are set one by one below; a numeric
    // field added to the record needs a line here as well.
    std::memset(&r, ' ', sizeof r);
    r.ID = 77;
    put(r.DESCRIPTION, "Stored already");
    r.DIRNUMBER = 40;
    r.TYPE = 1;
    r.NOIMPORT = r.COUNTFLAG = r.DUMMY = r.INDEXTYPE = 0;
    r.MSGCOUNT = r.PERSONID = r.LASTMSGID = r.RECSLASTTIME = 0;
    r.CREATED = r.LOWDATE = r.WORDLISTINDEXNEEDSUPDATE = 0;
    addRecord(f, r);
  });
  auto kept = snapshot(prog).at("CFG/IDX002.TPS");
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  // Step 1 still passes. Step 2 finds a list that already holds a database and stops rather than
  // lose the entry.
  EXPECT_EQ(c.statusHistory().back(), "Step 2 of 7");
  closeAllFiles();
  EXPECT_EQ(snapshot(prog).at("CFG/IDX002.TPS"), kept);
  EXPECT_EQ(readAll<OldMailRecord>(113, prog / "F5/IDX013.TPS").size(), 5u);
}

// The records of a file read in the first of two layouts it opens with.
template <class A, class B>
std::size_t recordsIn(const fs::path& path, int a, int b) {
  // readAll throws a runtime_error when the file does not open in the layout asked for, and that
  // decides between the two. If the second layout fails too, the exception goes on to the caller
  // and the test fails.
  try {
    return readAll<A>(a, path).size();
  } catch (const std::runtime_error&) {
    return readAll<B>(b, path).size();
  }
}

// Repeats the conversion with ever more bytes that may be written before the disk counts as full,
// so that it breaks off at many different points. After each stop the old data must still be found
// somewhere.
TEST_F(OldConversion, AFullDiskAtAnyPointLosesNothing) {
  store::fault::install(true);
  int stopped = 0;
  std::vector<int64_t> budgets = {0};
  // Steps of a quarter: 50000, 62500, 78125, 97656 and so on below 12 million, 25 values besides
  // the 0. Small budgets lie close together, and the large ones are reached without thousands of
  // runs.
  for (int64_t b = 50000; b < 12000000; b = b * 5 / 4) budgets.push_back(b);
  for (int64_t budget : budgets) {
    SCOPED_TRACE(budget);
    closeAllFiles();
    fs::remove_all(prog);
    makeKind0(prog);
    boxes().clear();
    Conversion c;
    ASSERT_TRUE(c.checkVersion());
    // Armed only after the installation is built and its version checked, so the budget is spent
    // by runSteps alone.
    store::fault::arm({.killAt = 0, .byteBudget = budget});
    bool done = false;
    // A full disk may end the run with false or with HaltRequested. Both leave done false and are
    // examined in the same way.
    try {
      done = c.runSteps();
    } catch (const vm::HaltRequested&) {
    }
    // Lifted before anything is read back, so that the checks themselves do not run into the
    // fault.
    store::fault::disarm();
    closeAllFiles();
    if (done) continue;
    ++stopped;
    EXPECT_FALSE(boxes().shown.empty());
    // The old mail, its texts and persons are all still on disk, under the
    // old names or the names they were moved to.
    // Once both mail steps are through, the mail is in the mailboxes.
    const fs::path f5 = prog / "F5";
    // IDX125 is the name the old mail is moved to, and its presence stands for all three files:
    // mail, texts and persons must be found either all under their new names or all under the old
    // ones.
    const bool moved = fs::exists(f5 / "IDX125.TPS");
    bool converted = false;
    try {
      readAll<OldMailRecord>(113, f5 / "IDX013.TPS");
    } catch (const std::runtime_error&) {
      // IDX013 does not open as old mail. With IDX125 present the mail is merely moved aside;
      // without it the file must already be a mailbox in the current layout. Had the mail vanished
      // altogether, mailIds below would throw and the test would fail.
      converted = !moved;
    }
    if (converted) {
      // The union over the three mailboxes must give all five mails, whichever mailbox holds them.
      std::set<uint32_t> all;
      for (const char* d : {"F5", "F10", "F11"}) all.merge(mailIds(prog / d));
      EXPECT_EQ(all, (std::set<uint32_t>{1, 2, 3, 4, 5}));
      EXPECT_EQ(personIds(prog / "F10"), (std::set<uint32_t>{102, 202}));
    } else {
      // Mail goes from IDX013 to IDX125, texts from IDX004 to IDX127, persons from IDX005 to
      // IDX126. The counts 5, 4 and 6 are those of the untouched installation.
      EXPECT_EQ(readAll<OldMailRecord>(113, f5 / (moved ? "IDX125.TPS" : "IDX013.TPS")).size(), 5u);
      EXPECT_EQ(readAll<MsgTextRecord>(104, f5 / (moved ? "IDX127.TPS" : "IDX004.TPS")).size(), 4u);
      EXPECT_EQ(readAll<OldPersonRecord>(105, f5 / (moved ? "IDX126.TPS" : "IDX005.TPS")).size(),
                6u);
    }
    // Each forum's persons: old, moved aside, or converted.
    for (const char* d : {"F3", "F7", "F9"}) {
      const fs::path dir = prog / d;
      // A file moved aside is checked first, because IDX005 may then be missing or only partly
      // filled.
      if (fs::exists(dir / "IDX126.TPS"))
        EXPECT_EQ(readAll<OldPersonRecord>(126, dir / "IDX126.TPS").size(), 2u) << d;
      else
        EXPECT_EQ((recordsIn<OldPersonRecord, PersonRecord>(dir / "IDX005.TPS", 105, 5)), 2u) << d;
    }
    // At every moment the old list must exist under its own name or as a backup; the same holds
    // for IDX016.
    EXPECT_TRUE(fs::exists(prog / "IDX002.TPS") || fs::exists(prog / "SAV002.TPS"));
    EXPECT_TRUE(fs::exists(prog / "IDX016.TPS") || fs::exists(prog / "SAV016.TPS"));
  }
  store::fault::uninstall();
  // Guards the test itself: if the budgets were all large enough, every run would finish and none
  // of the checks above would be reached.
  EXPECT_GT(stopped, 3);
}

TEST(UpgradeMime, HeaderBlocks) {
  // Pairs of a raw text and what must be left of it. Only an empty line made of CR LF ends the
  // header, so a lone LF does not. A lone CR starts the body and is kept. HTML is replaced by a
  // note, and of a multipart mail only the plain part remains. The result ends with CR LF even
  // where the input did not.
  struct Case {
    std::string in, out;
  } cases[] = {
      {kHeaderText, kCleanedText},
      {"From: a\r\n\nSubject: still header\r\n\r\nbody\r\nline 2", "body\r\nline 2\r\n"},
      {"From: a\r\n\rrest", "\rrest\r\n"},
      {"From: a\r\nContent-Type: text/html\r\n\r\n<p>x</p>", std::string(HtmlNote) + "\r\n"},
      {"From: a\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\npre\r\n--XX\r\n"
       "Content-Type: text/plain\r\n\r\nplain part\r\n--XX\r\nContent-Type: image/gif\r\n\r\n"
       "GIF\r\n--XX--\r\n",
       "plain part\r\n"},
  };
  for (const Case& k : cases) {
    // cleanMimeText changes its argument in place; the copy keeps k.in whole for the failure
    // message.
    std::string t = k.in;
    cleanMimeText(64000, t);
    EXPECT_EQ(t, k.out) << k.in;
  }
  // Case does not matter and a hyphen may be part of the name. A line without a colon is no
  // header, nor is one that begins with blanks, even if a known name follows.
  EXPECT_TRUE(isHeaderLine("subject: x"));
  EXPECT_TRUE(isHeaderLine("Message-ID: <x>"));
  EXPECT_FALSE(isHeaderLine("Dear Anna,"));
  EXPECT_FALSE(isHeaderLine("    From: later"));
}

}  // namespace
}  // namespace vm::upg::test
