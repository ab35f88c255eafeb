// Mail through a whole run: direction, persons and their counts, texts,
// carbon copies, the mail topic, the database's count, duplicates.
#include "lib/files/persons.h"
#include "lib/import/own_address.h"
#include "platform/store/transaction.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

constexpr uint32_t kMailbox = 240000;
constexpr uint32_t kDir = 3;
constexpr uint32_t kOwner = 240001;

class MailStoring : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    addDatabase(kMailbox, "My Mail", 2, kDir, "Me@Example.com", kOwner);
    openDatabase(kDir, {5});
    Person().clear();
    Person().rec().PERSONID = kOwner;
    setField(Person().rec().PERSONSTRING, PersonString("Me Myself", "me@example.com"));
    setField(Person().rec().LASTNAME, "Myself");
    setField(Person().rec().ADDRESS, "me@example.com");
    ASSERT_EQ(Person().add(), 0);
    OP_CLOSE(CloseCounted, {5});
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = kMailbox;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    setField(Forums().rec().ALTADDRESS[0], "old@example.com");
    ASSERT_EQ(Forums().put(), 0);
    OP_CLOSE(CloseCounted, {2});
    ImportRun.ImpMailWanted = 1;
    ImportRun.ImpTargetKind = 2;
    ImportRun.ImpTargetName = "My Mail";
    uint8_t unused = 0;
    std::string a, b;
    OwnAddress(OwnLoad, kMailbox, unused, a, b);
    readers.stage = [](ReaderServices& s) {
      auto mail = [&](const char* from, const char* to, const char* toName, const char* subject,
                      int32_t time, const char* text) {
        Staged m;
        m.number = m.ref = s.takeNumber();
        m.database = s.options().ImpOwnName;
        m.heading = subject;
        m.fromAddress = from;
        m.fromName = "";
        m.toAddress = to;
        m.toName = toName;
        m.time = time;
        m.text = text;
        std::string sender = m.fromAddress, receiver = m.toAddress;
        m.mailType = s.OwnAddress(3, 0, sender, receiver);
        m.fromAddress = sender;
        m.toAddress = receiver;
        return m;
      };
      Staged in1 =
          mail("friend@example.com", "me@example.com", "Me Myself", "Hello", 360001, "Hi there");
      stage(s, in1, 2);
      auto cc = [&](const char* name, const char* address) {
        auto& c = CCRTemp();
        c.clear();
        c.rec().MAILID = in1.number;
        setField(c.rec().R_NAME, name);
        setField(c.rec().R_CISADRESS, address);
        setField(c.rec().RECIPTYPE, "CC");
        ASSERT_TRUE(UppDat(c, OpAppend, ReportMode));
      };
      cc("Me", "OLD@example.com");
      cc("Other", "other@example.com");
      // The same mail a few seconds later within the minute: a duplicate.
      stage(s,
            mail("friend@example.com", "me@example.com", "Me Myself", "HELLO", 360501, "Hi there"),
            2);
      stage(s, mail("old@example.com", "friend@example.com", "", "Answer", 370001, "Reply"), 2);
    };
  }
};

TEST_F(MailStoring, StoresMailWithPersonsCountsAndCarbonCopies) {
  uint32_t first = controlCounter();
  run();
  EXPECT_EQ(figures.imported, 2);
  EXPECT_EQ(figures.skipped, 1);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("My Mail", db));
  EXPECT_EQ(db.MSGCOUNT, 2u);
  openDatabase(kDir, {13, 4, 5, 17});
  EXPECT_EQ(Mail().records(), 2);
  EXPECT_EQ(MsgText().records(), 2);
  Mail().clear();
  Mail().rec().MAILID = first;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  EXPECT_EQ(Mail().rec().CCR, 1);
  EXPECT_EQ(Mail().rec().TIME, 360001);
  MailRecord received = Mail().rec();
  Person().clear();
  Person().rec().PERSONID = received.FROMID;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(fieldText(Person().rec().LASTNAME), "Unknown");  // "Name Unknown"
  EXPECT_EQ(Person().rec().FROMCOUNT, 1u);
  EXPECT_EQ(Person().rec().TOCOUNT, 1u);
  EXPECT_EQ(received.PAIRID, received.FROMID);
  EXPECT_EQ(received.TOID, kOwner);
  // The sent mail's sender is the mailbox's main address.
  Mail().clear();
  Mail().rec().MAILID = first + 2;
  ASSERT_EQ(Mail().get(MAI::IdKey), 0);
  EXPECT_EQ(Mail().rec().FROMID, received.TOID);
  EXPECT_EQ(Mail().rec().PAIRID, received.FROMID);
  ASSERT_EQ(CCR().records(), 1);  // the own address is left out
  CCR().set();
  ASSERT_EQ(CCR().next(), 0);
  EXPECT_EQ(fieldText(CCR().rec().R_CISADRESS), "other@example.com");
  MsgText().clear();
  MsgText().rec().MSGNUMBER = first + 2;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "Reply");
  OP_CLOSE(CloseCounted, {13, 4, 5, 17});
}

TEST_F(MailStoring, TheSameMailAgainIsSkippedAndTheTopicLinkedOnce) {
  ImportRun.ImpMailTopic = 777;
  run();
  ImportRun.ImpPath = sources.string();
  run();
  EXPECT_EQ(figures.imported, 0);
  EXPECT_EQ(figures.skipped, 3);
  openDatabase(kDir, {13, 4, 9});
  EXPECT_EQ(Mail().records(), 2);
  EXPECT_EQ(MsgText().records(), 2);
  EXPECT_EQ(SIndex().records(), 2);
  OP_CLOSE(CloseCounted, {13, 4, 9});
}

TEST_F(MailStoring, LowDiskSpaceWarnsAndCancelStopsTheRun) {
  setDiskFreeSource([](const std::string&, int64_t& f, int64_t& t) {
    f = 4000000;
    t = 100000000;
    return true;
  });
  readers.stage = [](ReaderServices& s) {
    stageMails(
        s, s.options().ImpOwnName, 200, [](int) { return std::string("friend@example.com"); },
        [](int i) { return "Mail " + std::to_string(i); });
  };
  dir.boxes().answers = {BtnCancel};
  run();
  EXPECT_GT(figures.imported, 0);
  EXPECT_LT(figures.imported, 200);
  bool warned = false;
  for (const auto& b : dir.boxes().shown)
    if (b.title == "Warning" &&
        b.text == "You have only 4,000,000 bytes free on disk " + std::string(Mem.FileDir) + " " +
                      "This may be too little to allow import. Running out of diskspace may "
                      "corrupt the currently accessed data file(s).Press OK if you want to "
                      "continue and Cancel if you want to abort the import!")
      warned = true;
  EXPECT_TRUE(warned);
  openDatabase(kDir, {13, 4});
  EXPECT_EQ(Mail().records(), MsgText().records());  // what was stored stays whole
  OP_CLOSE(CloseCounted, {13, 4});
}

// The question is asked once per run: after an OK the run stores to the end.
TEST_F(MailStoring, LowDiskSpaceIsAskedOncePerRun) {
  setDiskFreeSource([](const std::string&, int64_t& f, int64_t& t) {
    f = 4000000;
    t = 100000000;
    return true;
  });
  readers.stage = [](ReaderServices& s) {
    stageMails(
        s, s.options().ImpOwnName, 300, [](int) { return std::string("friend@example.com"); },
        [](int i) { return "Mail " + std::to_string(i); });
  };
  dir.boxes().answers = {BtnOk};
  run();
  EXPECT_EQ(lastStatus, "The import process has finished!");
  EXPECT_EQ(figures.imported, 300);
  int asked = 0;
  for (const auto& b : dir.boxes().shown)
    asked += b.text.find("This may be too little to allow import.") != std::string::npos;
  EXPECT_EQ(asked, 1);
}

// The temporary drive is asked at the first reader step, and a low one
// warns with its own text; Cancel ends the run before anything is stored.
// Steps that follow each other at once ask it once per hundredth of a
// second, not once each.
// Free space as `tempFree` bytes on the temporary drive and plenty
// elsewhere; `asked` counts the questions about the temporary drive.
void tempDriveWith(int64_t tempFree, int& asked) {
  asked = 0;
  setDiskFreeSource([&asked, tempFree, temp = std::string(Mem.TempDir)](const std::string& path,
                                                                        int64_t& f, int64_t& t) {
    asked += path == temp;
    f = path == temp ? tempFree : 5000000000;
    t = 10000000000;
    return true;
  });
}

TEST_F(MailStoring, LowTemporaryDriveWarnsAtTheFirstStepAndCancelStoresNothing) {
  int asked = 0;
  tempDriveWith(4000000, asked);
  readers.scanSteps = 3;
  dir.boxes().answers = {BtnCancel};
  run();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(figures.imported, 0);
  int warned = 0;
  for (const auto& b : dir.boxes().shown)
    warned +=
        b.text.find("This may be too little for the temporary importfile.") != std::string::npos;
  EXPECT_EQ(warned, 1);
}

TEST_F(MailStoring, TemporaryDriveIsNotAskedAtEveryReaderStep) {
  int asked = 0;
  tempDriveWith(5000000000, asked);
  readers.scanSteps = 500;
  run();
  EXPECT_EQ(figures.imported, 2);
  EXPECT_GE(asked, 1);
  EXPECT_LT(asked, 250);
}

// A person changed by another writer between two of the run's commits:
// the mails stored after the change carry the person as the file has it
// then, not as the run met it before.
TEST_F(MailStoring, APersonChangedBetweenCommitsIsReadAgain) {
  readers.stage = [](ReaderServices& s) {
    stageMails(
        s, "My Mail", 1200, [](int) { return std::string("pal@example.com"); },
        [](int i) { return "text " + std::to_string(i); }, "Pal Oldname");
  };
  ImportWorker w(readers.factory());
  w.start();
  w.opened();
  // On to the end of the first transaction that stored mail.
  int guard = 0;
  while (w.step() && ++guard < 100000)
    if (w.state() == ImportWorker::Store && w.figures().imported > 0 &&
        store::Transaction::current() == nullptr)
      break;
  ASSERT_EQ(w.state(), ImportWorker::Store);
  const int32_t before = w.figures().imported;
  ASSERT_GT(before, 400);
  ASSERT_LT(before, 1200);
  Person().clear();
  setField(Person().rec().PERSONSTRING, PersonString("Pal Oldname", "pal@example.com"));
  ASSERT_EQ(Person().get(PER::StringKey), 0);
  const uint32_t pal = Person().rec().PERSONID;
  setField(Person().rec().LASTNAME, "Newname");
  ASSERT_EQ(Person().put(), 0);
  while (w.step() && ++guard < 100000) {
  }
  EXPECT_EQ(w.figures().imported, 1200);
  w.closeDown();
  openDatabase(kDir, {13});
  int oldNames = 0, newNames = 0;
  Mail().set(MAI::IdKey);
  while (Mail().next() == 0) {
    EXPECT_EQ(Mail().rec().FROMID, pal);
    const std::string name = fieldText(Mail().rec().FROMALPHA);
    if (name == "Oldname") ++oldNames;
    if (name == "Newname") ++newNames;
  }
  EXPECT_EQ(oldNames, before);
  EXPECT_EQ(newNames, 1200 - before);
  OP_CLOSE(CloseCounted, {13});
}

}  // namespace
}  // namespace vm::test
