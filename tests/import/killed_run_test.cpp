// A run killed while it stores (SIGKILL in a forked child, between two
// transactions' commits) leaves every file openable and no mail header
// without its text: what was committed stays whole, the rest is gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "lib/import/own_address.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

constexpr int kMails = 600;
constexpr int kStoredBeforeKill = 450;  // past the first commit (after 400)

class KilledRun : public ImportFixture {
 protected:
  // The child: stages the mail, stores a few batches, then is killed.
  [[noreturn]] void childRun() {
    ImportRun.ImpMailWanted = 1;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
    readers.stage = [](ReaderServices& s) {
      stageMails(
          s, "Box", kMails, [](int i) { return "sender" + std::to_string(i % 7) + "@example.com"; },
          [](int i) { return std::string(200, 'x') + std::to_string(i); }, "Sender Person");
    };
    ImportWorker w(readers.factory());
    w.start();
    w.opened();
    while (w.step()) {
      if (w.state() == ImportWorker::Store && w.figures().imported >= kStoredBeforeKill)
        raise(SIGKILL);
    }
    _exit(3);  // the run ended before it could be killed
  }
};

TEST_F(KilledRun, LeavesEveryFileOpenableAndNoHeaderWithoutText) {
  addDatabase(240000, "Box", 2, 3, "me@example.com");
  closeAllFiles();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) childRun();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  OP_CLOSE(OpenShared, {2, 8, 18, 10, 19, 24});
  EXPECT_GE(Control().records(), 1);
  EXPECT_GT(NewHR().records(), 0);
  openDatabase(3, {13, 4, 5, 17, 9});
  int64_t mails = Mail().records();
  EXPECT_GT(mails, 0);
  EXPECT_LT(mails, kMails);
  EXPECT_EQ(MsgText().records(), mails);
  Mail().set();
  while (Mail().next() == 0) {
    MsgText().clear();
    MsgText().rec().MSGNUMBER = Mail().rec().MAILID;
    EXPECT_EQ(MsgText().get(TXT::IdKey), 0) << Mail().rec().MAILID;
  }
  EXPECT_TRUE(dir.halts().empty());
  OP_CLOSE(CloseCounted, {13, 4, 5, 17, 9});
  OP_CLOSE(CloseCounted, {2, 8, 18, 10, 19, 24});
}

}  // namespace
}  // namespace vm::test
