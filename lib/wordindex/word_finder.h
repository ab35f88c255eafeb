#pragma once
// The word finder: turns typed text into index words by scanning the word
// list's DAT file raw, in one of four match modes, and collects the record
// numbers of the matching words. Plain logic of the dialog "Find one or more
// Indexed Words"; the window shows its options and calls ok() or next().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/wordindex/dat_reader.h"
#include "lib/wordindex/match.h"
#include "lib/wordindex/search_types.h"
#include "lib/wordindex/word_scan_file.h"

namespace vm {

// Match modes of the word scan.
enum ScanMode { SoundexMode = 1, ApproximateMode = 2, ContainsMode = 3, StartsWithMode = 4 };

// MatchedRecordQueue: word-list record numbers (from 1, deleted ones
// counted), ascending.
using MatchedRecordQueue = std::vector<int32_t>;

// Every word of the text by the word rule, upper-cased, cut to 40.
void SplitSearchWords(std::string_view text, PhraseWordQueue& words);
// Every byte through UpperTable.
void UpcaseBuffer(std::string& buffer);

// One scan of the word list (SINGLE_ONEFLD), read block by block.
class WordListScan {
 public:
  WordListScan(MatchedRecordQueue& matched, const DatFileInfo& info,
               const std::vector<DatFieldEntry>& fields, int mode, std::string text, int degree,
               bool wholeWord, bool startsWith);
  ~WordListScan();
  // Another word of the same mode looked for in the same pass, its matches
  // into its own queue (before start()).
  void alsoScan(MatchedRecordQueue& matched, std::string text);
  // Opens the file and prepares the block; false after a stop message.
  bool start();
  // Reads and tests one block; false when the file is exhausted.
  bool tick();
  int32_t percent() const { return percent_; }
  int32_t matchesAdded() const { return added_; }

 private:
  // Up to four bytes one of which a field must hold (unused when test is
  // false); the bytes repeat the last one to fill the four, each also
  // spread over sixteen lanes for the vector compare.
  struct ByteSet {
    bool test = false;
    int count = 0;
    unsigned char bytes[4] = {};
    alignas(16) unsigned char lanes[4][16] = {};
    void add(unsigned char b) {
      if (count < 4) bytes[count] = b;
      ++count;
    }
    void close() {
      test = count <= 4;
      for (int i = count; i > 0 && i < 4; ++i) bytes[i] = bytes[count - 1];
      for (int i = 0; i < 4; ++i)
        for (auto& lane : lanes[i]) lane = bytes[i];
    }
  };
  // A word looked for, prepared once per scan.
  struct Word {
    MatchedRecordQueue* matched;
    std::string text;
    int32_t prefixLength = 0;
    std::unique_ptr<WordPattern> word;
    std::unique_ptr<ApproxPattern> approx;
    // What a field must hold to match at all, looked for in the field as it
    // lies: one of the bytes of anyOf (and of alsoAnyOf), or the two bytes of
    // pair side by side.
    ByteSet anyOf, alsoAnyOf;
    std::string pair;
    // The same, as the kept scan file holds it: the pairs of neighbouring
    // bytes, the threes and the letters a field must hold (all of needPairs,
    // needTriples and needPairsLetters, or all of one piece's pieceNeeds,
    // pieceTriples and pieceLetters),
    // the letters that must start a word in it (all of needLetters), one
    // letter of anyLetters when not 0 and of each group of digitLetters
    // (a Soundex code's digits), and its first byte (or one of its first
    // two) when headFirst is set.
    uint64_t needPairs = 0, needTriples = 0;
    uint32_t needPairsLetters = 0;
    std::vector<uint64_t> pieceNeeds, pieceTriples;
    std::vector<uint32_t> pieceLetters;
    // The pair bit of each place of the pattern (approximate) and the letter
    // of each place a letter column shows, and how many of each a field
    // must hold at least (none when 0 or less).
    std::vector<int> patternPairs, patternLetters;
    int pairsNeeded = 0, lettersNeeded = 0;
    uint32_t needLetters = 0, anyLetters = 0;
    std::vector<uint32_t> digitLetters;
    bool never = false;
    int headBytes = 0;
    unsigned char headFirst = 0;
  };
  void prepare(Word& w) const;
  void prepareKept(Word& w) const;
  bool mayMatchKept(const Word& w, std::string_view text) const;
  void candidatesKept(const Word& w, size_t fromUnit, size_t toUnit,
                      std::vector<uint32_t>& out) const;
  void scanKept(size_t fromUnit, size_t toUnit, std::vector<MatchedRecordQueue>& found);
  bool testField(const Word& w, const unsigned char* field, int32_t length);
  bool tickKept();

  const DatFileInfo& info_;
  const std::vector<DatFieldEntry>& fields_;
  int mode_;
  int degree_;
  bool wholeWord_;
  bool startsWith_;
  unsigned char boundary_ = 0;
  std::vector<Word> words_;
  std::FILE* file_ = nullptr;
  std::vector<unsigned char> block_;
  int32_t recordNumber_ = 0;
  int32_t fieldOffset_ = 0;
  int32_t fieldLength_ = 0;
  int32_t percent_ = 0;
  int32_t added_ = 0;
  ApproxWork work_{};
  // The kept scan file when it matches the list; else the file made from
  // this scan's reading of the list.
  std::shared_ptr<const WordScanFile> kept_;
  WordScanFileWriter writer_;
};

// The window of a word scan (" Finding a Keyword"): steps a started scan on
// timer ticks, one block a tick; true when the file was read to its end,
// false after Cancel. Without a window (the logic's tests) the blocks are
// read back to back.
using WordScanWindow = std::function<bool(WordListScan& scan)>;
void setWordScanWindow(WordScanWindow window);

// The most threads a scan of the kept scan file shares the list's words
// among, and the fewest words each of them takes (tests; 0 for the usual:
// 4, fewer on fewer cores, and 32768).
void setKeptScanThreads(int most, uint32_t leastWords);

// Runs a whole scan: 1 when it ran (GlobalResponse 1 when the file was read
// to its end, 2 when it was cancelled), 0 when it could not start.
VM_API int SINGLE_ONEFLD(MatchedRecordQueue& matched, const DatFileInfo& info,
                         const std::vector<DatFieldEntry>& fields, int mode,
                         const std::string& text, int degree, bool wholeWord, bool startsWith);

// Several words of one mode in one pass of the word list, each word's
// matches into its own queue; 1 when it ran (GlobalResponse as above), 0
// when it could not start.
int ScanForWords(std::vector<MatchedRecordQueue>& matched, const DatFileInfo& info,
                 const std::vector<DatFieldEntry>& fields, int mode,
                 const std::vector<std::string>& texts, int degree, bool wholeWord,
                 bool startsWith);

// Reads the whole word list and writes the kept scan file beside it when
// that is missing or out of date (after the list was written, also when the
// records written since are kept beside the list), so that the next scan
// need not read the list; false when the list cannot be read.
VM_API bool PrepareWordScanFile(const std::string& listName);

// Maps the list's kept scan file (when it is up to date) and has the pages
// of its words' texts read once on the threads a scan shares its words
// among (without waiting for them), so that the first scan finds them at
// hand; called when the list is opened to be read.
VM_API void ReadyWordScan(const std::string& listName);
// From now on each time the word list opens to be read; the threads are
// started now.
VM_API void ReadyWordScanOnOpen();

// The finder's options, as the dialog's check boxes hold them.
struct FinderOptions {
  std::string text;  // up to 40 characters
  bool soundex = false;
  bool startsWith = true;  // set each time the dialog opens
  bool wholeWord = false;
  bool approximate = false;
  bool phrase = false;
  int degree = 1;  // 1 to 5
};

// The dialog's logic (SINGLE_UI).
class WordFinder {
 public:
  WordFinder(MatchedRecordQueue& matched, DatFileInfo& info,
             const std::vector<DatFieldEntry>& fields, SearchState& state, PhraseWordQueue& phrase);
  // Opening: refreshes the file information; false (response 2) when it fails.
  bool open();
  FinderOptions options;
  // The OK button: true when the finder closes (at least one word scanned).
  bool ok();
  // The Next button: response 1, the finder closes.
  void next() { response_ = 1; }
  int response() const { return response_; }
  // Applies the rules between the options (as clicking them would).
  void applyOptionRules();
  // The process's copy of the stop list is dropped (tests).
  static void forgetStopList();

 private:
  bool checkStopWord(const std::string& word, size_t index, bool& passed);
  bool onStopList(const std::string& word);
  bool prepareScan(std::string& word, int& mode, std::string& searchText, int& degree, bool& whole,
                   bool& starts);
  void scanPhraseWords(bool& anyPassed, bool& anyScanned);

  MatchedRecordQueue& matched_;
  DatFileInfo& info_;
  const std::vector<DatFieldEntry>& fields_;
  SearchState& state_;
  PhraseWordQueue& phrase_;
  int response_ = 2;
};

}  // namespace vm
