// A process killed in the middle of a long transaction leaves every file at
// its last committed state, and every file opens normally afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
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

}  // namespace
}  // namespace vm
