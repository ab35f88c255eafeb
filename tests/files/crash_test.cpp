// A process killed in the middle of a long transaction leaves every file at
// its last committed state, and every file opens normally afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;
using Crash = FilesTest;

const std::initializer_list<int> kFiles = {3, 4, 9, 13, 8};

// Adds one record to each of the files, numbered n.
bool addToEach(uint32_t n) {
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = n;
  MsgText().clear();
  MsgText().rec().MSGNUMBER = n;
  MsgText().memo(TXT::MSGTEXT) = std::string(2000, 'x');
  SIndex().clear();
  SIndex().rec().MSGNUMBER = n;
  Mail().clear();
  Mail().rec().MAILID = n;
  Control().clear();
  Control().rec().ID = static_cast<uint8_t>(n);
  return UppDat(MsgNmbr(), OpAdd, TransactionMode) && UppDat(MsgText(), OpAdd, TransactionMode) &&
         UppDat(SIndex(), OpAdd, TransactionMode) && UppDat(Mail(), OpAdd, TransactionMode) &&
         (n > 200 || UppDat(Control(), OpAdd, TransactionMode));
}

// In a child: a transaction that never ends; one byte on the pipe once it
// has written a good part.
[[noreturn]] void writeForever(int signalFd) {
  try {
    OP_CLOSE(OpenShared, kFiles);
    store::Transaction t;
    if (t.begin({&MsgNmbr(), &MsgText(), &SIndex(), &Mail(), &Control()}, 5) != 0) _exit(2);
    for (uint32_t n = 100;; ++n) {
      if (!addToEach(n)) _exit(3);
      if (n == 400) {
        char c = 1;
        if (write(signalFd, &c, 1) != 1) _exit(4);
      }
    }
  } catch (...) {
    _exit(5);  // never back into the test
  }
}

TEST_F(Crash, KilledTransactionLeavesTheCommittedState) {
  OP_CLOSE(OpenShared, kFiles);
  {
    store::Transaction t;
    ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText(), &SIndex(), &Mail(), &Control()}, 5), 0);
    for (uint32_t n = 1; n <= 10; ++n) ASSERT_TRUE(addToEach(n));
    ASSERT_EQ(t.commit(), 0);
  }
  OP_CLOSE(ForceClose, kFiles);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    writeForever(fds[1]);
  }
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1) << "the child stopped before the middle of its transaction";
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  close(fds[0]);

  OP_CLOSE(OpenShared, kFiles);
  for (int n : kFiles) {
    EXPECT_TRUE(fileByNumber(n)->isOpen()) << n;
    EXPECT_EQ(fileByNumber(n)->records(), 10) << n;
  }
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 10;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), std::string(2000, 'x'));
  // The files take new work.
  store::Transaction t;
  ASSERT_EQ(t.begin({&MsgNmbr(), &MsgText(), &SIndex(), &Mail(), &Control()}, 5), 0);
  EXPECT_TRUE(addToEach(11));
  EXPECT_EQ(t.commit(), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_TRUE(dir.halts().empty());
}

// In a child: a new database's list entry (CFG) and its owner (the
// database's directory) in one transaction, killed at the planned call of
// the commit.
[[noreturn]] void addDatabaseInChild(int64_t killAt) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);  // the program's own setting: syncs on
    store::fault::install(true);
    OP_CLOSE(OpenShared, {2, 5});
    store::Transaction t;
    if (t.begin({&Forums(), &Person()}, 5) != 0) _exit(2);
    for (uint32_t id = 70; id < 73; ++id) {
      Forums().clear();
      Forums().rec().ID = id;
      Forums().rec().DIRNUMBER = id;
      setField(Forums().rec().DESCRIPTION, "Forum " + std::to_string(id));
      Person().clear();
      Person().rec().PERSONID = id;
      setField(Person().rec().PERSONSTRING, "OWNER " + std::to_string(id));
      if (!UppDat(Forums(), OpAdd, TransactionMode) || !UppDat(Person(), OpAdd, TransactionMode))
        _exit(3);
    }
    store::fault::arm({killAt, -1});
    int rc = t.commit();
    store::fault::disarm();
    _exit(rc == 0 ? 0 : 4);
  } catch (...) {
    _exit(5);
  }
}

TEST_F(Crash, AKilledCommitOverTheDatabaseListAndADatabaseIsAllOrNothing) {
  bool sawBefore = false, sawAfter = false;
  for (int64_t killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 300) << "the commit never completed";
    pid_t child = fork();
    if (child == 0) addDatabaseInChild(killAt);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == store::fault::kKilledStatus) << code;
    OP_CLOSE(OpenShared, {2, 5});
    const int64_t listed = Forums().records(), owners = Person().records();
    EXPECT_EQ(listed, owners) << "kill at call " << killAt;
    EXPECT_TRUE(listed == 0 || listed == 3) << "kill at call " << killAt;
    (listed == 0 ? sawBefore : sawAfter) = true;
    OP_CLOSE(ForceClose, {2, 5});
    if (code == 0) break;
    std::filesystem::remove(fullFileName(2));
    std::filesystem::remove(fullFileName(5));
  }
  EXPECT_TRUE(sawBefore && sawAfter);
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm
