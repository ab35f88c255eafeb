// The mailbox form's completions.
#include "lib/files/mailbox_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/persons.h"
#include "tests/databases/databases_fixture.h"

namespace vm {
namespace {

using test::DatabasesTest;
namespace fs = std::filesystem;

MailboxEntry ann() {
  MailboxEntry e;
  e.owner = "Ann Example";
  e.address = "ann@example.org";
  return e;
}

class MailboxForm : public DatabasesTest {
 protected:
  // The person of the id in the directory's Person file.
  bool readPerson(const std::string& dirName, uint32_t id, PersonRecord& out) {
    // The directory to read is chosen through the global Mem.Dirnamn. It is put back afterwards
    // because the insert test checks which directory insertMailbox itself left there.
    std::string previous = Mem.Dirnamn;
    Mem.Dirnamn = dirName;
    OP_CLOSE(OpenShared, {5});
    Person().clear();
    Person().rec().PERSONID = id;
    bool found = Person().get(PER::PersonKey) == 0;
    if (found) out = Person().rec();
    OP_CLOSE(CloseCounted, {5});
    Mem.Dirnamn = previous;
    return found;
  }
};

TEST(MailboxEntryCheck, BlankOwnerOrAddressAndLongOwnersAreRefused) {
  struct Case {
    const char* owner;
    const char* address;
    bool accepted;
  } cases[] = {{"Ann Example", "ann@example.org", true},
               {"", "ann@example.org", false},
               {"   ", "ann@example.org", false},
               {"Ann Example", "", false},
               {"Ann Example", "  ", false}};
  for (const auto& c : cases) {
    MailboxEntry e;
    e.owner = c.owner;
    e.address = c.address;
    EXPECT_EQ(mailboxEntryProblem(e).empty(), c.accepted) << c.owner << "/" << c.address;
  }
  MailboxEntry e = ann();
  // The limit lies between these two lengths: 40 characters pass, 41 are refused.
  e.owner = std::string(40, 'a');
  EXPECT_EQ(mailboxEntryProblem(e), "");
  e.owner = std::string(41, 'a');
  EXPECT_NE(mailboxEntryProblem(e), "");
}

TEST(MailboxAddresses, AddressesAfterAGapAreKept) {
  // The addresses in slots 0, 3 and 9 move up to 0, 1 and 2 in their old order; a slot holding
  // nothing but spaces counts as empty.
  std::array<std::string, 10> in{"one@x", "", "  ", "four@x", "", "", "", "", "", "ten@x"};
  auto out = compactAddresses(in);
  EXPECT_EQ(out[0], "one@x");
  EXPECT_EQ(out[1], "four@x");
  EXPECT_EQ(out[2], "ten@x");
  for (int i = 3; i < 10; ++i) EXPECT_EQ(out[i], "") << i;
}

TEST_F(MailboxForm, InsertMakesTheMailboxAndAdvancesTheNumber) {
  MailboxEntry e = ann();
  // Filled in at slot 2 but expected in slot 0 of both records below, so an insert closes the gaps
  // just as a change does.
  e.alternatives[2] = "ann@work.example.org";
  uint32_t next = 1;
  ASSERT_TRUE(insertMailbox(e, next));
  // The number is passed by reference: the insert uses 1 for the directory F1 and leaves 2 for the
  // next mailbox.
  EXPECT_EQ(next, 2u);
  EXPECT_TRUE(exists("F1"));
  auto rows = databaseRows(1, 2, DatabaseOrder::ByName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Ann Example");
  EXPECT_EQ(rows[0].dirNumber, 1u);
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(rows[0].id, r));
  EXPECT_EQ(fieldText(r.MAILADDRESS), "ann@example.org");
  EXPECT_EQ(fieldText(r.ALTADDRESS[0]), "ann@work.example.org");
  EXPECT_EQ(r.WORDLISTINDEXNEEDSUPDATE, 1);
  PersonRecord p;
  // The person id in the list record has to lead to a person inside the new directory, and the
  // identity record must carry the same id.
  ASSERT_TRUE(readPerson("F1", r.PERSONID, p));
  EXPECT_EQ(fieldText(p.PERSONSTRING), PersonString("Ann Example", "ann@example.org"));
  DbIdentRecord ident;
  ASSERT_TRUE(readIdentity("F1", ident));
  EXPECT_EQ(ident.TYPE, 2);
  EXPECT_EQ(static_cast<uint32_t>(ident.PERSONID), r.PERSONID);
  EXPECT_EQ(fieldText(ident.ALTADDRESS[0]), "ann@work.example.org");
  // The insert leaves the new directory as the current one; the two read helpers above restored
  // this value.
  EXPECT_EQ(Mem.Dirnamn, "F1");
  // The new database holds its owner's Person file and its identity file,
  // nothing else; the word index is built later (the flag above).
  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(dir.path() / "F1"))
    files.push_back(f.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"IDX005.TPS", "IDX022.DAT"}));

  MailboxEntry bob;
  bob.owner = "Bob Example";
  bob.address = "bob@example.org";
  ASSERT_TRUE(insertMailbox(bob, next));
  EXPECT_EQ(next, 3u);
  EXPECT_TRUE(exists("F2"));
}

TEST_F(MailboxForm, ALeftoverDirectoryIsNotAdopted) {
  fs::create_directories(dir.path() / "F1");
  std::ofstream(dir.path() / "F1" / "old.txt") << "old";
  uint32_t next = 1;
  // Number 1 is skipped because F1 already exists, even though no list record uses it. The mailbox
  // gets F2, and the next number becomes 3.
  ASSERT_TRUE(insertMailbox(ann(), next));
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName)[0].directory, "F2");
  EXPECT_EQ(next, 3u);
}

TEST_F(MailboxForm, ATakenNameLeavesNoDirectoryBehind) {
  uint32_t next = 1;
  ASSERT_TRUE(insertMailbox(ann(), next));
  // The duplicate would have taken number 2, so neither a directory F2 nor an advanced counter may
  // remain.
  EXPECT_FALSE(insertMailbox(ann(), next));
  EXPECT_TRUE(dir.boxes().sawText("A record with identical key already exists!"));
  EXPECT_FALSE(exists("F2"));
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName).size(), 1u);
}

TEST_F(MailboxForm, ARefusedEntryWritesNothing) {
  MailboxEntry e = ann();
  e.owner = std::string(41, 'x');
  uint32_t next = 1;
  EXPECT_FALSE(insertMailbox(e, next));
  EXPECT_FALSE(exists("F1"));
  EXPECT_EQ(next, 1u);
}

TEST_F(MailboxForm, ChangeCompactsTheAddressesInRecordAndIdentity) {
  uint32_t next = 1;
  ASSERT_TRUE(insertMailbox(ann(), next));
  uint32_t id = databaseRows(0, 0, DatabaseOrder::ByName)[0].id;
  // The five slots not given are empty strings. The addresses at 1 and 4 must end up at 0 and 1.
  std::array<std::string, 10> alt{"", "a@x", "", "", "b@x"};
  ASSERT_TRUE(changeMailboxAddresses(id, alt));
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(id, r));
  // Changing the addresses must leave the name alone.
  EXPECT_EQ(fieldText(r.DESCRIPTION), "Ann Example");
  EXPECT_EQ(fieldText(r.ALTADDRESS[0]), "a@x");
  EXPECT_EQ(fieldText(r.ALTADDRESS[1]), "b@x");
  DbIdentRecord ident;
  ASSERT_TRUE(readIdentity("F1", ident));
  EXPECT_EQ(fieldText(ident.ALTADDRESS[0]), "a@x");
  EXPECT_EQ(fieldText(ident.ALTADDRESS[1]), "b@x");
}

}  // namespace
}  // namespace vm

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/store/transaction.h"

namespace vm {
namespace {

// Another process writing the database list: it holds the list's write
// lock from its start until it is ended.
class ListLockedElsewhere {
 public:
  // Forks a child that opens the list, begins the transaction and reports 'L' for success or 'F'
  // for failure through the pipe. The parent's read blocks until that byte arrives, so the outcome
  // is known when the constructor returns.
  ListLockedElsewhere() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The child stays inside the block below until it is killed or exits; if it returned from
    // here, it would run the rest of the tests a second time.
    child_ = fork();
    if (child_ == 0) {
      close(fds[0]);
      OP_CLOSE(OpenShared, {2});
      store::Transaction t;
      char c = t.begin({&Forums()}, 5) == 0 ? 'L' : 'F';
      if (write(fds[1], &c, 1) != 1) _exit(2);
      // pause returns after a handled signal, hence the loop; it keeps the transaction open.
      for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of blocking, and locked stays false.
    close(fds[1]);
    char c = 0;
    locked = read(fds[0], &c, 1) == 1 && c == 'L';
    close(fds[0]);
  }
  ~ListLockedElsewhere() {
    // Without a child there is nothing to end, and passing -1 to kill would signal every process
    // this one may signal.
    if (child_ <= 0) return;
    // SIGKILL ends the child with no destructor run, so its transaction is not finished in an
    // orderly way. Waiting for it ensures the process is gone before the test tries the list
    // again.
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  bool locked = false;

 private:
  pid_t child_ = -1;
};

TEST_F(MailboxForm, ALockedDatabaseListLeavesNothingHalfMade) {
  uint32_t next = 1;
  ASSERT_TRUE(insertMailbox(ann(), next));  // the list exists
  MailboxEntry bob;
  bob.owner = "Bob Example";
  bob.address = "bob@example.org";
  {
    // Done before the fork, so that the child does not share open record files with this process
    // and opens the list for itself.
    closeAllFiles();
    ListLockedElsewhere lock;
    ASSERT_TRUE(lock.locked);
    // Messages from earlier steps are dropped, so one found below must come from the refused
    // insert.
    dir.boxes().clear();
    EXPECT_FALSE(insertMailbox(bob, next));
    EXPECT_FALSE(dir.boxes().shown.empty());  // a message says why
  }
  EXPECT_FALSE(exists("F2"));
  EXPECT_EQ(next, 2u);
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName).size(), 1u);
  // Once the list is free again the same entry goes in.
  ASSERT_TRUE(insertMailbox(bob, next));
  EXPECT_TRUE(exists("F2"));
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

TEST_F(MailboxForm, AVanishedDataDirectoryAddsNoRecord) {
  // This directory is never created, so the mailbox directory cannot be made inside it.
  Mem.FileDir = (dir.path() / "gone").string();
  uint32_t next = 1;
  EXPECT_FALSE(insertMailbox(ann(), next));
  EXPECT_TRUE(dir.boxes().sawText("could not be created"));
  EXPECT_EQ(next, 1u);
  // Back to the real directory, to check that its list received no record either.
  Mem.FileDir = dir.path().string();
  EXPECT_TRUE(databaseRows(0, 0, DatabaseOrder::ByName).empty());
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

TEST_F(MailboxForm, AChangeToAMailboxWhoseDirectoryVanishedWritesNothing) {
  uint32_t next = 1;
  ASSERT_TRUE(insertMailbox(ann(), next));
  uint32_t id = databaseRows(0, 0, DatabaseOrder::ByName)[0].id;
  fs::remove_all(dir.path() / "F1");
  std::array<std::string, 10> alt{"a@x"};
  // The identity record in F1 would have to change too. With the directory gone the change is
  // refused before the list is touched, so list and identity cannot drift apart, and F1 is not
  // made anew.
  EXPECT_FALSE(changeMailboxAddresses(id, alt));
  EXPECT_TRUE(dir.boxes().sawText("is missing"));
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(id, r));
  EXPECT_TRUE(fieldBlank(r.ALTADDRESS[0]));
  EXPECT_FALSE(exists("F1"));
}

}  // namespace
}  // namespace vm
