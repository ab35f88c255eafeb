// A run killed while it stores (SIGKILL in a forked child, between two
// transactions' commits) leaves every file openable and no mail header
// without its text: what was committed stays whole, the rest is gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "lib/import/own_address.h"
#include "platform/store/fault_vfs.h"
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

// A run killed inside the commit of its first transaction, at every write,
// sync, truncate and deletion of it in turn: the transaction's headers,
// texts and persons are all stored or none is, and every file opens. (Outside its transactions the
// run writes nothing between the first header and the commit, so the calls counted from the first
// header on are the commit's.)
class KilledCommit : public KilledRun {
 protected:
  [[noreturn]] void childKilledAt(int64_t killAt) {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);  // SQLite keeps no super-journal without syncs
    store::fault::install(true);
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
    bool armed = false;
    while (w.step()) {
      if (w.state() != ImportWorker::Store) continue;
      if (!armed && w.figures().imported >= 1) {
        store::fault::arm({killAt, -1});
        armed = true;
      }
      if (w.figures().imported >= kStoredBeforeKill) _exit(0);  // the second is never committed
    }
    _exit(3);
  }
};

TEST_F(KilledCommit, AtEveryCallTheTransactionIsWholeOrAbsent) {
  addDatabase(240000, "Box", 2, 3, "me@example.com");
  closeAllFiles();
  // Each round starts from the same program directory.
  namespace fs = std::filesystem;
  const fs::path before = dir.path().string() + "-before";
  fs::copy(dir.path(), before, fs::copy_options::recursive);
  auto restore = [&] {
    closeAllFiles();
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    fs::copy(before, dir.path(), fs::copy_options::recursive);
  };
  std::set<int64_t> outcomes;
  for (int64_t killAt = 1;; ++killAt) {
    ASSERT_LT(killAt, 400) << "the commit never completed";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) childKilledAt(killAt);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == store::fault::kKilledStatus) << "child exit " << code;

    openDatabase(3, {13, 4, 5, 17, 9});
    const int64_t mails = Mail().records();
    EXPECT_EQ(MsgText().records(), mails) << "kill at call " << killAt;
    Mail().set();
    while (Mail().next() == 0) {
      MsgText().clear();
      MsgText().rec().MSGNUMBER = Mail().rec().MAILID;
      EXPECT_EQ(MsgText().get(TXT::IdKey), 0) << Mail().rec().MAILID << ", kill at call " << killAt;
    }
    const int64_t persons = Person().records();
    EXPECT_EQ(persons == 0, mails == 0) << "kill at call " << killAt;
    outcomes.insert(mails);
    OP_CLOSE(CloseCounted, {13, 4, 5, 17, 9});
    restore();
    if (code == 0 || HasFailure()) break;
  }
  fs::remove_all(before);
  EXPECT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(*outcomes.begin(), 0);
}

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
