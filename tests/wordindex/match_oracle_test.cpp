// The word scan's matchers against plain references: a substring search
// tried at every start, the edit distance of every piece of the field worked
// out on its own, and a scan of a word list several blocks long checked word
// by word.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lib/wordindex/match.h"
#include "lib/wordindex/phrase_match.h"
#include "lib/wordindex/word_finder.h"
#include "lib/wordindex/word_tables.h"
#include "tests/support/program_dir.h"
#include "tests/support/word_scans.h"
#include "tests/wordindex/dat_bytes.h"

namespace vm {
namespace {

std::string clipBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every start in turn; the neighbours below the boundary byte when one is given.
int32_t scanReference(const std::string& pattern, const std::string& field,
                      unsigned char boundary) {
  const std::string t = clipBlanks(field);
  const size_t m = pattern.size();
  if (m == 0 || t.size() < m) return 0;
  for (size_t pos = 0; pos + m <= t.size(); ++pos) {
    if (t.compare(pos, m, pattern) != 0) continue;
    const bool before = pos == 0 || static_cast<unsigned char>(t[pos - 1]) < boundary;
    const bool after = pos + m == t.size() || static_cast<unsigned char>(t[pos + m]) < boundary;
    if (boundary == 0 || (before && after)) return static_cast<int32_t>(pos + 1);
  }
  return 0;
}

int editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  return d[a.size()][b.size()];
}

// Whether some piece of the field, ending where the boundary allows, lies
// within k edits of the pattern (patterns of 2 to 256 bytes, the field at
// least as long as the pattern once clipped).
bool approxReference(const std::string& pattern, const std::string& field, unsigned char boundary,
                     bool exact, int k) {
  std::string t = clipBlanks(field);
  const size_t m = pattern.size();
  if (m < 2 || m > 256 || t.size() < m) return false;
  if (!exact)
    for (auto& c : t) c = static_cast<char>(UpperTable[static_cast<unsigned char>(c)]);
  for (size_t end = 1; end <= t.size(); ++end) {
    const bool ends =
        boundary == 0 || end == t.size() || static_cast<unsigned char>(field[end]) < boundary;
    if (!ends) continue;
    for (size_t start = 0; start <= end; ++start)
      if (editDistance(pattern, t.substr(start, end - start)) <= k) return true;
  }
  return false;
}

// The columns of the approximate match as they were first written (one
// full column a byte), for the start they answer.
int32_t approxColumnsReference(const std::string& pattern, const std::string& field,
                               unsigned char boundary, bool exact, int k) {
  const std::string t = clipBlanks(field);
  const int m = static_cast<int>(pattern.size());
  if (m == 0 || m > 256 || t.empty() || t.size() < pattern.size()) return 0;
  std::vector<int32_t> D(m + 1), S(m + 1), D2(m + 1), S2(m + 1);
  for (int j = 0; j <= m; ++j) {
    D[j] = j;
    S[j] = 1;
  }
  for (size_t i = 0; i < t.size(); ++i) {
    const auto raw = static_cast<unsigned char>(t[i]);
    const unsigned char c = exact ? raw : UpperTable[raw];
    D2[0] = 0;
    for (int j = 0; j < m; ++j) {
      const int32_t diag = D[j] + (static_cast<unsigned char>(pattern[j]) == c ? 0 : 1);
      D2[j + 1] = std::min({diag, D[j + 1] + 1, D2[j] + 1});
    }
    S2[1] = 0;
    for (int j = 2; j <= m; ++j) {
      if (D[j - 1] < D2[j])
        S2[j] = S[j - 1] - 1;
      else if (D2[j - 1] < D2[j])
        S2[j] = S2[j - 1];
      else if (D[j] < D2[j])
        S2[j] = S[j] - 1;
      else
        S2[j] = S[j - 1] - 1;
    }
    const bool ends =
        boundary == 0 || i + 1 == t.size() || static_cast<unsigned char>(t[i + 1]) < boundary;
    if (m >= 2 && D2[m] <= k && ends) return static_cast<int32_t>(i + 1) + S2[m];
    std::swap(D, D2);
    std::swap(S, S2);
  }
  return 0;
}

// Strings over a few letters of both cases, a blank, a hyphen and two
// 8-bit letters, so that repeats, case and padding all come up.
std::string randomText(std::mt19937& rng, size_t length) {
  static const std::string alphabet = "ABCabc -\xC9\xE9";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (size_t i = 0; i < length; ++i) s.push_back(alphabet[pick(rng)]);
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(UpperTable[static_cast<unsigned char>(c)]);
  return s;
}

// A word list written with the records' status bytes, and what a scan of
// it takes: its header, fields and the kept file's name and layout.
struct WrittenList {
  std::string path, kept;
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ScanLayout layout;
};

WrittenList writeList(const test::ProgramDir& dir, const std::vector<std::string>& words,
                      const std::vector<uint8_t>& status) {
  WrittenList list;
  auto image = test::wordListImage(words);
  image.status = status;
  list.path = (dir.path() / "IDX028.DAT").string();
  list.kept = list.path + ".vmscan";
  image.write(list.path);
  EXPECT_EQ(ReadDatHeader(list.path, list.fields, list.info), 1);
  if (!list.fields.empty())
    list.layout = {list.info.recordLength, list.info.dataOffset, list.fields[0].start - 1,
                   list.fields[0].lengthLess1 + 1};
  return list;
}

class MatchOracle : public ::testing::Test {
 protected:
  void SetUp() override { InitWordTables(); }
};

TEST_F(MatchOracle, WordScanFindsTheFirstStartEveryStartWouldGive) {
  const std::vector<std::tuple<std::string, std::string, unsigned char>> edges = {
      {"", "ABC", 0},        {"ABC", "", 0},
      {"ABC", "   ", 0},     {"ABC", "AB", 0},
      {"ABC", "ABC   ", 32}, {"ABC", "XABC", 32},
      {"ABC", "X-ABC", 46},  {"\xC9T\xC9", "L\xC9T\xC9", 0},
      {"A", "A", 32},        {std::string(70, 'A'), std::string(80, 'A'), 0},
  };
  for (const auto& [p, f, b] : edges)
    EXPECT_EQ(WordScan(p, f, b), scanReference(p, f, b)) << p << "|" << f << "|" << int(b);
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    const std::string p = clipBlanks(randomText(rng, 1 + rng() % 4));
    const std::string f = randomText(rng, rng() % 14);
    const unsigned char b = (n % 3 == 0) ? 0 : (n % 3 == 1 ? 32 : 66);
    ASSERT_EQ(WordScan(p, f, b), scanReference(p, f, b)) << p << "|" << f << "|" << int(b);
  }
}

TEST_F(MatchOracle, ApproxMatchAgreesWithEveryPieceOfTheField) {
  struct Case {
    std::string pattern, field;
    unsigned char boundary;
    bool exact;
    int k;
  };
  const std::vector<Case> edges = {
      {"", "ABC", 0, false, 1},
      {"A", "A", 0, false, 1},  // one byte never matches
      {"AB", "", 0, false, 2},
      {"ABCD", "ABC", 0, false, 1},  // the field shorter than the pattern
      {"ABC", "ABC" + std::string(37, ' '), 32, false, 0},
      {"SMITH", "smythe", 0, false, 1},
      {"SMITH", "smythe", 0, true, 1},          // exact: no upper-casing of the field
      {"\xC9T\xC9", "\xE9T\xE9", 0, false, 0},  // 8-bit letters through the table
      {"ABCDEFGH", "XXABCDEFGHXX", 32, false, 0},
      {"ABCDEFGH", "XXABCDEFGH XX", 33, false, 0},
      {"ABCDEFGH", "XXABXDEFGH", 0, false, 2},
      {std::string(64, 'A'), std::string(63, 'A') + "B", 0, false, 1},  // 64 bytes: one word
      {std::string(65, 'A'), std::string(64, 'A') + "B", 0, false, 1},  // 65: the columns
      {std::string(65, 'A'), std::string(60, 'A') + "BBBBBB", 0, false, 5},
      {std::string(257, 'A'), std::string(300, 'A'), 0, false, 5},  // too long: none
      {"ABAB", "ABAB", 0, false, -1},
      {"ABCDEFGHIJ", "ABCDEFGHIJ", 0, false, 12},  // more edits than pieces can hold
  };
  ApproxWork work;
  for (const auto& c : edges) {
    SCOPED_TRACE(c.pattern + "|" + c.field);
    const int32_t got = ApproxMatch(c.pattern, c.field, c.boundary, c.exact, c.k, work, UpperTable);
    EXPECT_EQ(got, approxColumnsReference(c.pattern, c.field, c.boundary, c.exact, c.k));
    if (c.k >= 0 && c.pattern.size() <= 66) {
      EXPECT_EQ(got != 0, approxReference(c.pattern, c.field, c.boundary, c.exact, c.k));
    }
  }
  std::mt19937 rng(11);
  for (int n = 0; n < 6000; ++n) {
    std::string p = upper(clipBlanks(randomText(rng, 2 + rng() % 6)));
    if (p.size() < 2) p = "AB";
    const std::string f = randomText(rng, rng() % 12);
    const unsigned char b = (n % 2 == 0) ? 0 : 32;
    const bool exact = n % 5 == 0;
    const int k = static_cast<int>(rng() % 4);
    const int32_t got = ApproxMatch(p, f, b, exact, k, work, UpperTable);
    ASSERT_EQ(got, approxColumnsReference(p, f, b, exact, k)) << p << "|" << f << "|" << k;
    ASSERT_EQ(got != 0, approxReference(p, f, b, exact, k)) << p << "|" << f << "|" << k;
  }
}

// A word list three blocks long: every mode's scan gives, record by record,
// what the references give on each word; deleted records never match.
TEST_F(MatchOracle, ScanOfManyBlocksMatchesEveryWordByItself) {
  test::ProgramDir dir;
  std::mt19937 rng(3);
  std::vector<std::string> words;
  const size_t perBlock = 655350 / 53;  // the scan's block in records of 53 bytes
  const size_t count = 2 * perBlock + 500;
  static const std::string letters = "AEIRLFPTNCH\xC9";
  for (size_t i = 0; i < count; ++i) {
    std::string w;
    for (size_t n = 2 + rng() % 10; n > 0; --n) w.push_back(letters[rng() % letters.size()]);
    words.push_back(w);
  }
  // Matches on both sides of each block boundary, and a full 40-byte word.
  for (size_t at : {perBlock - 1, perBlock, 2 * perBlock - 1, 2 * perBlock, count - 1}) {
    words[at] = "RALPHIE";
  }
  words[perBlock + 1] = std::string(40, 'R');
  auto image = test::wordListImage(words);
  image.status.assign(count, 0);
  for (size_t i = 5; i < count; i += 97) image.status[i] = kDatDeleted;
  const std::string path = (dir.path() / "IDX028.DAT").string();
  image.write(path);
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ASSERT_EQ(ReadDatHeader(path, fields, info), 1);

  auto expected = [&](auto test) {
    MatchedRecordQueue q;
    for (size_t i = 0; i < count; ++i) {
      std::string field = words[i].substr(0, 40);
      field.resize(40, ' ');
      if (image.status[i] == 0 && test(field)) q.push_back(static_cast<int32_t>(i + 1));
    }
    return q;
  };
  auto scan = [&](int mode, const std::string& text, int degree, bool whole, bool starts) {
    MatchedRecordQueue q;
    EXPECT_EQ(SINGLE_ONEFLD(q, info, fields, mode, text, degree, whole, starts), 1);
    return q;
  };
  for (const std::string text : {"RAL", "RALPHIE", "LF", "\xC9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan(ContainsMode, text, 0, false, false),
              expected([&](const std::string& f) { return scanReference(text, f, 0) != 0; }));
    EXPECT_EQ(scan(ContainsMode, text, 0, true, false),
              expected([&](const std::string& f) { return scanReference(text, f, 32) != 0; }));
    EXPECT_EQ(scan(StartsWithMode, text, 0, false, true),
              expected([&](const std::string& f) { return f.compare(0, text.size(), text) == 0; }));
    EXPECT_EQ(scan(StartsWithMode, text, 0, true, true),
              expected([&](const std::string& f) { return clipBlanks(f) == text; }));
  }
  for (const std::string text : {"RALPHIE", "PEARL", "FLIP"}) {
    for (int degree : {1, 2}) {
      SCOPED_TRACE(text + " " + std::to_string(degree));
      const auto got = scan(ApproximateMode, text, degree, false, false);
      EXPECT_EQ(got, expected([&](const std::string& f) {
                  return approxReference(text, f, 0, false, degree);
                }));
      EXPECT_EQ(scan(ApproximateMode, text, degree, true, false),
                expected([&](const std::string& f) {
                  return approxReference(text, f, 32, false, degree);
                }));
      EXPECT_FALSE(got.empty());
    }
  }
  for (const std::string code : {"R41", "R4", "F4", "\xC9"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(scan(SoundexMode, code, 0, false, false), expected([&](const std::string& f) {
                return SoundexScan(code, f, UpperTable) != 0;
              }));
  }
  const auto ralphie = scan(StartsWithMode, "RALPHIE", 0, true, true);
  EXPECT_TRUE(std::binary_search(ralphie.begin(), ralphie.end(), static_cast<int32_t>(perBlock)));
  EXPECT_TRUE(
      std::binary_search(ralphie.begin(), ralphie.end(), static_cast<int32_t>(perBlock + 1)));
}

// The word scan kept beside the list answers every mode as the list read
// raw does: words of letters, digits, marks, 8-bit letters and inner
// blanks, deleted records among them; once the list changes the kept file
// is passed over.
TEST_F(MatchOracle, KeptScanFileAnswersAsTheListReadRaw) {
  test::ProgramDir dir;
  std::mt19937 rng(7);
  static const std::string bytes = "AEIRLFPTNCHralpe05_.-\xC9\xE9 ";
  std::vector<std::string> words;
  for (size_t i = 0; i < 3000; ++i) {
    std::string w(1, "RFLAP\xC9_5"[rng() % 8]);
    for (size_t n = 1 + rng() % 9; n > 0; --n) w.push_back(bytes[rng() % bytes.size()]);
    words.push_back(clipBlanks(w));
  }
  words[10] = "RALPHIE";
  words[11] = std::string(40, 'R');
  words[12] = "X_RALF";
  std::vector<uint8_t> status(words.size(), 0);
  for (size_t i = 3; i < words.size(); i += 41) status[i] = kDatDeleted;
  const WrittenList list = writeList(dir, words, status);
  ASSERT_FALSE(list.fields.empty());
  const auto& [path, kept, fields, info, layout] = list;

  using Scan = test::WordScanCase;
  const std::vector<Scan> scans = {
      {ContainsMode, "RAL", 0, false, false},     {ContainsMode, "L", 0, false, false},
      {ContainsMode, "_5", 0, true, false},       {StartsWithMode, "R", 0, false, true},
      {StartsWithMode, "RA", 0, true, true},      {StartsWithMode, "RALPHIE", 0, true, true},
      {StartsWithMode, "ral", 0, false, true},    {ApproximateMode, "RALPHIE", 1, false, false},
      {ApproximateMode, "PEARL", 2, true, false}, {ApproximateMode, "ralf", 1, false, true},
      {ApproximateMode, "AB", 5, false, false},   {SoundexMode, "R41", 0, false, false},
      {SoundexMode, "R", 0, false, false},        {SoundexMode, "F4", 0, false, false},
      {SoundexMode, "\xC9", 0, false, false},     {SoundexMode, "A9", 0, false, false},
  };
  auto runAll = [&] {
    std::vector<MatchedRecordQueue> out;
    for (const Scan& s : scans) {
      MatchedRecordQueue q;
      EXPECT_EQ(SINGLE_ONEFLD(q, info, fields, s.mode, s.text, s.degree, s.whole, s.starts), 1);
      out.push_back(q);
    }
    return out;
  };
  // Read raw: no kept file before any scan (each writes one).
  std::vector<MatchedRecordQueue> raw;
  for (const Scan& s : scans) {
    std::filesystem::remove(kept);
    MatchedRecordQueue q;
    ASSERT_EQ(SINGLE_ONEFLD(q, info, fields, s.mode, s.text, s.degree, s.whole, s.starts), 1);
    raw.push_back(q);
  }
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_FALSE(raw[5].empty());
  EXPECT_FALSE(raw[11].empty());
  // Written later than the list's last change by the clock's ticks: used.
  const auto later = std::filesystem::last_write_time(kept) + std::chrono::seconds(5);
  std::filesystem::last_write_time(kept, later);
  ASSERT_NE(WordScanFile::find(path, layout), nullptr);
  EXPECT_EQ(runAll(), raw);

  // The list changes: the kept file is passed over.
  words[20] = "RALPHIE";
  auto image = test::wordListImage(words);
  image.status.assign(words.size(), 0);
  image.write(path);
  EXPECT_EQ(WordScanFile::find(path, layout), nullptr);
  std::filesystem::remove(kept);
  MatchedRecordQueue q;
  ASSERT_EQ(SINGLE_ONEFLD(q, info, fields, StartsWithMode, "RALPHIE", 0, true, true), 1);
  EXPECT_EQ(q, (MatchedRecordQueue{11, 21}));
}

// A kept file shared among threads, in ranges of whole units of words:
// every mode answers as one thread over the whole list does, and as the
// list read raw, with deleted records standing between the words on each
// side of every unit's edge and matches on both sides of them.
TEST_F(MatchOracle, KeptScanSharedAmongThreadsAnswersAsOneThread) {
  test::ProgramDir dir;
  std::mt19937 rng(11);
  static const std::string letters = "AEIRLFPTNCH\xC9-alfe\xE9";
  constexpr size_t kLive = 5000;
  std::vector<std::string> live;
  for (size_t i = 0; i < kLive; ++i) {
    std::string w;
    for (size_t n = 2 + rng() % 10; n > 0; --n) w.push_back(letters[rng() % letters.size()]);
    live.push_back(w);
  }
  // The scan's ranges are whole units of 64 words: a match on each side of
  // each unit's edge, and deleted records between them.
  size_t edgeMatches = 0;
  for (size_t e = 64; e < kLive; e += 64, edgeMatches += 2) live[e - 1] = live[e] = "RALPHIE";
  // Words near the ones looked for, here and there.
  const std::vector<std::string> near = {"TINA", "CHAINE", "TEN-PINS", "Ralpxhie", "fl-\xE9i-A"};
  for (size_t i = 0; i < near.size(); ++i) live[100 + i * 977] = live[120 + i * 977] = near[i];
  // The records: deleted ones before each unit's first word, before the
  // first word and after the last, and here and there.
  std::vector<std::string> words;
  std::vector<uint8_t> status;
  auto deleted = [&](size_t n) {
    for (; n > 0; --n) {
      words.push_back("RALPHIE");
      status.push_back(kDatDeleted);
    }
  };
  deleted(2);
  for (size_t i = 0; i < kLive; ++i) {
    if (i % 64 == 0) deleted(1 + i / 64 % 3);
    if (i % 89 == 7) deleted(1);
    words.push_back(live[i]);
    status.push_back(0);
  }
  deleted(2);
  const WrittenList list = writeList(dir, words, status);
  ASSERT_FALSE(list.fields.empty());
  const auto& [path, kept, fields, info, layout] = list;

  struct Scan {
    int mode;
    std::vector<std::string> texts;
    int degree;
    bool whole, starts;
  };
  const std::vector<Scan> scans = {
      {ContainsMode, {"RAL"}, 0, false, false},
      {ContainsMode, {"LF", "PHI", "\xC9"}, 0, false, false},
      {ContainsMode, {"RALPHIE"}, 0, true, false},
      {StartsWithMode, {"RALPHIE"}, 0, true, true},
      {StartsWithMode, {"FL", "TIN"}, 0, false, true},
      {ApproximateMode, {"RALPHIE"}, 1, false, false},
      {ApproximateMode, {"PEARLIN", "ALFA"}, 2, false, false},
      {ApproximateMode, {"CHAIN"}, 1, true, false},
      {ApproximateMode, {"AL-F\xC9", "TEN-PIN"}, 1, false, false},
      {ApproximateMode, {"Ralphie", "fl-\xE9in"}, 2, false, true},
      {SoundexMode, {"R41"}, 0, false, false},
      {SoundexMode, {"F4", "T5"}, 0, false, false},
  };
  auto runAll = [&] {
    std::vector<std::vector<MatchedRecordQueue>> out;
    for (const Scan& s : scans) {
      std::vector<MatchedRecordQueue> q;
      EXPECT_EQ(ScanForWords(q, info, fields, s.mode, s.texts, s.degree, s.whole, s.starts), 1);
      out.push_back(q);
    }
    return out;
  };
  // Read raw (no kept file), then through the kept file by one thread and
  // by four.
  std::filesystem::remove(kept);
  const auto raw = runAll();
  const auto later = std::filesystem::last_write_time(kept) + std::chrono::seconds(5);
  std::filesystem::last_write_time(kept, later);
  ASSERT_NE(WordScanFile::find(path, layout), nullptr);
  ASSERT_EQ(WordScanFile::find(path, layout)->words(), kLive);
  setKeptScanThreads(1, 1);
  const auto one = runAll();
  setKeptScanThreads(4, kLive / 4);
  const auto four = runAll();
  setKeptScanThreads(0, 0);
  EXPECT_EQ(one, raw);
  EXPECT_EQ(four, one);
  // Matches on both sides of each edge, and past the deleted records.
  const auto& ralphie = four[2][0];
  EXPECT_EQ(ralphie.size(), edgeMatches);
  for (size_t i = 0; i < scans.size(); ++i)
    for (size_t k = 0; k < scans[i].texts.size(); ++k)
      EXPECT_FALSE(four[i][k].empty()) << scans[i].texts[k];
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The phrase rule spelt out: the text's words upper-cased one by one, every
// start tried, a word over 40 characters never equal.
std::vector<WordSpan> phraseReference(std::string_view text, const std::vector<std::string>& phrase,
                                      bool first) {
  std::vector<WordSpan> found;
  if (phrase.empty()) return found;
  const std::string t = clipBlanks(std::string(text));
  const auto spans = AllWords(t);
  std::vector<std::string> words;
  for (const auto& w : spans) words.push_back(UpperWord(t, w));
  // Equal once both are padded with blanks to the longer one's length.
  auto same = [](const std::string& w, const std::string& p) {
    return w.size() <= 40 && clipBlanks(w) == clipBlanks(p);
  };
  for (size_t start = 0; start + phrase.size() <= words.size();) {
    size_t i = 0;
    while (i < phrase.size() && same(words[start + i], phrase[i])) ++i;
    if (i < phrase.size()) {
      ++start;
      continue;
    }
    found.push_back({spans[start].start, spans[start + phrase.size() - 1].end});
    if (first) break;
    start += phrase.size();
  }
  return found;
}

TEST_F(MatchOracle, PhraseAgreesWithEveryStartTriedInTurn) {
  const std::string longWord(41, 'A');
  const std::vector<std::pair<std::vector<std::string>, std::string>> edges = {
      {{}, "A B"},
      {{"A"}, ""},
      {{"A", "B"}, "a, b."},
      {{longWord}, longWord},
      {{std::string(40, 'A')}, std::string(40, 'a')},
      {{"\xC9T\xC9"}, "l'\xE9t\xE9 \xE9t\xE9"},
      {{"A", "A", "B"}, "a a a b"},
      {{"B", "A"}, "b b a"},
  };
  for (const auto& [phrase, text] : edges) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TextHasPhrase(text, phrase), !phraseReference(text, phrase, true).empty());
    EXPECT_EQ(PhraseOccurrences(text, phrase), phraseReference(text, phrase, false));
  }
  // Longer than the one-pass set holds.
  std::vector<std::string> many(70, "A");
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += "a ";
  EXPECT_TRUE(TextHasPhrase(seventy, many));
  EXPECT_FALSE(TextHasPhrase(seventy.substr(0, 138), many));
  std::mt19937 rng(5);
  static const std::vector<std::string> vocabulary = {"a", "B", "ab", "A.", "b,", "\xE9", "--"};
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    for (size_t w = rng() % 12; w > 0; --w) text += vocabulary[rng() % vocabulary.size()] + " ";
    std::vector<std::string> phrase;
    for (size_t w = 1 + rng() % 3; w > 0; --w)
      phrase.push_back(upper(vocabulary[rng() % 3]) + (rng() % 2 ? "  " : ""));
    ASSERT_EQ(TextHasPhrase(text, phrase), !phraseReference(text, phrase, true).empty()) << text;
    ASSERT_EQ(PhraseOccurrences(text, phrase), phraseReference(text, phrase, false)) << text;
  }
  // Texts of characters of every class side by side, no blank needed between
  // words: where a phrase may start is found without cutting the whole text.
  static const std::string alphabet = "aabbAB.,-'() :/@\r\n\t\"!?;\xE9\xC9_0";
  static const std::vector<std::string> words = {"A", "B", "AB", "BA", "A-B", "\xC9", "0"};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (size_t c = rng() % 40; c > 0; --c) text += alphabet[rng() % alphabet.size()];
    std::vector<std::string> phrase;
    for (size_t w = 1 + rng() % 3; w > 0; --w) phrase.push_back(words[rng() % words.size()]);
    ASSERT_EQ(TextHasPhrase(text, phrase), !phraseReference(text, phrase, true).empty()) << text;
  }
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The first pass turns a field away only when no piece can stand in it, and
// does turn away the fields that lack every piece's first three bytes.
TEST_F(MatchOracle, ApproxFirstPassRejectsOnlyWhatCannotMatch) {
  const ApproxPattern p("COMPILER", 0, false, 1, UpperTable);
  auto field = [](std::string w) {
    w.resize(40, ' ');
    return w;
  };
  auto may = [&](const std::string& f) {
    return p.mayMatch(reinterpret_cast<const unsigned char*>(f.data()), f.size());
  };
  EXPECT_FALSE(may(field("KERNEL")));
  EXPECT_FALSE(may(field("COXPILXR")));  // neither COM nor ILE side by side
  EXPECT_TRUE(may(field("COMPILERS")));
  EXPECT_TRUE(may(field("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxile")));  // the last three bytes
  EXPECT_TRUE(may(field("com")));
  EXPECT_FALSE(may("CO"));
  EXPECT_TRUE(may("ILE"));  // shorter than one load
  // Pieces of two bytes (k = 3): two bytes side by side are enough.
  const ApproxPattern q("COMPILER", 0, false, 3, UpperTable);
  const std::string pi = field("XMPX");  // MP, the second of CO MP IL ER
  EXPECT_TRUE(q.mayMatch(reinterpret_cast<const unsigned char*>(pi.data()), pi.size()));
  // Never false where the field matches, on fields long and short.
  std::mt19937 rng(13);
  ApproxWork work;
  for (int n = 0; n < 20000; ++n) {
    std::string pattern = upper(clipBlanks(randomText(rng, 2 + rng() % 7)));
    if (pattern.size() < 2) pattern = "AB";
    const std::string f = randomText(rng, rng() % 2 ? 40 : rng() % 20);
    const int k = static_cast<int>(rng() % 3);
    const bool exact = n % 4 == 0;
    const ApproxPattern r(pattern, 0, exact, k, UpperTable);
    if (ApproxMatch(pattern, f, 0, exact, k, work, UpperTable) != 0) {
      ASSERT_TRUE(r.mayMatch(reinterpret_cast<const unsigned char*>(f.data()), f.size()))
          << pattern << "|" << f << "|" << k;
    }
  }
}

}  // namespace
}  // namespace vm
