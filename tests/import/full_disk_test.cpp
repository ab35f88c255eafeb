// A disk that fills up while a run stores: the run stops with the
// transaction's error, the commit that failed is rolled back, and the count
// the run reports is what a reopen finds. The full disk is a file-size limit
// (RLIMIT_FSIZE) set in a forked child once storing begins: every write
// past it fails as a write to a full disk does. FullDiskBudget does the
// same with the store's byte budget at every stage of the run.
#include "tests/support/full_disk.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "lib/import/own_address.h"
#include "tests/import/import_fixture.h"
#include "tests/support/kill_sweep.h"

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

namespace vm::test {
namespace {

constexpr int kHeld = 200;   // mails the database holds before the run
constexpr int kAdded = 600;  // mails the run imports

// An import into a database that holds mail already, the disk made full
// by the store's byte budget at points spread over the run.
class FullDiskBudget : public ImportFixture {
 protected:
  // The run's settings, as the wizard leaves them; `first` numbers the
  // staged mails' texts.
  void prepareRun(int first, int count) {
    defaultRunSettings();
    ImportRun.ImpMailWanted = 1;
    uint8_t r = 0;
    std::string a, b;
    OwnAddress(OwnLoad, 240000, r, a, b);
    readers.stage = [first, count](ReaderServices& s) {
      stageMails(
          s, "Box", count,
          [first](int i) { return "sender" + std::to_string((first + i) % 11) + "@example.com"; },
          [first](int i) {
            return std::string(300, 'a' + (first + i) % 26) + std::to_string(first + i);
          },
          "Sender Person", true);
    };
  }

  // Text of every stored mail, by id; every header has its text.
  static std::map<uint32_t, std::string> storedMail() {
    openDatabase(kDir, {13, 4});
    std::map<uint32_t, std::string> out;
    EXPECT_EQ(MsgText().records(), Mail().records());
    Mail().set();
    while (Mail().next() == 0) {
      MsgText().clear();
      MsgText().rec().MSGNUMBER = Mail().rec().MAILID;
      EXPECT_EQ(MsgText().get(TXT::IdKey), 0) << Mail().rec().MAILID;
      out[Mail().rec().MAILID] = MsgText().memo(TXT::MSGTEXT);
    }
    OP_CLOSE(CloseCounted, {13, 4});
    return out;
  }

  // The database's clean-up marker: the counts are made again before
  // anything reads them.
  static bool countsPending() {
    return std::filesystem::exists(std::filesystem::path(Mem.FileDir) /
                                   ("F" + std::to_string(kDir)) / "UPKEEP.FLG");
  }

  // Every mail names persons that exist, and each person's counts equal
  // the mail that names it (by brute force), unless the marker says that
  // they are to be counted again.
  static void checkPersons(const std::string& where) {
    SCOPED_TRACE(where);
    const bool pending = countsPending();
    openDatabase(kDir, {13, 5});
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> counted, stored;
    Person().set();
    while (Person().next() == 0)
      stored[Person().rec().PERSONID] = {Person().rec().FROMCOUNT, Person().rec().TOCOUNT};
    Mail().set();
    while (Mail().next() == 0) {
      EXPECT_TRUE(stored.count(Mail().rec().FROMID)) << "sender of " << Mail().rec().MAILID;
      EXPECT_TRUE(stored.count(Mail().rec().TOID)) << "receiver of " << Mail().rec().MAILID;
      counted[Mail().rec().FROMID].first++;
      counted[Mail().rec().TOID].second++;
    }
    if (!pending) {
      for (const auto& [id, c] : stored) EXPECT_EQ(c, counted[id]) << "counts of person " << id;
    }
    OP_CLOSE(CloseCounted, {13, 5});
  }
};

// The disk fills at points spread over the whole run (staging, storing,
// counts, keys), from an empty disk up to the first budget the run fits
// in: the run ends with the driver's words in its box and never halts; the
// mail held before is kept with its texts, every header has its text, and
// the counts agree or the database's clean-up marker says that they are
// to be made again; the run with room completes with every mail once.
TEST_F(FullDiskBudget, AFullDiskStopsTheRunWithTheDriversWordsAndTheRunWithRoomCompletes) {
  addDatabase(240000, "Box", 2, kDir, "me@example.com");
  prepareRun(0, kHeld);
  run();
  ASSERT_EQ(lastStatus, "The import process has finished!");
  closeAllFiles();
  const auto held = storedMail();
  ASSERT_EQ(held.size(), static_cast<size_t>(kHeld));
  checkPersons("held");
  namespace fs = std::filesystem;
  const fs::path saved = dir.path().string() + ".saved";
  fs::copy(dir.path(), saved, fs::copy_options::recursive);
  int stopped = 0, storedThenStopped = 0;
  bool fitted = false;
  for (int64_t budget = 0; !fitted; budget += 131072) {
    ASSERT_LT(budget, 32 << 20) << "the run never fitted";
    SCOPED_TRACE("budget " + std::to_string(budget));
    closeAllFiles();
    putBack(dir.path(), saved);
    prepareRun(kHeld, kAdded);
    dir.boxes().shown.clear();
    lastResult = 0;
    store::fault::Counts c;
    {
      DiskBudget disk;
      disk.arm(budget);
      try {
        run();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "halted: " << e.what();
      }
      c = disk.end();
    }
    if (c.failedWrites > 0) {
      ++stopped;
      EXPECT_NE(lastResult, 1);
      expectFullDiskReported(dir.boxes());
    } else {
      EXPECT_EQ(lastResult, 1);
      EXPECT_EQ(lastStatus, "The import process has finished!");
      fitted = true;
    }
    auto left = storedMail();
    storedThenStopped += c.failedWrites > 0 && left.size() > held.size();
    for (const auto& [id, text] : held) EXPECT_EQ(left[id], text) << id;
    checkPersons("full");
    // The run again with room.
    prepareRun(kHeld, kAdded);
    run();
    EXPECT_EQ(lastResult, 1) << lastStatus;
    left = storedMail();
    EXPECT_EQ(left.size(), held.size() + kAdded);
    for (const auto& [id, text] : held) EXPECT_EQ(left[id], text) << id;
    checkPersons("with room");
    EXPECT_TRUE(dir.halts().empty());
    if (HasFailure()) break;
  }
  EXPECT_GT(stopped, 2);
  // Stopped after some of the run's mail was stored: the counts marked.
  EXPECT_GT(storedThenStopped, 0);
}

}  // namespace
}  // namespace vm::test
