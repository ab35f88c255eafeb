// The word scan's kept file after the word list is written outside an index
// run (words deleted as a purge deletes them, a word changed, a word added):
// it is passed over, every scan answers as the list read raw does, and the
// file the next scan makes is used by the scans after it; a kill at any
// call of such a write leaves a kept file that is current or passed over,
// never wrong. On a list of a thousand words or more, the records such a
// write touched are kept beside the list: the kept file stays in use,
// brought up to date by those records.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lib/wordindex/dat_reader.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/word_finder.h"
#include "lib/wordindex/word_scan_file.h"
#include "platform/core/file_identity.h"
#include "platform/store/fault_vfs.h"
#include "tests/support/kill_sweep.h"
#include "tests/support/word_scans.h"
#include "tests/wordindex/index_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

const std::vector<test::WordScanCase> kScans = {
    {StartsWithMode, "QUIXOTIC", 0, true, true},  {StartsWithMode, "AL", 0, false, true},
    {StartsWithMode, "ZEBRAFISH", 0, true, true}, {ContainsMode, "ORD", 0, false, false},
    {ContainsMode, "PINE", 0, false, false},      {ApproximateMode, "QUIXOTEC", 1, false, false},
    {ApproximateMode, "ALPHA", 1, true, false},   {SoundexMode, "A414", 0, false, false},
    {SoundexMode, "Q232", 0, false, false},       {SoundexMode, "P5", 0, false, false},
    {StartsWithMode, "ALBATROSS", 0, true, true}, {StartsWithMode, "ALPHA", 0, true, true},
    {ContainsMode, "KEL", 0, false, false},       {ApproximateMode, "BAKELO", 1, true, true},
    {SoundexMode, "B24", 0, false, false},        {StartsWithMode, "OMEGA", 0, true, true},
};

class WordScanAfterWrite : public test::IndexDb {
 protected:
  std::string list, kept;
  ScanLayout layout;

  void SetUp() override {
    IndexDb::SetUp();
    addForumsRow();
    const std::vector<std::string> words = {"alpha",     "alphabet", "albatross", "pine",
                                            "pineapple", "word",     "wordy",     "sword",
                                            "gamma",     "delta",    "omega",     "sigma"};
    for (uint32_t n = 1; n <= 30; ++n)
      addForumMessage(n, "Heading " + std::to_string(n % 4),
                      words[n % words.size()] + " " + words[(n * 7) % words.size()] + " item" +
                          std::to_string(n) + " and more");
    commitAdds();
    closeAllFiles();
    ASSERT_EQ(IndexCurrentDatabase(IndexRun::Full, 4), 1);
    closeAllFiles();
    OP_CLOSE(OpenShared, {28});
    list = CurrentFileName(WordList());
    OP_CLOSE(CloseCounted, {28});
    kept = list + ".vmscan";
    std::vector<DatFieldEntry> fields;
    DatFileInfo info;
    ASSERT_EQ(ReadDatHeader(list, fields, info), 1);
    layout = {info.recordLength, info.dataOffset, fields[0].start - 1, fields[0].lengthLess1 + 1};
  }

  // Every scan as it runs now (with the kept file when it is current).
  std::vector<MatchedRecordQueue> scanAll() { return test::ScanWordList(list, kScans, false); }
  // Every scan reading the list raw (no kept file before each).
  std::vector<MatchedRecordQueue> rawAll() { return test::ScanWordList(list, kScans, true); }

  // As a purge and a later index do it, outside an index run: two words
  // deleted, one renamed, one added.
  static void writeWords(const std::string& suffix) {
    OP_CLOSE(OpenShared, {28});
    auto& words = WordList();
    for (const char* word : {"ALBATROSS", "PINEAPPLE"}) {
      words.clear();
      setField(words.rec().THEWORD, word + suffix);
      if (words.get(WOR::by_theWord) == 0) EXPECT_EQ(words.erase(), 0);
    }
    words.clear();
    setField(words.rec().THEWORD, "SWORD" + suffix);
    if (words.get(WOR::by_theWord) == 0) {
      setField(words.rec().THEWORD, "ZEBRAFISH" + suffix);
      EXPECT_EQ(words.put(), 0);
    }
    words.set(WOR::by_WordId);
    EXPECT_EQ(words.previous(), 0);
    const int32_t id = words.rec().WORDID + 1;
    words.clear();
    words.rec().WORDID = id;
    setField(words.rec().THEWORD, "QUIXOTIC" + suffix);
    words.rec().WORDCOUNT = 1;
    EXPECT_EQ(words.add(), 0);
    OP_CLOSE(CloseCounted, {28});
  }

  // Runs `writes` in a child process killed at every call that changes the
  // disk in turn, and once whole (status 0), the program directory put
  // back before each; then `check(status)` looks at what it left.
  template <class Writes, class Check>
  void killedAtEveryCall(Writes&& writes, Check&& check) {
    closeAllFiles();
    const fs::path saved = dir.path().string() + ".saved";
    fs::copy(dir.path(), saved, fs::copy_options::recursive);
    auto restore = [&] {
      closeAllFiles();
      test::putBack(dir.path(), saved);
    };
    auto child = [&](int64_t killAt, int fd) { test::sweepChild(killAt, fd, writes); };
    restore();
    std::string kinds;
    ASSERT_EQ(test::runSweepChild(0, child, kinds), 0);
    ASSERT_GT(kinds.size(), 4u);
    std::vector<int64_t> points = test::killPoints(kinds, 1);
    points.push_back(0);
    for (int64_t killAt : points) {
      SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " +
                   std::to_string(kinds.size()));
      restore();
      std::string unused;
      const int code = test::runSweepChild(killAt, child, unused);
      ASSERT_TRUE(code == store::fault::kKilledStatus || code == 0) << code;
      check(code);
      if (HasFailure()) break;
    }
    restore();
    fs::remove_all(saved);
  }

  // As the word-count step of a purge: a word's count changed, a word
  // deleted.
  static void writeCounts() {
    OP_CLOSE(OpenShared, {28});
    auto& words = WordList();
    words.clear();
    setField(words.rec().THEWORD, "ALPHA");
    if (words.get(WOR::by_theWord) == 0) {
      words.rec().WORDCOUNT += 3;
      EXPECT_EQ(words.put(), 0);
    }
    words.clear();
    setField(words.rec().THEWORD, "OMEGA");
    if (words.get(WOR::by_theWord) == 0) EXPECT_EQ(words.erase(), 0);
    OP_CLOSE(CloseCounted, {28});
  }
};

// The list with some 1,300 words more (made of syllables), and its kept
// file made from it.
class WordScanAfterSmallWrite : public WordScanAfterWrite {
 protected:
  void SetUp() override {
    WordScanAfterWrite::SetUp();
    OP_CLOSE(OpenShared, {28});
    auto& words = WordList();
    words.set(WOR::by_WordId);
    ASSERT_EQ(words.previous(), 0);
    int32_t id = words.rec().WORDID;
    static const char* const kSyllables[] = {"BA", "KE", "LO", "MI", "NU", "RA",
                                             "SI", "TO", "PE", "DU", "GA", "HO"};
    for (int i = 0; i < 1300; ++i) {
      words.clear();
      words.rec().WORDID = ++id;
      words.rec().WORDCOUNT = 1 + i % 7;
      setField(words.rec().THEWORD, std::string(kSyllables[i % 12]) + kSyllables[i / 12 % 12] +
                                        kSyllables[i / 144 % 12]);
      ASSERT_EQ(words.add(), 0);
    }
    OP_CLOSE(CloseCounted, {28});
    ASSERT_TRUE(PrepareWordScanFile(list));
    ASSERT_FALSE(fs::exists(list + ".vmtouched"));
  }
  // The kept file's own identity: the same while it is not written again.
  std::vector<unsigned char> keptIdentity() const {
    struct stat st {};
    EXPECT_EQ(::stat(kept.c_str(), &st), 0);
    std::vector<unsigned char> id(kFileIdentityBytes);
    FileIdentity(st, id.data());
    return id;
  }
  bool broughtUpToDate() const {
    const auto f = WordScanFile::find(list, layout);
    return f && f->passedOver() != nullptr;
  }
};

// Two sessions of small writes (a purge's word counts and deletions, a
// rename, an add): the kept file is used as it is, not made again, and
// every scan answers as the list read raw does: a deleted word is not
// found, a word whose count changed is.
TEST_F(WordScanAfterSmallWrite, TheKeptFileStaysInUseAndAnswersAsTheListReadRaw) {
  const auto made = keptIdentity();
  writeCounts();
  writeWords("");
  EXPECT_TRUE(fs::exists(list + ".vmtouched"));
  EXPECT_TRUE(broughtUpToDate());
  const auto got = scanAll();
  EXPECT_EQ(keptIdentity(), made);  // not written again
  EXPECT_TRUE(broughtUpToDate());
  EXPECT_EQ(got, rawAll());
  EXPECT_EQ(got[0].size(), 1u);   // QUIXOTIC added
  EXPECT_EQ(got[2].size(), 1u);   // ZEBRAFISH renamed from SWORD
  EXPECT_TRUE(got[10].empty());   // ALBATROSS deleted
  EXPECT_EQ(got[11].size(), 1u);  // ALPHA, its count changed
  EXPECT_TRUE(got[15].empty());   // OMEGA deleted
  EXPECT_FALSE(got[12].empty());
  EXPECT_FALSE(got[13].empty());
  EXPECT_FALSE(got[14].empty());
  // The index run's preparation makes it again from the list.
  ASSERT_TRUE(PrepareWordScanFile(list));
  EXPECT_NE(keptIdentity(), made);
  EXPECT_FALSE(broughtUpToDate());
  EXPECT_NE(WordScanFile::find(list, layout), nullptr);
  EXPECT_EQ(scanAll(), got);
}

// A write that touches more than a sixteenth of the records leaves no
// account of them: the kept file is passed over and made again.
TEST_F(WordScanAfterSmallWrite, AWriteOfManyRecordsHasTheKeptFileMadeAgain) {
  const auto made = keptIdentity();
  OP_CLOSE(OpenShared, {28});
  auto& words = WordList();
  words.set(WOR::by_WordId);
  for (int i = 0; i < 200 && words.next() == 0; ++i) {
    ++words.rec().WORDCOUNT;
    ASSERT_EQ(words.put(), 0);
  }
  OP_CLOSE(CloseCounted, {28});
  EXPECT_FALSE(fs::exists(list + ".vmtouched"));
  EXPECT_EQ(WordScanFile::find(list, layout), nullptr);
  const auto got = scanAll();
  EXPECT_NE(keptIdentity(), made);
  EXPECT_EQ(got, rawAll());
}

// Killed at every call that changes the disk while the list is written
// and closed: afterwards every scan answers as the list read raw does,
// with the kept file brought up to date (a whole close) or passed over.
TEST_F(WordScanAfterSmallWrite, KilledAtEveryCallOfTheWritesTheScansAnswerAsTheListReadRaw) {
  const std::string name = list;
  std::set<bool> upToDate;
  killedAtEveryCall(
      [&] {
        // Made for the list as it was put back (a copy, another inode).
        if (!PrepareWordScanFile(name)) return 3;
        writeCounts();
        writeWords("");
        return 0;
      },
      [&](int code) {
        const bool now = broughtUpToDate();
        upToDate.insert(now);
        if (code == 0) EXPECT_TRUE(now);  // a whole run leaves its account
        const auto got = scanAll();
        EXPECT_EQ(got, rawAll());
        if (code == 0) EXPECT_EQ(got[0].size(), 1u);
      });
  EXPECT_TRUE(upToDate.count(true));
  EXPECT_TRUE(upToDate.count(false));
}

TEST_F(WordScanAfterWrite, WritesOutsideAnIndexRunArePassedOverAndMadeAgain) {
  ASSERT_NE(WordScanFile::find(list, layout), nullptr);  // the index run's
  for (const std::string suffix : {"", "2"}) {
    SCOPED_TRACE(suffix);
    if (!suffix.empty()) {
      // Words of the second round to delete and rename.
      OP_CLOSE(OpenShared, {28});
      WordList().set(WOR::by_WordId);
      ASSERT_EQ(WordList().previous(), 0);
      int32_t id = WordList().rec().WORDID;
      for (const char* w : {"ALBATROSS2", "PINEAPPLE2", "SWORD2"}) {
        WordList().clear();
        WordList().rec().WORDID = ++id;
        setField(WordList().rec().THEWORD, w);
        ASSERT_EQ(WordList().add(), 0);
      }
      OP_CLOSE(CloseCounted, {28});
    }
    writeWords(suffix);
    EXPECT_EQ(WordScanFile::find(list, layout), nullptr);
    const auto got = scanAll();
    // Made by the first scan, right after the write: current.
    EXPECT_NE(WordScanFile::find(list, layout), nullptr);
    const auto raw = rawAll();
    EXPECT_EQ(got, raw);
    EXPECT_EQ(got[0].size(), 1u);  // QUIXOTIC added
    EXPECT_EQ(got[2].size(), 1u);  // ZEBRAFISH renamed from SWORD
    EXPECT_FALSE(got[1].empty());
  }
}

// A process that wrote the list and was killed before any scan: the next
// process has no account of what was written and passes the kept file over.
TEST_F(WordScanAfterWrite, AWriterKilledBeforeTheUpdateLeavesTheKeptFilePassedOver) {
  ASSERT_NE(WordScanFile::find(list, layout), nullptr);
  closeAllFiles();
  const pid_t pid = fork();
  if (pid == 0) {
    writeWords("");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WordScanFile::find(list, layout), nullptr);
  const auto got = scanAll();
  EXPECT_EQ(got, rawAll());
  EXPECT_EQ(got[0].size(), 1u);
}

// Killed at every call that changes the disk while the kept file is made,
// the list written and scanned: afterwards the kept file is current or
// passed over, and every scan answers as the list read raw does.
TEST_F(WordScanAfterWrite, KilledAtEveryCallTheKeptFileIsCurrentOrPassedOver) {
  const std::string name = list;
  const ScanLayout at = layout;
  std::set<bool> current;
  killedAtEveryCall(
      [&] {
        if (!PrepareWordScanFile(name)) return 3;
        writeWords("");
        MatchedRecordQueue q;
        std::vector<DatFieldEntry> fields;
        DatFileInfo info;
        if (ReadDatHeader(name, fields, info) != 1) return 4;
        SINGLE_ONEFLD(q, info, fields, StartsWithMode, "QUIXOTIC", 0, true, true);
        return WordScanFile::find(name, at) && q.size() == 1 ? 0 : 5;
      },
      [&](int code) {
        current.insert(WordScanFile::find(list, layout) != nullptr);
        const auto got = scanAll();
        EXPECT_EQ(got, rawAll());
        if (code == 0) EXPECT_EQ(got[0].size(), 1u);
      });
  EXPECT_TRUE(current.count(true));
  EXPECT_TRUE(current.count(false));
}

}  // namespace
}  // namespace vm
