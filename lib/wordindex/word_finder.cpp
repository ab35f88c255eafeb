#include "lib/wordindex/word_finder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/run_in_parts.h"
#include "lib/wordindex/word_rule.h"
#include "lib/wordindex/word_tables.h"
#include "platform/core/file_identity.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr int32_t kBlockBytes = 655350;

// The finder's warnings carry the exclamation icon.
void warn(const std::string& text, const std::string& title) {
  message(text, title, Icon::Exclamation);
}

// Soundex takes the letters A to Z only.
bool lettersOnly(const std::string& w) {
  return std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Adds a record number, keeping the queue ascending without repeats.
void addMatched(MatchedRecordQueue& q, int32_t record) {
  if (q.empty() || q.back() < record) {
    q.push_back(record);
    return;
  }
  auto at = std::lower_bound(q.begin(), q.end(), record);
  if (at == q.end() || *at != record) q.insert(at, record);
}

// Whether one of four bytes stands in p[0, n): sixteen bytes at a time, the
// last sixteen overlapping the ones before.
bool holdsAnyOf(const unsigned char* p, size_t n, const unsigned char (&bytes)[4],
                const unsigned char (&lanes)[4][16]) {
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[0]));
    const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[1]));
    const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[2]));
    const __m128i b3 = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[3]));
    for (size_t o = 0;; o += 16) {
      if (o + 16 > n) o = n - 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + o));
      const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, b0), _mm_cmpeq_epi8(c, b1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(c, b2), _mm_cmpeq_epi8(c, b3)));
      if (_mm_movemask_epi8(hit) != 0) return true;
      if (o + 16 >= n) return false;
    }
  }
#else
  (void)lanes;
#endif
  for (size_t i = 0; i < n; ++i)
    if (p[i] == bytes[0] || p[i] == bytes[1] || p[i] == bytes[2] || p[i] == bytes[3]) return true;
  return false;
}

// Whether pair[0] stands right before pair[1] somewhere in p[0, n).
bool holdsPair(const unsigned char* p, size_t n, const std::string& pair) {
#if defined(__SSE2__)
  if (n >= 17) {
    const __m128i a = _mm_set1_epi8(pair[0]), b = _mm_set1_epi8(pair[1]);
    for (size_t o = 0;; o += 16) {
      if (o + 17 > n) o = n - 17;
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + o));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + o + 1));
      const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(first, a), _mm_cmpeq_epi8(second, b));
      if (_mm_movemask_epi8(hit) != 0) return true;
      if (o + 17 >= n) return false;
    }
  }
#endif
  for (size_t i = 0; i + 1 < n; ++i)
    if (p[i] == static_cast<unsigned char>(pair[0]) &&
        p[i + 1] == static_cast<unsigned char>(pair[1]))
      return true;
  return false;
}

}  // namespace

// No length limit, no index-word test, no stop-word test here.
void SplitSearchWords(std::string_view text, PhraseWordQueue& words) {
  const std::string_view t = clip(text);
  for (const WordSpan& w : AllWords(t)) words.push_back({UpperWord(t, w).substr(0, 40), 0});
}

// Upper case through UpperTable.
void UpcaseBuffer(std::string& buffer) {
  for (auto& c : buffer) c = static_cast<char>(UpperTable[static_cast<unsigned char>(c)]);
}

// A scan in one mode; text is the word or the Soundex code.
WordListScan::WordListScan(MatchedRecordQueue& matched, const DatFileInfo& info,
                           const std::vector<DatFieldEntry>& fields, int mode, std::string text,
                           int degree, bool wholeWord, bool startsWith)
    : info_(info),
      fields_(fields),
      mode_(mode),
      degree_(degree),
      wholeWord_(wholeWord),
      startsWith_(startsWith) {
  alsoScan(matched, std::move(text));
}

void WordListScan::alsoScan(MatchedRecordQueue& matched, std::string text) {
  words_.emplace_back();
  words_.back().matched = &matched;
  words_.back().text = std::move(text);
}

// The file is closed on every path.
WordListScan::~WordListScan() {
  if (file_) std::fclose(file_);
}

// Opens the file, sizes the block, seeks to the data.
bool WordListScan::start() {
  boundary_ = wholeWord_ ? 32 : 0;
  const int32_t length = info_.recordLength;
  if (length <= 0 || fields_.empty()) {
    message("This database is not indexed.\r\nUnable to allocate memory for Search.", "Abort",
            Icon::Stop);
    return false;
  }
  file_ = std::fopen(info_.fileName.c_str(), "rb");
  if (!file_) {
    message("Unable to open the DAT file.  Did you add the .DAT extension? Aborting!",
            "Open File Error", Icon::Stop);
    return false;
  }
  std::fseek(file_, 0, SEEK_END);
  const long size = std::ftell(file_);
  const int32_t perBlock = kBlockBytes / length;
  long bytes = size - static_cast<long>(info_.dataOffset);
  bytes = std::min<long>(bytes, static_cast<long>(perBlock) * length);
  bytes -= bytes % length;
  if (bytes < length) bytes = length;  // an empty data area reads nothing
  if (std::fseek(file_, static_cast<long>(info_.dataOffset), SEEK_SET) != 0) {
    message("Seek start of data error", "seek error", Icon::Stop);
    return false;
  }
  fieldOffset_ = fields_[0].start - 1;
  fieldLength_ = fields_[0].lengthLess1 + 1;
  if (fieldOffset_ < 0 || fieldLength_ <= 0 || fieldOffset_ + fieldLength_ > length) {
    message("This database is not indexed.\r\nUnable to allocate memory for Search.", "Abort",
            Icon::Stop);
    return false;
  }
  for (Word& w : words_) prepare(w);
  const ScanLayout layout{length, info_.dataOffset, fieldOffset_, fieldLength_};
  kept_ = WordScanFile::find(info_.fileName, layout);
  if (kept_) {
    for (Word& w : words_) prepareKept(w);
  } else {
    block_.assign(static_cast<size_t>(bytes), 0);
    writer_.begin(info_.fileName, layout);
  }
  return true;
}

// What the kept scan file must show of a word for prepare()'s tests and
// the mode's primitive to have a chance: every test here follows from
// those, so that a word turned away here would fail them too.
void WordListScan::prepareKept(Word& w) const {
  const std::string& t = w.text;
  auto pairsOf = [](std::string_view bytes, bool throughTable) {
    uint64_t bits = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      if (throughTable) {
        a = UpperTable[a];
        b = UpperTable[b];
      }
      bits |= ScanPairBit(a, b);
    }
    return bits;
  };
  auto triplesOf = [](std::string_view bytes, bool throughTable) {
    uint64_t bits = 0;
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
      auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]),
           c = static_cast<unsigned char>(bytes[i + 2]);
      if (throughTable) {
        a = UpperTable[a];
        b = UpperTable[b];
        c = UpperTable[c];
      }
      bits |= ScanTripleBit(a, b, c);
    }
    return bits;
  };
  // The letters A to Z of bytes that stand in a field as they are, or (through
  // the table) in any form the table turns into them.
  auto lettersOf = [](std::string_view bytes) {
    uint32_t bits = 0;
    for (const char c : bytes) {
      const auto u = static_cast<unsigned char>(c);
      if (UpperTable[u] == u) bits |= ScanLetterBit(u);
    }
    return bits;
  };
  if (mode_ == StartsWithMode) {
    // The word stands whole in the field's first bytes.
    const size_t window =
        std::min(static_cast<size_t>(w.prefixLength), static_cast<size_t>(fieldLength_));
    if (t.empty() || window < t.size() || window - t.size() > 1) {
      w.never = t.empty() || window < t.size();
      return;
    }
    w.needPairs = pairsOf(t, true);
    w.needTriples = triplesOf(t, true);
    w.needPairsLetters = lettersOf(t);
    w.headBytes = static_cast<int>(window - t.size()) + 1;
    w.headFirst = static_cast<unsigned char>(t[0]);
  } else if (mode_ == ContainsMode) {
    w.never = t.empty();
    w.needPairs = pairsOf(t, true);
    w.needTriples = triplesOf(t, true);
    w.needPairsLetters = lettersOf(t);
  } else if (mode_ == SoundexMode) {
    // The letters of anyOf and alsoAnyOf, through the table.
    w.never = t.empty();
    if (!t.empty()) {
      w.needLetters = ScanLetterBit(static_cast<unsigned char>(t[0]));
      w.never = w.needLetters == 0;
    }
    if (t.size() >= 2)
      for (unsigned char u = 'A'; u <= 'Z'; ++u)
        if (SoundexDigit(u) == t[1]) w.anyLetters |= ScanLetterBit(u);
    if (t.size() >= 2 && w.anyLetters == 0) w.never = true;
    // Each digit of the code comes from a letter of the word.
    for (size_t i = 2; i < t.size(); ++i) {
      uint32_t group = 0;
      for (unsigned char u = 'A'; u <= 'Z'; ++u)
        if (SoundexDigit(u) == t[i]) group |= ScanLetterBit(u);
      if (group == 0) w.never = true;
      if (std::find(w.digitLetters.begin(), w.digitLetters.end(), group) == w.digitLetters.end())
        w.digitLetters.push_back(group);
    }
  } else if (mode_ == ApproximateMode && w.approx->needsAPiece()) {
    for (int i = 0; i < w.approx->pieceCount(); ++i) {
      w.pieceNeeds.push_back(pairsOf(w.approx->piece(i), w.approx->exact()));
      w.pieceTriples.push_back(triplesOf(w.approx->piece(i), w.approx->exact()));
      w.pieceLetters.push_back(lettersOf(w.approx->piece(i)));
    }
    // An edit touches at most two of the pattern's pairs (by place) and one
    // of its bytes: a part of the field within k edits holds at least
    // m - 1 - 2k of the pairs and m - k of the bytes as they stand. A byte
    // no letter column shows counts as held.
    const bool exact = w.approx->exact();
    auto asStored = [&](char c) {
      const auto u = static_cast<unsigned char>(c);
      return exact ? UpperTable[u] : u;
    };
    for (size_t i = 0; i + 1 < t.size(); ++i)
      w.patternPairs.push_back(ScanPairColumn(asStored(t[i]), asStored(t[i + 1])));
    w.pairsNeeded = static_cast<int>(w.patternPairs.size()) - 2 * degree_;
    for (const char c : t)
      if (ScanLetterBit(asStored(c)) != 0) w.patternLetters.push_back(asStored(c) - 'A');
    w.lettersNeeded = static_cast<int>(w.patternLetters.size()) - degree_;
  }
}

// The test of the field's first bytes, on its clipped text (blanks past it).
bool WordListScan::mayMatchKept(const Word& w, std::string_view text) const {
  if (w.headBytes == 0) return true;
  const unsigned char first = text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
  const unsigned char second = text.size() > 1 ? static_cast<unsigned char>(text[1]) : ' ';
  return first == w.headFirst || (w.headBytes >= 2 && second == w.headFirst);
}

namespace {

// The kept file's words are taken a few units (64 words each) at a time,
// their columns' bits in small buffers.
constexpr size_t kChunkUnits = 64;

// Column arithmetic over units [from, from + units) of the kept file's bit
// columns.
struct Columns {
  size_t from = 0, units = 0;
  uint64_t bits[kChunkUnits];
  void fill(uint64_t v) { std::fill(bits, bits + units, v); }
  void andWith(const uint64_t* c) {
    for (size_t u = 0; u < units; ++u) bits[u] &= c[from + u];
  }
  void orWith(const uint64_t* c) {
    for (size_t u = 0; u < units; ++u) bits[u] |= c[from + u];
  }
  void orWith(const Columns& c) {
    for (size_t u = 0; u < units; ++u) bits[u] |= c.bits[u];
  }
  bool any() const {
    return std::any_of(bits, bits + units, [](uint64_t b) { return b != 0; });
  }
};

// The words holding every pair bit, three bit and letter asked for.
void needAll(const WordScanFile& f, uint64_t pairs, uint64_t triples, uint32_t letters,
             Columns& out) {
  out.fill(~uint64_t{0});
  for (; triples != 0; triples &= triples - 1)
    out.andWith(f.tripleColumn(__builtin_ctzll(triples)));
  for (; pairs != 0; pairs &= pairs - 1) out.andWith(f.pairColumn(__builtin_ctzll(pairs)));
  for (; letters != 0; letters &= letters - 1) out.andWith(f.letterColumn(__builtin_ctz(letters)));
}

// The words holding one of the letters.
void needOne(const WordScanFile& f, uint32_t letters, Columns& out, Columns& work) {
  work.fill(0);
  for (; letters != 0; letters &= letters - 1) work.orWith(f.letterColumn(__builtin_ctz(letters)));
  for (size_t u = 0; u < out.units; ++u) out.bits[u] &= work.bits[u];
}

// The words holding at least `least` of the columns named (one named twice
// counts twice): each word's count kept in bit planes, a column added at a
// time.
template <class ColumnOf>
void needCount(const std::vector<int>& columns, ColumnOf&& columnOf, int least, Columns& out) {
  constexpr int kPlanes = 7;  // counts up to 127
  int width = 1;
  while (width < kPlanes && (size_t{1} << width) <= columns.size()) ++width;
  uint64_t planes[kPlanes][kChunkUnits];
  for (int b = 0; b < width; ++b) std::fill(planes[b], planes[b] + out.units, 0);
  for (const int column : columns) {
    const uint64_t* c = columnOf(column) + out.from;
    for (size_t u = 0; u < out.units; ++u) {
      uint64_t carry = c[u];
      for (int b = 0; b < width; ++b) {
        const uint64_t next = planes[b][u] & carry;
        planes[b][u] ^= carry;
        carry = next;
      }
    }
  }
  // count >= least, compared from the highest plane down.
  for (size_t u = 0; u < out.units; ++u) {
    uint64_t above = 0, equal = ~uint64_t{0};
    for (int b = width - 1; b >= 0; --b) {
      if ((least >> b) & 1) {
        equal &= planes[b][u];
      } else {
        above |= equal & planes[b][u];
        equal &= ~planes[b][u];
      }
    }
    out.bits[u] &= above | equal;
  }
}

// Asks the processor for the text of the candidate a few places on and the
// offsets of one further on, so that their lines come in while the ones
// before are tested.
void prefetchAhead(const WordScanFile& f, const std::vector<uint32_t>& candidates, size_t at) {
  constexpr size_t kTexts = 8, kOffsets = 16;
  if (at + kOffsets < candidates.size()) f.prefetchOffsets(candidates[at + kOffsets]);
  if (at + kTexts < candidates.size()) __builtin_prefetch(f.text(candidates[at + kTexts]).data());
}

// How a scan of the kept file shares its words among threads: at most
// `most` of them (the caller's among them), each taking leastWords words
// or more.
struct KeptScanThreads {
  size_t most = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
  size_t leastWords = 32768;
};

KeptScanThreads& keptScanThreads() {
  static KeptScanThreads threads;
  return threads;
}

}  // namespace

void setKeptScanThreads(int most, uint32_t leastWords) {
  const KeptScanThreads defaults;
  keptScanThreads() = {most > 0 ? static_cast<size_t>(most) : defaults.most,
                       leastWords > 0 ? leastWords : defaults.leastWords};
}

// The words of the kept file in units [fromUnit, toUnit) that hold what the
// search word needs: the columns of the bits it needs, and-ed (or or-ed).
void WordListScan::candidatesKept(const Word& w, size_t fromUnit, size_t toUnit,
                                  std::vector<uint32_t>& out) const {
  const WordScanFile& f = *kept_;
  const uint32_t n = f.words();
  Columns want, work, piece;
  out.clear();
  for (size_t from = fromUnit; from < toUnit; from += kChunkUnits) {
    want.from = work.from = piece.from = from;
    want.units = work.units = piece.units = std::min(kChunkUnits, toUnit - from);
    if (w.needLetters || w.anyLetters) {
      // The look-out takes a code's first letter where a word starts (first
      // in the field or after a byte that is no letter); it passes over the
      // rest of a word that starts with another letter, and a failed
      // candidate goes on within a word that started with that letter. Each
      // digit comes from a letter of its group.
      want.fill(~uint64_t{0});
      for (uint32_t l = w.needLetters; l != 0; l &= l - 1)
        want.andWith(f.startColumn(__builtin_ctz(l)));
      if (w.anyLetters) needOne(f, w.anyLetters, want, work);
      for (const uint32_t group : w.digitLetters) needOne(f, group, want, work);
    } else if (w.pieceNeeds.empty()) {
      needAll(f, w.needPairs, w.needTriples, w.needPairsLetters, want);
    } else {
      want.fill(0);
      for (size_t p = 0; p < w.pieceNeeds.size(); ++p) {
        needAll(f, w.pieceNeeds[p], w.pieceTriples[p], w.pieceLetters[p], piece);
        want.orWith(piece);
      }
      if (w.pairsNeeded > 0 && want.any())
        needCount(
            w.patternPairs, [&](int c) { return f.pairColumn(c); }, w.pairsNeeded, want);
      if (w.lettersNeeded > 0 && want.any())
        needCount(
            w.patternLetters, [&](int c) { return f.letterColumn(c); }, w.lettersNeeded, want);
    }
    const uint64_t* passed = f.passedOver();  // written since the file was made
    for (size_t u = 0; u < want.units; ++u)
      for (uint64_t bits = want.bits[u] & ~(passed ? passed[from + u] : 0); bits != 0;
           bits &= bits - 1) {
        const auto i =
            static_cast<uint32_t>((from + u) * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
        if (i < n) out.push_back(i);
      }
  }
}

// The words of the kept file in units [fromUnit, toUnit) that match, each
// search word's record numbers (ascending) into found: the words that may
// match are tested on their clipped texts (the field made again where the
// mode's own test wants it).
void WordListScan::scanKept(size_t fromUnit, size_t toUnit,
                            std::vector<MatchedRecordQueue>& found) {
  const WordScanFile& f = *kept_;
  std::vector<unsigned char> field(static_cast<size_t>(fieldLength_));
  std::vector<uint32_t> candidates;
  ApproxWork work;
  found.assign(words_.size(), {});
  for (size_t k = 0; k < words_.size(); ++k) {
    const Word& w = words_[k];
    if (w.never) continue;
    candidatesKept(w, fromUnit, toUnit, candidates);
    for (size_t c = 0; c < candidates.size(); ++c) {
      const uint32_t i = candidates[c];
      prefetchAhead(f, candidates, c);
      const std::string_view text = f.text(i);
      if (text.size() > field.size() || !mayMatchKept(w, text)) continue;
      bool hit = false;
      // The text is the field clipped: the mode's primitive decides on it
      // alone (the field's own tests only turn away fields it fails).
      if (mode_ == SoundexMode) {
        hit = SoundexFind(w.text, text, UpperTable) != 0;
      } else if (mode_ == ContainsMode) {
        hit = w.word->find(text) != 0;
      } else if (mode_ == ApproximateMode) {
        hit = w.approx->find(text, work) != 0;
      } else {
        std::memcpy(field.data(), text.data(), text.size());
        std::memset(field.data() + text.size(), ' ', field.size() - text.size());
        hit = testField(w, field.data(), fieldLength_);
      }
      if (!hit) continue;
      found[k].push_back(f.record(i));
    }
  }
}

// Every word of the kept file in one go; a long list is cut into ranges of
// whole units, each scanned by a thread of its own, and their matches taken
// in the ranges' order, as one scan of the whole would give them.
bool WordListScan::tickKept() {
  const KeptScanThreads& threads = keptScanThreads();
  const size_t units = kept_->columnUnits();
  const size_t helpers = std::clamp<size_t>(kept_->words() / threads.leastWords, 1, threads.most);
  // A few ranges a thread: one that starts late leaves its ranges to the
  // others.
  const size_t parts = helpers > 1 ? helpers * 4 : 1;
  std::vector<std::vector<MatchedRecordQueue>> found(parts);
  RunInParts(parts, helpers,
             [&](size_t p) { scanKept(units * p / parts, units * (p + 1) / parts, found[p]); });
  for (size_t k = 0; k < words_.size(); ++k)
    for (size_t p = 0; p < parts; ++p)
      for (const int32_t record : found[p][k]) {
        addMatched(*words_[k].matched, record);
        ++added_;
      }
  // The records written since the file was made, tested as the list read
  // raw tests them.
  for (const WordScanFile::Written& r : kept_->written())
    for (const Word& w : words_) {
      if (!testField(w, r.field.data(), fieldLength_)) continue;
      addMatched(*w.matched, r.record);
      ++added_;
    }
  recordNumber_ = info_.recordCount;
  percent_ = 100;
  return false;
}

// The word's pattern for the mode, and what a field must hold to be worth
// testing with it.
void WordListScan::prepare(Word& w) const {
  const auto patternLength = static_cast<int32_t>(w.text.size());
  w.prefixLength = patternLength + (wholeWord_ && patternLength < fieldLength_ ? 1 : 0);
  if (mode_ == ApproximateMode)
    w.approx = std::make_unique<ApproxPattern>(w.text, boundary_, startsWith_, degree_, UpperTable);
  else if (mode_ == ContainsMode || mode_ == StartsWithMode)
    w.word = std::make_unique<WordPattern>(w.text, boundary_);
  // A contained word's first two bytes side by side (or its one byte).
  if (mode_ == ContainsMode && !w.text.empty()) {
    if (w.text.size() >= 2) {
      w.pair = w.text.substr(0, 2);
    } else {
      w.anyOf.add(static_cast<unsigned char>(w.text[0]));
      w.anyOf.close();
    }
  }
  // A Soundex code's first letter, in any of the bytes the upper table turns
  // into it; and for a longer code a letter of its second digit. None such:
  // nothing matches.
  if (mode_ == SoundexMode && !w.text.empty()) {
    for (int c = 0; c < 256; ++c)
      if (UpperTable[c] == static_cast<unsigned char>(w.text[0]))
        w.anyOf.add(static_cast<unsigned char>(c));
    w.anyOf.close();
    if (w.text.size() >= 2) {
      for (int c = 0; c < 256; ++c) {
        const unsigned char u = UpperTable[c];
        if (u >= 'A' && u <= 'Z' && SoundexDigit(u) == w.text[1])
          w.alsoAnyOf.add(static_cast<unsigned char>(c));
      }
      w.alsoAnyOf.close();
    }
  }
}

// The primitive of the mode on one word-list field, its blanks clipped once;
// most fields are turned away before that by a byte they lack.
bool WordListScan::testField(const Word& w, const unsigned char* field, int32_t length) {
  const std::string_view raw(reinterpret_cast<const char*>(field), static_cast<size_t>(length));
  if (mode_ == StartsWithMode) {
    // Within the first bytes only: the word, and the byte after it for a
    // whole word. The word's first byte must stand where it can begin.
    const size_t window = std::min(static_cast<size_t>(w.prefixLength), raw.size());
    const size_t m = w.text.size();
    if (m == 0 || window < m) return false;
    bool begins = false;
    for (size_t i = 0; i + m <= window; ++i) begins = begins || raw[i] == w.text[0];
    return begins && w.word->find(ClipField(raw.substr(0, window))) != 0;
  }
  for (const ByteSet* set : {&w.anyOf, &w.alsoAnyOf})
    if (set->test && (set->count == 0 || !holdsAnyOf(field, raw.size(), set->bytes, set->lanes)))
      return false;
  if (!w.pair.empty() && !holdsPair(field, raw.size(), w.pair)) return false;
  if (w.approx && !w.approx->mayMatch(field, raw.size())) return false;
  const std::string_view f = ClipField(raw);
  switch (mode_) {
    case SoundexMode:
      return SoundexScan(w.text, f, UpperTable) != 0;
    case ApproximateMode:
      return w.approx->find(f, work_) != 0;
    case ContainsMode:
      return w.word->find(f) != 0;
    default:
      return false;
  }
}

// One block of whole records; deleted records are skipped.
bool WordListScan::tick() {
  if (kept_) return tickKept();
  const size_t got = std::fread(block_.data(), 1, block_.size(), file_);
  const size_t length = static_cast<size_t>(info_.recordLength);
  for (size_t at = 0; at + length <= got; at += length) {
    ++recordNumber_;
    const unsigned char* record = block_.data() + at;
    if (record[0] & kDatDeleted) continue;
    if (writer_.active()) writer_.add(recordNumber_, record + fieldOffset_);
    for (const Word& w : words_) {
      if (!testField(w, record + fieldOffset_, fieldLength_)) continue;
      addMatched(*w.matched, recordNumber_);
      ++added_;
    }
  }
  percent_ =
      info_.recordCount > 0
          ? static_cast<int32_t>(static_cast<int64_t>(recordNumber_) * 100 / info_.recordCount)
          : 100;
  if (got == block_.size()) return true;
  writer_.finish();  // the list read to its end
  return false;
}

namespace {
WordScanWindow& scanWindow() {
  static WordScanWindow window;
  return window;
}

// Runs a started scan in its window, or every block in turn without one;
// GlobalResponse says whether it read to the end (1) or was cancelled (2).
// 0 when the scan cannot start.
int runScan(WordListScan& scan) {
  if (!scan.start()) return 0;
  bool read = true;
  if (scanWindow())
    read = scanWindow()(scan);
  else
    while (scan.tick()) {
    }
  GlobalResponse = read ? 1 : 2;
  return 1;
}
}  // namespace

void setWordScanWindow(WordScanWindow window) { scanWindow() = std::move(window); }

// The scan in its window, or every block in turn without one.
int SINGLE_ONEFLD(MatchedRecordQueue& matched, const DatFileInfo& info,
                  const std::vector<DatFieldEntry>& fields, int mode, const std::string& text,
                  int degree, bool wholeWord, bool startsWith) {
  GlobalResponse = 2;
  WordListScan scan(matched, info, fields, mode, text, degree, wholeWord, startsWith);
  return runScan(scan);
}

// One pass for every word, in its window like a scan of one word.
int ScanForWords(std::vector<MatchedRecordQueue>& matched, const DatFileInfo& info,
                 const std::vector<DatFieldEntry>& fields, int mode,
                 const std::vector<std::string>& texts, int degree, bool wholeWord,
                 bool startsWith) {
  GlobalResponse = 2;
  matched.assign(texts.size(), {});
  if (texts.empty()) return 0;
  WordListScan scan(matched[0], info, fields, mode, texts[0], degree, wholeWord, startsWith);
  for (size_t i = 1; i < texts.size(); ++i) scan.alsoScan(matched[i], texts[i]);
  return runScan(scan);
}

// A scan for nothing, without its window: the list read to its end writes
// the kept file. One that is brought up to date by the records written
// since it was made is made again here (the scans after it need not read
// those).
bool PrepareWordScanFile(const std::string& listName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(listName, ec)) return false;
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  if (ReadDatHeader(listName, fields, info) != 1 || fields.empty() || info.recordLength <= 0)
    return false;
  const ScanLayout layout{info.recordLength, info.dataOffset, fields[0].start - 1,
                          fields[0].lengthLess1 + 1};
  if (const auto kept = WordScanFile::find(listName, layout); kept && kept->passedOver())
    std::filesystem::remove(listName + ".vmscan", ec);
  MatchedRecordQueue none;
  WordListScan scan(none, info, fields, StartsWithMode, std::string(), 0, false, true);
  if (!scan.start()) return false;
  while (scan.tick()) {
  }
  return true;
}

// The first scan after the list opens otherwise pays for every page of the
// kept file it reads (a page read for the first time costs as much as
// testing hundreds of words) and for starting its threads. The texts are
// read here, on the helpers while the caller goes on (a scan that comes
// before they are through is served first); the bit columns, read in runs,
// are mapped in one go with the file.
void ReadyWordScan(const std::string& listName) {
  const size_t threads = keptScanThreads().most;
  StartPartHelpers(threads);
  auto kept = WordScanFile::findAsMade(listName);
  if (!kept) return;
  const size_t parts = threads * 16;
  RunInBackground(parts, threads - 1,
                  [kept = std::move(kept), parts](size_t p) { kept->touch(p, parts); });
}

// The helpers are started now, ahead of the first opening: starting the
// threads costs about as much as the opening itself.
void ReadyWordScanOnOpen() {
  StartPartHelpers(keptScanThreads().most);
  setWordListOpened([] { ReadyWordScan(CurrentFileName(WordList())); });
}

// The finder over the caller's queues and state.
WordFinder::WordFinder(MatchedRecordQueue& matched, DatFileInfo& info,
                       const std::vector<DatFieldEntry>& fields, SearchState& state,
                       PhraseWordQueue& phrase)
    : matched_(matched), info_(info), fields_(fields), state_(state), phrase_(phrase) {}

// Starts With set, the file refreshed, a pending phrase search resumed.
bool WordFinder::open() {
  options.startsWith = true;
  if (ReadDatInfo(WordList(), info_) != 1) {
    message("Search Initialization Failed!", "Search Failure", Icon::Stop);
    response_ = 2;
    return false;
  }
  if (state_.PhraseFlag == 1 && state_.continuationPending()) {
    options.phrase = true;
    options.text = state_.PhraseText;
  }
  applyOptionRules();
  return true;
}

// Phrase forces exact words; Soundex excludes approximate matching.
void WordFinder::applyOptionRules() {
  if (options.phrase) {
    options.wholeWord = options.startsWith = true;
    options.soundex = options.approximate = false;
  }
  if (options.soundex) options.approximate = false;
  options.degree = std::clamp(options.degree, 1, 5);
}

namespace {

// The stop list's words as its key compares them (the whole field, upper
// case), copied from the file as it stood (its identity).
struct StopListCopy {
  std::mutex mutex;
  bool held = false;
  unsigned char identity[kFileIdentityBytes] = {};
  std::unordered_set<std::string> keys;
};

StopListCopy& stopListCopy() {
  static StopListCopy copy;
  return copy;
}

std::string stopKey(const std::string& word) {
  StopWordsRecord r{};
  setField(r.THEWORD, word);
  return upper(std::string_view(r.THEWORD, sizeof r.THEWORD));
}

// The copy of the stop list kept beside it ("<name>.vmstop"), so that the
// first look-up of a process need not open the list (which costs a few
// milliseconds): "VMSTOP01", the list's identity, the number of words, a
// hash of what follows, then each word's length (1 byte) and bytes. Used
// while the list is as it was (same identity) and the copy was written
// after its last change.
constexpr char kStopMagic[8] = {'V', 'M', 'S', 'T', 'O', 'P', '0', '1'};
constexpr size_t kStopHead = 8 + kFileIdentityBytes + 4 + 8;

// The kept copy's words when it is that of the list with this identity.
bool readStopCopy(const std::string& name, const struct stat& list, const unsigned char* identity,
                  std::unordered_set<std::string>& keys) {
  const std::string kept = name + ".vmstop";
  struct stat own {};
  if (::stat(kept.c_str(), &own) != 0 || own.st_size < static_cast<off_t>(kStopHead) ||
      own.st_size > (off_t{1} << 24) || !MadeAfter(list, own))
    return false;
  std::FILE* f = std::fopen(kept.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(own.st_size));
  const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  uint32_t count = 0;
  uint64_t hash = 0;
  if (!read || std::memcmp(bytes.data(), kStopMagic, 8) != 0 ||
      std::memcmp(bytes.data() + 8, identity, kFileIdentityBytes) != 0)
    return false;
  std::memcpy(&count, bytes.data() + 8 + kFileIdentityBytes, 4);
  std::memcpy(&hash, bytes.data() + 8 + kFileIdentityBytes + 4, 8);
  if (KeptFileHash(bytes.data() + kStopHead, bytes.size() - kStopHead) != hash) return false;
  std::unordered_set<std::string> words;
  size_t at = kStopHead;
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= bytes.size() || at + 1 + bytes[at] > bytes.size()) return false;
    words.emplace(reinterpret_cast<const char*>(bytes.data() + at + 1), bytes[at]);
    at += 1 + bytes[at];
  }
  if (at != bytes.size()) return false;
  keys.swap(words);
  return true;
}

// Writes the copy under a temporary name and renames it into place; a
// failure only costs the next process the reading of the list.
void writeStopCopy(const std::string& name, const unsigned char* identity,
                   const std::unordered_set<std::string>& keys) {
  std::vector<unsigned char> bytes(kStopHead);
  for (const std::string& k : keys) {
    if (k.size() > 255) return;
    bytes.push_back(static_cast<unsigned char>(k.size()));
    bytes.insert(bytes.end(), k.begin(), k.end());
  }
  std::memcpy(bytes.data(), kStopMagic, 8);
  std::memcpy(bytes.data() + 8, identity, kFileIdentityBytes);
  const auto count = static_cast<uint32_t>(keys.size());
  std::memcpy(bytes.data() + 8 + kFileIdentityBytes, &count, 4);
  const uint64_t hash = KeptFileHash(bytes.data() + kStopHead, bytes.size() - kStopHead);
  std::memcpy(bytes.data() + 8 + kFileIdentityBytes + 4, &hash, 8);
  const std::string kept = name + ".vmstop";
  const std::string temp = kept + ".new-" + std::to_string(getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  bool good = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  good = ::close(fd) == 0 && good;
  if (!good || std::rename(temp.c_str(), kept.c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

void WordFinder::forgetStopList() {
  StopListCopy& copy = stopListCopy();
  std::lock_guard lock(copy.mutex);
  copy.held = false;
  copy.keys.clear();
}

// Whether the word is on the stop list. A list that is not there holds no
// word (opening it would only make it, empty). The list is read once and
// its copy used while the file stays as it was; one held open (it may be
// being changed) is asked itself. The copy is kept only when the file's
// last change came before the clock's current tick: a later change then
// shows in its times.
bool WordFinder::onStopList(const std::string& word) {
  auto askTheFile = [&] {
    auto& sw = StopWords();
    sw.clear();
    setField(sw.rec().THEWORD, word);
    return sw.get(STO::BY_THEWORD) == store::Ok;
  };
  if (openCount(FileNo::StopWords) > 0) return askTheFile();
  const std::string name = BuildFileName(FileNo::StopWords);
  struct stat was {};
  if (::stat(name.c_str(), &was) != 0) return false;
  unsigned char identity[kFileIdentityBytes];
  FileIdentity(was, identity);
  StopListCopy& copy = stopListCopy();
  std::lock_guard lock(copy.mutex);
  if ((!copy.held || std::memcmp(copy.identity, identity, sizeof identity) != 0) &&
      readStopCopy(name, was, identity, copy.keys)) {
    copy.held = true;
    std::memcpy(copy.identity, identity, sizeof identity);
  }
  if (!copy.held || std::memcmp(copy.identity, identity, sizeof identity) != 0) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    copy.held = false;
    copy.keys.clear();
    OP_CLOSE(OpenShared, {FileNo::StopWords});
    auto& sw = StopWords();
    sw.set(STO::BY_THEWORD);
    bool whole = true;
    for (int rc; (rc = sw.next()) != store::NotAvailable;) {
      if (rc != store::Ok) {
        whole = false;
        break;
      }
      copy.keys.insert(upper(std::string_view(sw.rec().THEWORD, sizeof sw.rec().THEWORD)));
    }
    OP_CLOSE(CloseCounted, {FileNo::StopWords});
    struct stat is {};
    unsigned char after[kFileIdentityBytes];
    const bool same = ::stat(name.c_str(), &is) == 0 &&
                      (FileIdentity(is, after), std::memcmp(after, identity, sizeof after) == 0);
    copy.held = whole && same && ChangedBefore(was, now);
    std::memcpy(copy.identity, identity, sizeof identity);
    if (copy.held) writeStopCopy(name, identity, copy.keys);
    if (!whole) return askTheFile();
  }
  return copy.keys.count(stopKey(word)) != 0;
}

// The stop-word check of an exact-word search; false drops the word.
bool WordFinder::checkStopWord(const std::string& word, size_t index, bool& passed) {
  const bool applies =
      !options.soundex && !options.approximate && options.wholeWord && options.startsWith;
  bool stop = false;
  if (applies) {
    if (word.size() < 2) {
      stop = true;
    } else {
      stop = onStopList(word);
    }
  }
  if (!stop) {
    passed = true;
    return true;
  }
  if (options.phrase) {
    phrase_[index].stopWord = 1;
  } else {
    message("The word: " + word + " is a Non-Indexed Word.|It has been removed from the search.",
            "Non-Indexed Word", Icon::Information);
  }
  return false;
}

// Mode and search text for one word; false skips it after its warning.
bool WordFinder::prepareScan(std::string& word, int& mode, std::string& searchText, int& degree,
                             bool& whole, bool& starts) {
  degree = 0;
  whole = options.wholeWord;
  starts = options.startsWith;
  if (options.soundex) {
    if (word.size() < 2) {
      warn("To use Soundex you must type at least 2 letters.", "Too Few Letters");
      return false;
    }
    UpcaseBuffer(word);
    options.startsWith = false;
    if (!lettersOnly(word)) {
      warn("Soundex Search Requests May Only Contain Letters and Must be a Single Word.",
           "Only Letters Please");
      return false;
    }
    searchText = SoundexCode(word);
    if (searchText.empty()) {
      warn("There is no Soundex equivalent for that word.  Please choose a different search word.",
           "Soundex Error");
      return false;
    }
    mode = SoundexMode;
    whole = starts = false;
    return true;
  }
  if (options.approximate) {
    if (!options.startsWith) UpcaseBuffer(word);
    if (word.size() < 2) {
      warn("To use Approximate Matching you must type at least 2 letters.", "Too Few Letters");
      return false;
    }
    mode = ApproximateMode;
    degree = options.degree;
  } else if (options.startsWith) {
    mode = StartsWithMode;
  } else {
    UpcaseBuffer(word);
    mode = ContainsMode;
  }
  searchText = word;
  return true;
}

// The OK button: split, check, scan each word.
bool WordFinder::ok() {
  phrase_.clear();
  state_.PhraseFlag = options.phrase ? 1 : 0;
  state_.PhraseText = options.text;
  state_.clearPositions();
  std::string text = options.text.substr(0, std::min<size_t>(40, options.text.size()));
  UpcaseBuffer(text);
  SplitSearchWords(text, phrase_);
  if (phrase_.empty()) {
    response_ = 2;
    warn("No searchwords!|Please type a what you want to find or press cancel.", "Blank Search");
    return false;
  }
  bool anyPassed = false, anyScanned = false;
  if (options.phrase) {
    scanPhraseWords(anyPassed, anyScanned);

    if (options.phrase && !anyPassed) {
      response_ = 2;
      warn(
          "All of the words are on the stoplist (non-indexed).|Please type valid words or "
          "cancel!",
          "No valid searchwords");
      return false;
    }
    return anyScanned;
  }
  for (size_t i = 0; i < phrase_.size(); ++i) {
    std::string word = phrase_[i].word;
    if (!checkStopWord(word, i, anyPassed)) continue;
    int mode = 0, degree = 0;
    bool whole = false, starts = false;
    std::string searchText;
    if (!prepareScan(word, mode, searchText, degree, whole, starts)) continue;
    anyScanned = true;
    MatchedRecordQueue mine;
    const int r =
        SINGLE_ONEFLD(mine, info_, fields_, mode, clipped(searchText), degree, whole, starts);
    if (r == 0 || GlobalResponse == 2) {
      response_ = 2;
      matched_.clear();
      break;
    }
    for (int32_t rec : mine) addMatched(matched_, rec);
    response_ = 1;
    if (options.phrase && mine.empty()) {
      warn("One of the words in the phrase was not found in any document.|Word: " + word,
           "No matches");
      state_.PhraseFlag = 0;
      options.phrase = false;
      response_ = 2;
      break;
    }
  }

  if (options.phrase && !anyPassed) {
    response_ = 2;
    warn("All of the words are on the stoplist (non-indexed).|Please type valid words or cancel!",
         "No valid searchwords");
    return false;
  }
  return anyScanned;
}

// A phrase's words (no warning comes before their scans) looked for in one
// pass; then taken in order as if each had been scanned on its own: the
// first without a match ends the phrase search, and the words after it are
// left unchecked (their stop-word marks unset), as they would not have been
// reached.
void WordFinder::scanPhraseWords(bool& anyPassed, bool& anyScanned) {
  std::vector<size_t> at;
  std::vector<std::string> texts;
  int mode = 0, degree = 0;
  bool whole = false, starts = false;
  for (size_t i = 0; i < phrase_.size(); ++i) {
    std::string word = phrase_[i].word;
    if (!checkStopWord(word, i, anyPassed)) continue;
    std::string searchText;
    if (!prepareScan(word, mode, searchText, degree, whole, starts)) continue;
    at.push_back(i);
    texts.push_back(clipped(searchText));
  }
  if (texts.empty()) return;
  anyScanned = true;
  auto leaveUnreached = [&](size_t last) {
    for (size_t i = last + 1; i < phrase_.size(); ++i) phrase_[i].stopWord = 0;
  };
  std::vector<MatchedRecordQueue> found;
  const int r = ScanForWords(found, info_, fields_, mode, texts, degree, whole, starts);
  if (r == 0 || GlobalResponse == 2) {
    response_ = 2;
    matched_.clear();
    leaveUnreached(at[0]);
    return;
  }
  for (size_t n = 0; n < texts.size(); ++n) {
    for (int32_t rec : found[n]) addMatched(matched_, rec);
    response_ = 1;
    if (found[n].empty()) {
      warn("One of the words in the phrase was not found in any document.|Word: " +
               phrase_[at[n]].word,
           "No matches");
      state_.PhraseFlag = 0;
      options.phrase = false;
      response_ = 2;
      leaveUnreached(at[n]);
      return;
    }
  }
}

}  // namespace vm
