// The capture, Golden Compass and NavCIS Save readers with the run's own
// person split, and whole runs over the real captures: every message
// stored once, nothing of a capture's preamble, nothing twice on a second
// run.
#include "lib/import/find_cis_address.h"
#include "lib/readers/capture_reader.h"
#include "lib/readers/golden_compass_reader.h"
#include "lib/readers/navcis_save_reader.h"
#include "tests/import/import_fixture.h"
#include "tests/readers/capture_services.h"

namespace vm::test {
namespace {

// The test services with the import run's split in place of the stand-in.
class RunSplitServices : public CaptureServices {
 public:
  using CaptureServices::CaptureServices;
  // The vm:: qualifier is needed: inside this class the bare name finds this member function, not
  // the run's own split. The two also order their arguments differently, each size after its
  // string here and before it there, so the call crosses them over.
  void FindCISAdress(int mode, std::string& address, std::size_t addressSize, std::string& name,
                     std::size_t nameSize, const std::string& text) override {
    vm::FindCISAdress(mode, addressSize, address, nameSize, name, text);
  }
};

// An aggregate, so an expectation can write both halves of a person as Party{"name", "address"}.
// The extra parentheses around it in the macros are required, because the preprocessor would
// otherwise split the arguments at the comma inside the braces.
struct Party {
  std::string name, address;
};
Party sender(const StagedMessage& m) { return {text(m.rec.S_NAME), text(m.rec.S_CISADRESS)}; }
Party receiver(const StagedMessage& m) { return {text(m.rec.R_NAME), text(m.rec.R_CISADRESS)}; }
bool operator==(const Party& a, const Party& b) {
  return a.name == b.name && a.address == b.address;
}
// GoogleTest finds this operator through the type's namespace and uses it to print both halves
// when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Party& p) {
  return o << '"' << p.name << "\"/\"" << p.address << '"';
}

TEST(CapturePersons, TheRunsSplitGivesNamesAndAddressesAsTheCapturesWriteThem) {
  RunSplitServices s(readerData("SWITCH.USE"), "OzCIS");
  CaptureReader r;
  stepAll(s, r, 10);
  // ASSERT rather than EXPECT, because the lines below index as far as staged[7] and would read
  // past the end if fewer messages were staged.
  ASSERT_EQ(s.staged.size(), 9u);
  EXPECT_EQ(sender(s.staged[0]), (Party{"David Spoelstra", "76256,3161"}));
  // Either half of a person may be missing. A receiver such as ALL has a name and an empty
  // address; the receiver of staged[6] below has an address and an empty name.
  EXPECT_EQ(receiver(s.staged[0]), (Party{"ALL", ""}));
  EXPECT_EQ(sender(s.staged[1]), (Party{"Alan Rowberg", "76703,4421"}));
  EXPECT_EQ(receiver(s.staged[1]), (Party{"David Spoelstra", "76256,3161"}));
  EXPECT_EQ(sender(s.staged[6]), (Party{"Gary King", "74156,275"}));
  EXPECT_EQ(receiver(s.staged[6]), (Party{"", "76703,4062"}));
  EXPECT_EQ(sender(s.staged[7]), (Party{"TRACY ALLEN", "76670,326"}));

  RunSplitServices mail(readerData("KOOSH.TXT"), "OzCIS");
  CaptureReader m;
  stepAll(mail, m, 10);
  ASSERT_EQ(mail.staged.size(), 1u);
  // The last "," or "." before the digits counts: the comma, not the dot
  // of "L.".
  EXPECT_EQ(sender(mail.staged[0]), (Party{"JON L. OLSON", "75046,2325"}));

  RunSplitServices nav(readerData("navsave-forum.sav"), "NavCIS Save format");
  NavSaveReader n;
  stepAll(nav, n, 10);
  ASSERT_EQ(nav.staged.size(), 2u);
  EXPECT_EQ(sender(nav.staged[0]), (Party{"Jo Smith", "70123,456"}));
  EXPECT_EQ(receiver(nav.staged[0]), (Party{"All", ""}));

  RunSplitServices gc(readerData("LUV100.THD"), "GoldenCompass");
  GoldenCompassReader g;
  stepAll(gc, g, 10);
  ASSERT_EQ(gc.staged.size(), 4u);
  EXPECT_EQ(sender(gc.staged[0]), (Party{"MEL ZWILLENBERG", "75746,3705"}));
  EXPECT_EQ(receiver(gc.staged[0]), (Party{"Tony Anderson", "76703,4062"}));
}

// Gives a run one forum database and one mailbox to store into, and reads the result back from the
// tables themselves, so the tests check what was written as well as the count the run returns.
class CaptureRun : public ImportFixture {
 protected:
  static constexpr uint32_t kForum = 230000, kForumDir = 5;
  static constexpr uint32_t kMailbox = 240000, kMailboxDir = 3;

  void SetUp() override {
    ImportFixture::SetUp();
    // The base fixture's INBOX goes, which leaves the sources directory to the files that source()
    // copies in.
    std::filesystem::remove(sources / "INBOX");
    addDatabase(kForum, "M100SIG", 1, kForumDir);
    addDatabase(kMailbox, "Kent", 2, kMailboxDir, "kent@example.com");
    uint8_t r = 0;
    std::string a, b;
    // Has to follow addDatabase, since it loads the own address of the mailbox just added. What it
    // hands back in r, a and b is not used.
    OwnAddress(OwnLoad, kMailbox, r, a, b);
  }

  // One source file of tests/data/readers for a run of the type.
  void source(const std::string& file, const std::string& type, bool mail) {
    // overwrite_existing matters when one test calls source() twice with the same file, as the
    // GoldenCompass and TAPCIS test does; without it the second copy would throw.
    std::filesystem::copy_file(dataFile("readers/" + file), sources / file,
                               std::filesystem::copy_options::overwrite_existing);
    ImportRun.ImpTypeName = type;
    ImportRun.ImpFileList = file;
    ImportRun.ImpPath = sources.string();
    // The flag switches four settings together. For mail the forum side is off, the mail side is
    // on, and kind 2 with "Kent" matches the mailbox added in SetUp; otherwise kind 1 with
    // "M100SIG" matches the forum database.
    ImportRun.ImpForumWanted = mail ? 0 : 1;
    ImportRun.ImpMailWanted = mail ? 1 : 0;
    ImportRun.ImpTargetKind = mail ? 2 : 1;
    ImportRun.ImpTargetName = mail ? "Kent" : "M100SIG";
  }

  struct Stored {
    uint32_t number, ref;
    int32_t date;
  };
  // Walks the whole message table from set() until next() returns something other than 0, and
  // closes the same table number it opened. The records are copied out, so the result stays valid
  // after the close.
  static std::vector<Stored> forumMessages(uint32_t dir) {
    std::vector<Stored> out;
    openDatabase(dir, {3});
    MsgNmbr().set();
    while (MsgNmbr().next() == 0)
      out.push_back({MsgNmbr().rec().MSGNUMBER, MsgNmbr().rec().REFNUMBER, MsgNmbr().rec().DATE});
    OP_CLOSE(CloseCounted, {3});
    // Sorted by message number, so the tests can compare with fixed lists whatever order the table
    // delivers.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.number < b.number; });
    return out;
  }
  // Looks one text up by its key: the record is cleared, the number set, then get() called. A
  // failed lookup yields "(none)", which tells a missing text apart from an empty one when an
  // expectation fails.
  static std::string storedText(uint32_t dir, uint32_t number) {
    openDatabase(dir, {4});
    MsgText().clear();
    MsgText().rec().MSGNUMBER = number;
    std::string t = MsgText().get(TXT::IdKey) == 0 ? MsgText().memo(TXT::MSGTEXT) : "(none)";
    OP_CLOSE(CloseCounted, {4});
    return t;
  }
};

TEST_F(CaptureRun, ForumCaptureIsStoredOnceWithItsThreads) {
  source("SWITCH.USE", "OzCIS", false);
  EXPECT_EQ(runStandardImport(), 9);
  std::vector<Stored> m = forumMessages(kForumDir);
  std::vector<uint32_t> nums, refs;
  for (const Stored& s : m) {
    nums.push_back(s.number);
    refs.push_back(s.ref);
  }
  EXPECT_EQ(nums,
            (std::vector<uint32_t>{36372, 36373, 36376, 36915, 36916, 36925, 36979, 37016, 37027}));
  // Read position by position against the numbers above. A 0 starts a thread, so there are three:
  // 36372 with replies 36373, 36376 and 37027; 36915 with 36916; and 36925 with 36979 and 37016.
  EXPECT_EQ(refs, (std::vector<uint32_t>{0, 36372, 36372, 0, 36915, 0, 36925, 36925, 36372}));
  EXPECT_EQ(m[0].date, dayNumber(1991, 7, 20));
  std::string t = storedText(kForumDir, 36372);
  EXPECT_TRUE(t.starts_with("I've started on a new programming project.")) << t;
  EXPECT_EQ(t.find("Copyright"), std::string::npos);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("M100SIG", db));
  EXPECT_EQ(db.MSGCOUNT, 9u);
  // One section, and the sender of 36372 with his name and address.
  openDatabase(kForumDir, {3, 5, 6});
  ASSERT_EQ(Sections().records(), 1);
  Sections().set();
  ASSERT_EQ(Sections().next(), 0);
  EXPECT_EQ(Sections().rec().SECTIONNUMBER, 8);
  EXPECT_EQ(fieldText(Sections().rec().DESCRIPTION), "Tech/Programming");
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = 36372;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), 0);
  Person().clear();
  // FROMID of the message header is the key into the person table, so the header lookup above has
  // to succeed first. That is why both lookups are ASSERTs.
  Person().rec().PERSONID = MsgNmbr().rec().FROMID;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(fieldText(Person().rec().ADDRESS), "76256,3161");
  // The name is stored in capitals although the capture writes "David Spoelstra". Searching for
  // the surname leaves the rest of the string's layout open.
  EXPECT_NE(fieldText(Person().rec().PERSONSTRING).find("SPOELSTRA"), std::string::npos)
      << fieldText(Person().rec().PERSONSTRING);
  OP_CLOSE(CloseCounted, {3, 5, 6});

  // The second run finds them all in the save file.
  EXPECT_EQ(runStandardImport(), 0);
  EXPECT_EQ(forumMessages(kForumDir).size(), 9u);
}

TEST_F(CaptureRun, GoldenCompassAndTapcisFilesOfOneForumMeetInOneDatabase) {
  source("LUV100.THD", "GoldenCompass", false);
  EXPECT_EQ(runStandardImport(), 4);
  // The same file again under another type name. Nothing new may be stored, so both types must
  // arrive at the same messages for the same forum.
  source("LUV100.THD", "TAPCIS 6.x", false);
  EXPECT_EQ(runStandardImport(), 0);
  EXPECT_EQ(forumMessages(kForumDir).size(), 4u);
}

TEST_F(CaptureRun, MailCaptureGoesToTheMailboxOnce) {
  source("KOOSH.TXT", "OzCIS", true);
  EXPECT_EQ(runStandardImport(), 1);
  openDatabase(kMailboxDir, {13, 4});
  ASSERT_EQ(Mail().records(), 1);
  Mail().set();
  ASSERT_EQ(Mail().next(), 0);
  EXPECT_EQ(fieldText(Mail().rec().SUBJECT), "HI");
  EXPECT_EQ(Mail().rec().DATE, dayNumber(1987, 5, 25));
  EXPECT_EQ(Mail().rec().TIME, clockValue(21, 28, 0));
  OP_CLOSE(CloseCounted, {13, 4});

  EXPECT_EQ(runStandardImport(), 0);
  openDatabase(kMailboxDir, {13});
  EXPECT_EQ(Mail().records(), 1);
  OP_CLOSE(CloseCounted, {13});
}

TEST_F(CaptureRun, NavSaveForumFileMakesTheDatabaseItNames) {
  source("navsave-forum.sav", "NavCIS Save format", false);
  EXPECT_EQ(runStandardImport(), 2);
  ForumsRecord hw;
  // No fixture step adds HARDWARE, so it exists only if the run made it. Its directory number is
  // therefore taken from the record found here and not from a constant.
  ASSERT_TRUE(findDatabase("HARDWARE", hw));
  EXPECT_EQ(hw.MSGCOUNT, 1u);
  std::vector<Stored> m = forumMessages(hw.DIRNUMBER);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].number, 4711u);
  EXPECT_EQ(m[0].ref, 4700u);
  EXPECT_EQ(forumMessages(kForumDir).size(), 1u);  // the message without a forum line
  EXPECT_EQ(runStandardImport(), 0);
}

TEST_F(CaptureRun, AFileThatIsNoCaptureIsPassedOverWithItsWarning) {
  // Type and file disagree on purpose: a NavCIS Save file is offered under the type OzCIS.
  source("navsave-mail.sav", "OzCIS", false);
  EXPECT_EQ(runStandardImport(), 0);
}

}  // namespace
}  // namespace vm::test
