// Two import runs on one program directory at once (two processes): the
// staging files are the first run's; the second is told another import is
// running, stages and stores nothing and leaves the first one's files
// alone, and the first finishes untouched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lib/import/own_address.h"
#include "lib/import/staging_lock.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

constexpr int kMails = 120;
constexpr uint32_t kDir = 3;

class TwoRuns : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    ImportRun.ImpMailWanted = 1;
    addDatabase(240000, "Box", 2, kDir, "me@example.com");
  }

  // Stages `count` mails; `pause` runs after the first one.
  void stageMails(int count, std::function<void()> pause) {
    readers.stage = [count, pause](ReaderServices& s) {
      for (int i = 0; i < count; ++i) {
        Staged m;
        m.number = m.ref = s.takeNumber();
        m.database = "Box";
        m.heading = "Mail " + std::to_string(i);
        m.fromAddress = "friend@example.com";
        m.toAddress = "me@example.com";
        m.mailType = 1;
        m.text = m.heading;
        stage(s, m, 2);
        if (i == 0 && pause) pause();
      }
    };
  }

  static int32_t mailsStored() {
    openDatabase(kDir, {13, 4});
    int32_t n = static_cast<int32_t>(Mail().records());
    EXPECT_EQ(MsgText().records(), n);
    OP_CLOSE(CloseCounted, {13, 4});
    return n;
  }
};

TEST_F(TwoRuns, TheSecondIsRefusedAndTheFirstFinishesUntouched) {
  uint8_t r = 0;
  std::string a, b;
  OwnAddress(OwnLoad, 240000, r, a, b);
  closeAllFiles();
  int staged[2], go[2], result[2];
  ASSERT_EQ(pipe(staged), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(result), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // The first run says when it has staged a mail, then waits for the word.
    stageMails(kMails, [&] {
      char c = 1;
      if (write(staged[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
    });
    run();
    int32_t imported = figures.imported;
    bool finished = lastStatus == "The import process has finished!";
    int otherBoxes = 0;  // anything but the completion time
    for (const auto& box : dir.boxes().shown) otherBoxes += box.title != " Import Processing ";
    bool sent = write(result[1], &imported, sizeof imported) == sizeof imported;
    _exit(sent && finished && otherBoxes == 0 ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(staged[0], &c, 1), 1);
  const auto newHR = std::filesystem::path(Mem.TempDir) / "IDX010.TPS";
  ASSERT_TRUE(std::filesystem::exists(newHR));

  // The second run, while the first converts; the database list is open
  // for another window meanwhile and stays open.
  stageMails(7, nullptr);
  OP_CLOSE(OpenShared, {2});
  run();
  EXPECT_TRUE(Forums().isOpen());
  OP_CLOSE(CloseCounted, {2});
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown[0].text,
            "Another import is running!\r\nImport will not proceed!\r\n");
  EXPECT_EQ(dir.boxes().shown[0].title, "Warning!");
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(figures.converted, 0);
  EXPECT_EQ(figures.imported, 0);
  bool toldWizard = false;
  for (const auto& p : posted) toldWizard |= p.target == "ImportMeny" && p.event == 1313;
  EXPECT_TRUE(toldWizard);
  EXPECT_TRUE(std::filesystem::exists(newHR));  // the first run's staging file stays
  EXPECT_EQ(mailsStored(), 0);

  ASSERT_EQ(write(go[1], "g", 1), 1);
  int32_t imported = -1;
  ASSERT_EQ(read(result[0], &imported, sizeof imported), static_cast<ssize_t>(sizeof imported));
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(imported, kMails);
  EXPECT_EQ(mailsStored(), kMails);
  EXPECT_FALSE(std::filesystem::exists(newHR));  // removed by the run that owned it
  for (int fd : {staged[0], staged[1], go[0], go[1], result[0], result[1]}) close(fd);
}

// A run killed while it holds the staging files does not block the next:
// the system drops the lock with the process.
TEST_F(TwoRuns, AKilledRunsLockIsGoneWithIt) {
  closeAllFiles();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    StagingLock lock;
    if (lock.take(Mem.TempDir) != StagingLock::Taken) _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  StagingLock lock;
  EXPECT_EQ(lock.take(Mem.TempDir), StagingLock::Taken);
  StagingLock second;  // in one process too, a second holder is refused
  EXPECT_EQ(second.take(Mem.TempDir), StagingLock::Busy);
  lock.release();
  EXPECT_EQ(second.take(Mem.TempDir), StagingLock::Taken);
}

}  // namespace
}  // namespace vm::test
