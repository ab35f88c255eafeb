// What readies the first word scan of a process: the threads a scan shares
// its words among, kept for the whole process and shared by callers, and
// the kept scan file mapped when the word list opens to be read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/wordindex/dat_reader.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/run_in_parts.h"
#include "lib/wordindex/word_finder.h"
#include "lib/wordindex/word_scan_file.h"
#include "tests/support/word_scans.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Runs one round and says how often each part ran.
std::vector<int> partRuns(size_t parts, size_t threads) {
  std::vector<std::atomic<int>> runs(parts);
  RunInParts(parts, threads, [&](size_t p) { ++runs[p]; });
  std::vector<int> out;
  for (auto& r : runs) out.push_back(r.load());
  return out;
}

// Round after round on the same helpers, with every count of threads and
// parts: each part runs once, and all have run when the call returns.
TEST(RunInParts, EveryPartRunsOnceRoundAfterRound) {
  for (int round = 0; round < 50; ++round)
    for (const size_t threads : {1, 2, 4, 8})
      for (const size_t parts : {1, 3, 16, 100})
        ASSERT_EQ(partRuns(parts, threads), std::vector<int>(parts, 1))
            << "round " << round << ", " << threads << " threads, " << parts << " parts";
}

// A part that throws does not keep the others from running; its exception
// comes back to the caller, and the helpers serve the next round.
TEST(RunInParts, APartsExceptionReachesTheCallerAfterTheOtherParts) {
  std::vector<std::atomic<int>> runs(40);
  EXPECT_THROW(RunInParts(40, 4,
                          [&](size_t p) {
                            ++runs[p];
                            if (p == 7) throw std::runtime_error("part 7");
                          }),
               std::runtime_error);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(partRuns(40, 4), std::vector<int>(40, 1));
}

// Callers on several threads at once share the helpers: each has every one
// of its own parts run once, none waits for ever.
TEST(RunInParts, CallersAtOnceEachHaveTheirOwnPartsRun) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < 100; ++round)
        if (partRuns(24, 4) != std::vector<int>(24, 1)) ++wrong;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A child made by fork() while the helpers serve runs (the kill sweeps
// make such children) has its own parts run, on helpers of its own.
TEST(RunInParts, AForkedChildRunsItsParts) {
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) partRuns(16, 4);
  });
  for (int child = 0; child < 20; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool good = true;
      for (int round = 0; round < 20; ++round)
        good = good && partRuns(24, 4) == std::vector<int>(24, 1);
      _exit(good ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << child;
  }
  stop = true;
  busy.join();
}

// Work in the background: the call returns at once, every part runs once
// in the end (one that throws keeps none of the others from running) and
// what the parts hold is let go then, and a run posted meanwhile is served
// by the helpers before it, not by its caller alone.
TEST(RunInParts, WorkInTheBackgroundGivesWayToALaterRun) {
  constexpr size_t kBackground = 300;
  auto runs = std::make_shared<std::vector<std::atomic<int>>>(kBackground);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto held = std::make_shared<int>(0);  // what the parts hold (a mapping, say)
  const std::weak_ptr<int> heldAfter = held;
  RunInBackground(kBackground, 3, [runs, release, held = std::move(held)](size_t p) {
    while (!*release && p < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (p > 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++(*runs)[p];
    if (p == 5) throw std::runtime_error("part 5");
  });
  // The first three parts hold the three helpers until released.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  *release = true;
  const auto caller = std::this_thread::get_id();
  std::atomic<int> byHelpers{0};
  std::vector<std::atomic<int>> mine(64);
  RunInParts(mine.size(), 4, [&](size_t p) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (std::this_thread::get_id() != caller) ++byHelpers;
    ++mine[p];
  });
  for (auto& r : mine) EXPECT_EQ(r.load(), 1);
  EXPECT_GT(byHelpers.load(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto allRan = [&] {
    return std::all_of(runs->begin(), runs->end(), [](const auto& r) { return r.load() == 1; });
  };
  while ((!allRan() || !heldAfter.expired()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(allRan());
  // Once all have run, nothing keeps what the parts held.
  EXPECT_TRUE(heldAfter.expired());
  EXPECT_EQ(partRuns(40, 4), std::vector<int>(40, 1));
}

class ReadiedScan : public test::IndexDb {
 protected:
  std::string list;
  ScanLayout layout;

  void SetUp() override {
    IndexDb::SetUp();
    addForumsRow();
    const std::vector<std::string> words = {"alpha", "alphabet", "albatross", "pine",
                                            "word",  "sword",    "gamma",     "omega"};
    for (uint32_t n = 1; n <= 20; ++n)
      addForumMessage(n, "Heading", words[n % words.size()] + " " + words[(n * 3) % words.size()]);
    commitAdds();
    closeAllFiles();
    ASSERT_EQ(IndexCurrentDatabase(IndexRun::Full, 4), 1);
    closeAllFiles();
    OP_CLOSE(OpenShared, {FileNo::WordList});
    list = CurrentFileName(WordList());
    OP_CLOSE(CloseCounted, {FileNo::WordList});
    std::vector<DatFieldEntry> fields;
    DatFileInfo info;
    ASSERT_EQ(ReadDatHeader(list, fields, info), 1);
    layout = {info.recordLength, info.dataOffset, fields[0].start - 1, fields[0].lengthLess1 + 1};
    ASSERT_TRUE(fs::exists(list + ".vmscan"));
  }
  void TearDown() override {
    setWordListOpened({});
    IndexDb::TearDown();
  }
};

const std::vector<test::WordScanCase> kScans = {
    {StartsWithMode, "ALPHA", 0, false, true},
    {ContainsMode, "ORD", 0, false, false},
    {ApproximateMode, "OMEGO", 1, false, false},
    {SoundexMode, "A413", 0, false, false},
};

// The kept file as it was made is the one a scan uses (the same mapping);
// one that is missing, damaged or out of date is not taken, and readying
// the scan then does nothing and shows nothing.
TEST_F(ReadiedScan, TheKeptFileAsMadeIsTheOneTheScansUse) {
  const auto asMade = WordScanFile::findAsMade(list);
  ASSERT_NE(asMade, nullptr);
  EXPECT_EQ(asMade, WordScanFile::find(list, layout));
  EXPECT_EQ(WordScanFile::findAsMade(list + ".none"), nullptr);

  // Its header changed: not taken.
  const fs::path kept = list + ".vmscan";
  const fs::path saved = list + ".saved";
  fs::copy_file(kept, saved);
  {
    std::fstream f(kept, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(72);
    f.put('\x7f');
  }
  EXPECT_EQ(WordScanFile::findAsMade(list), nullptr);
  ReadyWordScan(list);
  fs::remove(kept);
  EXPECT_EQ(WordScanFile::findAsMade(list), nullptr);
  ReadyWordScan(list);
  ReadyWordScan(list + ".none");
  EXPECT_TRUE(dir.boxes().shown.empty());
  fs::copy_file(saved, kept);
}

// With the list opened to be read (the kept file readied then), every scan
// answers as the list read raw does, on one thread and on several.
TEST_F(ReadiedScan, ScansAfterTheListOpensAnswerAsTheListReadRaw) {
  const auto raw = test::ScanWordList(list, kScans, true);
  ASSERT_NE(WordScanFile::findAsMade(list), nullptr);  // made again by the raw scans
  ReadyWordScanOnOpen();
  OP_CLOSE(OpenShared, {FileNo::WordList});
  for (const int threads : {1, 4}) {
    setKeptScanThreads(threads, 1);
    EXPECT_EQ(test::ScanWordList(list, kScans, false), raw) << threads << " threads";
  }
  setKeptScanThreads(0, 0);
  OP_CLOSE(CloseCounted, {FileNo::WordList});
  for (size_t i = 0; i < raw.size(); ++i) EXPECT_FALSE(raw[i].empty()) << kScans[i].text;
  EXPECT_TRUE(dir.boxes().shown.empty());
}

}  // namespace
}  // namespace vm
