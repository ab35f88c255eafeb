// The rebuild worker over database directories made file by file: the
// report's exact layout, the list corrected from what lies on disk, the
// unlisted directories attached, and the id counter never lowered.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/files/rebuild_run.h"
#include "lib/files/record_access.h"
#include "platform/core/status_line.h"
#include "tests/databases/databases_fixture.h"

namespace vm::test {
namespace {

const std::string kDash = "-----------------------------------------------------";

// The tests put records in the database list, lay out directories on disk with makeDirectory, run
// the worker to its end with rebuild, and compare the report, the list and the id counter with
// what the disk held. The worker reads real record files, so a test describes a damaged or foreign
// database by choosing which files exist.
class RebuildTest : public DatabasesTest {
 protected:
  void SetUp() override {
    // The report is read from CFG after a run.
    std::filesystem::create_directories(dir.path() / "CFG");
    std::filesystem::create_directories(dir.path() / "TEMP");
    // Above the ids 240001 to 240005 that the tests give their databases, so a test of raising the
    // counter has to lower it first.
    setCounter(250000);
  }

  static void setCounter(uint32_t next) {
    OP_CLOSE(OpenShared, {8});
    auto& c = Control();
    c.clear();
    c.rec().ID = 1;
    const bool found = c.get(CTL::IdKey) == 0;
    // The key is set again so that the row is right whatever the look-up left in the buffer. An
    // existing row is rewritten with its other fields kept; a missing one is added.
    c.rec().ID = 1;
    c.rec().NEXTNUMBER = next;
    ASSERT_EQ(found ? c.put() : c.add(), 0);
    OP_CLOSE(CloseCounted, {8});
  }
  static uint32_t counter() {
    OP_CLOSE(OpenShared, {8});
    Control().clear();
    Control().rec().ID = 1;
    // 0 stands for a missing row.
    const uint32_t n = Control().get(CTL::IdKey) == 0 ? Control().rec().NEXTNUMBER : 0;
    OP_CLOSE(CloseCounted, {8});
    return n;
  }

  // A database directory with the record files of the numbers and, when a
  // type is given, its identity record.
  void makeDirectory(uint32_t number, std::vector<int> files, uint8_t identityType = 0,
                     const std::string& identityName = "") {
    // Record files are opened in the directory named by Mem.Dirnamn, so it is switched for the
    // duration and restored at the end.
    const std::string previous = Mem.Dirnamn;
    Mem.Dirnamn = "F" + std::to_string(number);
    std::filesystem::create_directories(dir.path() / Mem.Dirnamn);
    // Opening creates the files that are missing; they hold no records, which is enough for the
    // worker to tell the type.
    OP_CLOSE(OpenShared, files);
    OP_CLOSE(CloseCounted, files);
    // With type 0 no identity file is made at all, as in a directory that has lost it.
    if (identityType != 0) {
      OP_CLOSE(OpenShared, {22});
      DbIdent().clear();
      DbIdent().rec().TYPE = identityType;
      setField(DbIdent().rec().DESCRIPTION, identityName);
      ASSERT_EQ(DbIdent().add(), 0);
      OP_CLOSE(CloseCounted, {22});
    }
    Mem.Dirnamn = previous;
  }
  std::string file(uint32_t number, const char* name) const {
    return (dir.path() / ("F" + std::to_string(number)) / name).string();
  }

  // One whole run of the request; the report as written.
  std::string rebuild(int request = RebuildWorker::RebuildRequest) {
    // The worker takes its request from this global, so it is set before the worker is made.
    GlobalRequest = request;
    RebuildWorker w;
    w.opened();
    // A run is a series of steps. The limit of ten turns a worker that never closes into a failed
    // check instead of a test that hangs.
    for (int guard = 0; guard < 10 && !w.closed(); ++guard) w.step();
    EXPECT_TRUE(w.closed());
    // Copied out because the worker ends with this call.
    posted = w.posted;
    // Binary mode keeps the CR LF pairs as written, since the layout is compared byte for byte.
    std::ifstream in(dir.path() / "CFG" / "TestDB.Txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Looks the database up by name and, if asked, fetches the full list record through the id of
  // the row found.
  bool listed(const std::string& name, ForumsRecord* out = nullptr) {
    for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByName))
      if (row.name == name) {
        if (out) readDatabase(row.id, *out);
        return true;
      }
    return false;
  }

  // What the last run posted, kept for the test to inspect.
  std::vector<std::pair<std::string, int>> posted;
};

// Numbers of the record files: 3 is the forum message header, 4 the text, 5 the members, 6 the
// sections and 7 the threads. Mail shares 4 and 5 but has its header in 13, which is how the two
// kinds are told apart.
const std::vector<int> kForum = {3, 4, 5, 6, 7};
const std::vector<int> kMail = {13, 4, 5};

// Report lines: an entry ending in CR LF leaves an empty line after it.
std::string entry(const std::string& text) { return text + "\r\n"; }
// Text that ends its line and is followed by an empty one.
std::string block(const std::string& text) { return text + "\r\n\r\n"; }

TEST_F(RebuildTest, TheReportHasThePartsLayoutAndAConnectedListStaysAsItIs) {
  addDatabase(240001, "Forum One", 1, 1);
  addDatabase(240002, "Mail Two", 2, 2);
  makeDirectory(1, kForum, 1, "Forum One");
  makeDirectory(2, kMail, 2, "Mail Two");
  const std::string report = rebuild();
  const std::string expected =
      block(kDash) + block(" Databases recorded in the IDX002.TPS file") + block(kDash) +
      entry("OK .. testing Forum msg header file " + file(1, "IDX003.TPS")) +
      entry("OK .. testing Forum msg text file " + file(1, "IDX004.TPS")) +
      entry("OK .. testing Forum section file " + file(1, "IDX006.TPS")) +
      entry("OK .. testing Forum thread file " + file(1, "IDX007.TPS")) +
      entry("OK .. testing Forum member file " + file(1, "IDX005.TPS")) +
      block("Forum      F1 Forum One") +
      entry("OK .. testing mail header file " + file(2, "IDX013.TPS")) +
      entry("OK .. testing mail text file " + file(2, "IDX004.TPS")) +
      entry("OK .. testing mail partner file " + file(2, "IDX005.TPS")) +
      block("Mail       F2 Mail Two") + block(kDash) + block(" All databases are connected") +
      block(kDash);
  // The whole report is compared, so order counts: the files of a database come before the line
  // naming it, and the member file is tested last although its number is lower than those of the
  // section and thread files.
  EXPECT_EQ(report, expected);
  EXPECT_TRUE(listed("Forum One"));
  EXPECT_TRUE(listed("Mail Two"));
  EXPECT_EQ(posted, (std::vector<std::pair<std::string, int>>{{"RebuildMeny", 513}}));
  // A list that agrees with the disk must not ask the user anything.
  EXPECT_TRUE(dir.boxes().shown.empty());
  // The counter is at least the highest id + 1.
  EXPECT_GE(counter(), 240003u);
}

// The window closes when the run ends: the status line says where the
// report is; a run aborted says nothing.
TEST_F(RebuildTest, TheEndOfARunNamesTheReportOnTheStatusLine) {
  std::vector<std::string> said;
  // The replacement refers to the local vector, so the previous status line has to be put back
  // before this test ends.
  StatusLine previous = setStatusLine([&](const std::string& t) { said.push_back(t); });
  rebuild();
  rebuild(RebuildWorker::NextIdRequest);
  GlobalRequest = RebuildWorker::RebuildRequest;
  {
    RebuildWorker w;
    w.opened();
    // Opened but aborted before its first step; the list of messages below must hold just the two
    // from the finished runs.
    w.abort();
  }
  setStatusLine(previous);
  const std::string report = (dir.path() / "CFG" / "TestDB.Txt").string();
  EXPECT_EQ(said, (std::vector<std::string>{"Rebuilding database list: done, see " + report,
                                            "Next ID check: done, see " + report}));
}

TEST_F(RebuildTest, AListedDatabaseOfTwoKindsIsReportedAndRemovedOnlyWhenConfirmed) {
  addDatabase(240003, "Mixed", 3, 1);
  // Files 3 and 13 are the headers of a forum and of a mail database, so neither kind fits,
  // whatever the list and the identity record say.
  makeDirectory(3, {3, 13}, 1, "Mixed");
  // A predefined import that names it.
  OP_CLOSE(OpenShared, {34});
  Batch().clear();
  // The import points at the mixed database as its forum target and at another id as its mailbox,
  // to show how far the clean-up reaches.
  Batch().rec().ID = 700;
  Batch().rec().DATABASE = 240003;
  Batch().rec().FORUMMSG = 1;
  Batch().rec().MAILMSG = 1;
  Batch().rec().MAILBOX = 240099;
  ASSERT_EQ(Batch().add(), 0);
  OP_CLOSE(CloseCounted, {34});

  dir.boxes().answers = {BtnCancel};
  std::string report = rebuild();
  EXPECT_TRUE(listed("Mixed"));  // kept: the user said Cancel
  const std::string lines =
      entry("Error .. Database type not recognizable") +
      entry(".. " + file(3, "IDX003.TPS exists")) +
      entry(".. " + file(3, "IDX007.TPS does not exist")) +
      entry(".. " + file(3, "IDX013.TPS exists")) +
      entry(".. " + file(3, "IDX025.TPS does not exist")) +
      entry(".. " + file(3, "IDX005.TPS does not exist")) +
      entry("This database may contains surplus files that do not belong there.") +
      entry("Please remove them (see below) and run Rebuild again.") +
      entry("1. A Mail database should never contain idx003.tps,idx007.tps or idx025.tps.") +
      entry("2. A Forum message database should never contain idx013.tps or idx025.tps.") +
      entry("3. A Newsgroup database should never contain idx013.tps.") + entry("");
  EXPECT_NE(report.find(lines), std::string::npos) << report;
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown[0].title, "Warning!");
  EXPECT_NE(dir.boxes().shown[0].text.find(
                "Database Mixed in directory F3 is not a recognizable current version Vellumar "
                "database."),
            std::string::npos);

  // No Cancel is scripted for this run, so the same question now leads to the removal.
  dir.boxes().clear();
  report = rebuild();  // OK: removed
  EXPECT_FALSE(listed("Mixed"));
  // Removal takes the list record away; the files on disk stay, so nothing the user might still
  // need is lost.
  EXPECT_TRUE(exists("F3/IDX003.TPS"));
  EXPECT_TRUE(exists("F3/IDX013.TPS"));
  // The predefined import no longer names it; its mail part stays.
  OP_CLOSE(OpenShared, {34});
  Batch().clear();
  Batch().rec().ID = 700;
  ASSERT_EQ(Batch().get(BAT::IDKEY), 0);
  EXPECT_EQ(Batch().rec().DATABASE, 0u);
  EXPECT_EQ(Batch().rec().FORUMMSG, 0);
  // Only the link to the removed id goes. 240099 stays although the list has no such database, so
  // the clean-up does not judge the other targets.
  EXPECT_EQ(Batch().rec().MAILBOX, 240099u);
  OP_CLOSE(CloseCounted, {34});
  // Not in the list any more, the directory is reported as unlisted and
  // invalid, and nothing is added.
  EXPECT_NE(report.find(block(" Databases not recorded in the IDX002.TPS file")),
            std::string::npos);
  // With the list record gone, the name "Mixed" can come from the identity record in F3 alone.
  EXPECT_NE(report.find(block("Invalid DB F3 Mixed")), std::string::npos);
  EXPECT_FALSE(listed("Mixed"));
}

TEST_F(RebuildTest, AFileThatCannotBeOpenedIsReportedAndTheDatabaseStaysListed) {
  addDatabase(240004, "Locked Forum", 4, 1);
  makeDirectory(4, kForum, 1, "Locked Forum");
  // A thread file that is no record file of ours (another key gives the same).
  std::ofstream(dir.path() / "F4" / "IDX007.TPS", std::ios::trunc) << "not a record file at all";
  const std::string report = rebuild();
  // The thread file exists but cannot be opened. Unlike a mixture of types or a missing directory,
  // this is no ground for taking the database off the list.
  EXPECT_NE(report.find(entry("Faling test Forum thread file " + file(4, "IDX007.TPS"))),
            std::string::npos);
  ForumsRecord r;
  ASSERT_TRUE(listed("Locked Forum", &r));
  EXPECT_EQ(r.TYPE, 1);
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_NE(dir.boxes().shown[0].text.find("stays in the database list"), std::string::npos);
}

TEST_F(RebuildTest, ADamagedIdentityFileIsRepairedFromTheList) {
  addDatabase(240005, "Damaged Forum", 5, 1);
  makeDirectory(5, kForum, 1, "Damaged Forum");
  // Three places in the file are damaged in turn. A round starts from the file the previous one
  // repaired, so the rounds also show that the repaired file is usable.
  for (long offset : {0L, 21L, 60L}) {
    SCOPED_TRACE(offset);
    {
      // The stream lives in its own block so that the changed byte is written out before the
      // rebuild reads the file.
      std::fstream f(file(5, "IDX022.DAT"), std::ios::in | std::ios::out | std::ios::binary);
      f.seekg(offset);
      char c = 0;
      f.get(c);
      // Reading moved the position on by one, so it is set back to overwrite the same byte.
      f.seekp(offset);
      // XOR with a value other than zero changes the byte whatever it held, so the damage is
      // certain.
      f.put(static_cast<char>(c ^ 0x5A));
    }
    const std::string report = rebuild();
    // The damaged file must not bring the program to a halt.
    EXPECT_TRUE(dir.halts().empty());
    EXPECT_NE(report.find(block(" All databases are connected")), std::string::npos);
    DbIdentRecord id;
    ASSERT_TRUE(readIdentity("F5", id));
    // The name is taken from the list record, the one intact copy left.
    EXPECT_EQ(fieldText(id.DESCRIPTION), "Damaged Forum");
    EXPECT_EQ(id.TYPE, 1);
    ASSERT_TRUE(listed("Damaged Forum"));
  }
}

TEST_F(RebuildTest, UnlistedDirectoriesAreAttachedWithTheirNames) {
  addDatabase(240001, "Forum One", 1, 1);
  makeDirectory(1, kForum, 1, "Forum One");
  // The name in the identity record belongs to F1 already, so this directory is attached as
  // "Unknown:F9". F8, with no identity record, becomes "Unknown:8", while F7 keeps its own name.
  makeDirectory(9, kForum, 1, "Forum One");  // a name already taken
  makeDirectory(8, kMail);                   // no identity record
  makeDirectory(7, kForum, 1, "Found Forum");
  // Not database directories.
  std::filesystem::create_directories(dir.path() / "f6");
  // A database directory is a capital F and a number without leading zeros; "f6" and "F005" do not
  // match and are passed over.
  std::filesystem::create_directories(dir.path() / "F005");
  const std::string report = rebuild();
  EXPECT_NE(report.find(block(" Databases not recorded in the IDX002.TPS file")),
            std::string::npos);
  ForumsRecord r;
  ASSERT_TRUE(listed("Unknown:F9", &r));
  EXPECT_EQ(r.DIRNUMBER, 9u);
  EXPECT_EQ(r.TYPE, 1);
  // An attached database must get an id of its own, not that of the database whose name it shares.
  EXPECT_NE(r.ID, 240001u);
  ASSERT_TRUE(listed("Unknown:8", &r));
  // F8 has no identity record, so its type comes from the files it holds.
  EXPECT_EQ(r.TYPE, 2);
  ASSERT_TRUE(listed("Found Forum", &r));
  EXPECT_EQ(r.DIRNUMBER, 7u);
  EXPECT_NE(report.find(block("Mail       F8 Unknown:8")), std::string::npos);
  EXPECT_NE(report.find(block("Forum      F9 Unknown:F9")), std::string::npos);
  // One database was listed and three were attached; the two look-alike directories added nothing.
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName).size(), 4u);
  // Their identity records now say what the list says.
  DbIdentRecord id;
  ASSERT_TRUE(readIdentity("F8", id));
  EXPECT_EQ(fieldText(id.DESCRIPTION), "Unknown:8");
  // A second run finds everything connected.
  EXPECT_NE(rebuild().find(block(" All databases are connected")), std::string::npos);
}

TEST_F(RebuildTest, ATypeCorrectedFromTheIdentityRecord) {
  addDatabase(240003, "Was Forum", 3, 1);
  // List and identity record disagree here, and the files, with 25 among them, fit the identity's
  // type 3. Type and name are then taken from the identity record while the id stays, so
  // references to the database keep working.
  makeDirectory(3, {3, 4, 5, 6, 7, 25}, 3, "comp.news");
  rebuild();
  ForumsRecord r;
  ASSERT_TRUE(listed("comp.news", &r));
  EXPECT_EQ(r.TYPE, 3);
  EXPECT_EQ(r.ID, 240003u);
}

TEST_F(RebuildTest, NextIdNeverLowersTheCounter) {
  addDatabase(240001, "Forum One", 1, 1);
  makeDirectory(1, kForum, 1, "Forum One");
  setCounter(900000);
  const std::string report = rebuild(RebuildWorker::NextIdRequest);
  // This request writes the heading but no file tests and no closing result.
  EXPECT_EQ(report,
            block(kDash) + block(" Databases recorded in the IDX002.TPS file") + block(kDash));
  // The highest id is 240001, so 240002 would be enough; the counter already stands higher and
  // keeps its value.
  EXPECT_EQ(counter(), 900000u);
  setCounter(100);
  rebuild(RebuildWorker::NextIdRequest);
  // From 100 the counter is raised to the highest id plus one, 240001 + 1.
  EXPECT_EQ(counter(), 240002u);
}

TEST_F(RebuildTest, AListedDatabaseWithoutItsDirectoryGoesWhenTheUserSaysOk) {
  addDatabase(240001, "Gone", 1, 1);
  addDatabase(240002, "Here", 2, 1);
  // Only F2 is made, so the record of "Gone" points to a directory F1 that does not exist.
  makeDirectory(2, kForum, 1, "Here");
  rebuild();
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_NE(dir.boxes().shown[0].text.find("for database Gone does not exist! If you press OK"),
            std::string::npos);
  EXPECT_FALSE(listed("Gone"));
  EXPECT_TRUE(listed("Here"));
}

}  // namespace
}  // namespace vm::test
