// A disk that fills up while a run stores: the run stops with the
// transaction's error, the commit that failed is rolled back, and the count
// the run reports is what a reopen finds. The full disk is a file-size limit
// (RLIMIT_FSIZE) set in a forked child once storing begins: every write
// past it fails as a write to a full disk does.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "lib/import/own_address.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

constexpr int kMails = 3000;
constexpr uint32_t kDir = 3;

// What the child saw, sent to the parent through a pipe.
struct ChildReport {
  int32_t imported = 0;
  int32_t converted = 0;
  int frameErrors = 0;  // "Transaction Frame Error!" boxes
  int rolledBack = 0;   // record errors that rolled the transaction back
  int boxes = 0;
  bool endedAtOnce = false;
  bool finished = false;  // "The import process has finished!"
};

// The largest file below a directory.
std::uintmax_t largestFile(const std::filesystem::path& root) {
  std::uintmax_t most = 0;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(root, ec))
    if (e.is_regular_file(ec)) most = std::max(most, e.file_size(ec));
  return most;
}

class FullDisk : public ImportFixture {
 protected:
  [[noreturn]] void childRun(int out, std::uintmax_t room) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    ImportRun.ImpMailWanted = 1;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
    readers.stage = [](ReaderServices& s) {
      stageMails(
          s, "Box", kMails,
          [](int i) { return "sender" + std::to_string(i % 11) + "@example.com"; },
          [](int i) { return std::string(700, 'a' + i % 26) + std::to_string(i); },
          "Sender Person");
    };
    ChildReport rep;
    {
      ImportWorker w(readers.factory());
      w.start();
      w.opened();
      bool limited = false;
      while (w.step()) {
        if (!limited && w.state() == ImportWorker::Store) {
          // The database may grow by `room` bytes past its largest file; the
          // staging files, larger already, are only read from now on.
          struct rlimit lim {};
          lim.rlim_cur = lim.rlim_max =
              largestFile(dir.path() / ("F" + std::to_string(kDir))) + room;
          setrlimit(RLIMIT_FSIZE, &lim);
          limited = true;
        }
      }
      rep.finished = w.status() == "The import process has finished!";
      for (const auto& p : w.posted()) rep.endedAtOnce |= p.event == 1313;
      rep.imported = w.figures().imported;
      rep.converted = w.figures().converted;
      w.closeDown();
    }
    for (const auto& box : dir.boxes().shown) {
      ++rep.boxes;
      if (box.text.rfind("Transaction Frame Error!", 0) == 0) ++rep.frameErrors;
      if (box.text.find("The last transaction is rolled back.") != std::string::npos)
        ++rep.rolledBack;
    }
    _exit(write(out, &rep, sizeof rep) == sizeof rep ? 0 : 4);
  }
};

TEST_F(FullDisk, StopsTheRunAndCountsOnlyWhatWasStored) {
  addDatabase(240000, "Box", 2, kDir, "me@example.com");
  closeAllFiles();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    childRun(fds[1], 400 * 1024);
  }
  close(fds[1]);
  ChildReport rep;
  ASSERT_EQ(read(fds[0], &rep, sizeof rep), static_cast<ssize_t>(sizeof rep));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(rep.converted, kMails);
  EXPECT_FALSE(rep.finished);
  EXPECT_TRUE(rep.endedAtOnce);
  EXPECT_EQ(rep.frameErrors + rep.rolledBack, 1) << rep.boxes << " boxes";
  EXPECT_GT(rep.imported, 0);  // the first commits fitted
  EXPECT_LT(rep.imported, kMails);

  openDatabase(kDir, {13, 4});
  EXPECT_EQ(Mail().records(), rep.imported);
  EXPECT_EQ(MsgText().records(), rep.imported);
  OP_CLOSE(CloseCounted, {13, 4});
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm::test
