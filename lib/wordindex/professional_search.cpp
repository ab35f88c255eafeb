// The professional search dialog's logic: opening and closing, the found
// words and the two term lists. The search run is in search_run.cpp.
#include "lib/wordindex/professional_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/wordindex/phrase_check.h"
#include "platform/core/file_identity.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// WordListFileInfo and DatFieldQueue of the program run.
struct WordListHeader {
  bool read = false;
  DatFileInfo info;
  std::vector<DatFieldEntry> fields;
};
// The one copy of the program run.
WordListHeader& header() {
  static WordListHeader h;
  return h;
}

// The dialog's warnings carry the exclamation icon.
void warn(const std::string& text, const std::string& title) {
  message(text, title, Icon::Exclamation);
}

// Inserts a term keeping the list sorted by word; false when listed already.
bool insertTerm(SearchTermQueue& list, SearchTerm term) {
  auto at = std::lower_bound(list.begin(), list.end(), term.word,
                             [](const SearchTerm& t, const std::string& w) { return t.word < w; });
  if (at != list.end() && at->word == term.word) return false;
  list.insert(at, std::move(term));
  return true;
}

}  // namespace

// The next opening reads the word-list header again (tests).
void ProfessionalSearch::forgetHeader() { header() = WordListHeader{}; }

// The dialog over the browse's queues and state.
ProfessionalSearch::ProfessionalSearch(SearchResultQueue& results, SearchWordQueue& words,
                                       SearchTermQueue& orTerms, SearchTermQueue& andTerms,
                                       PhraseWordQueue& phrase, FoundWordQueue& found,
                                       SearchState& state)
    : results_(results),
      words_(words),
      orTerms_(orTerms),
      andTerms_(andTerms),
      phrase_(phrase),
      found_(found),
      state_(state) {}

// Files still open (the dialog was not closed) are closed.
ProfessionalSearch::~ProfessionalSearch() {
  if (filesOpen_) closeFiles();
}

void ProfessionalSearch::closeFiles() {
  MsgText().readSpread(false);
  MasIdx().readSpread(false);
  OP_CLOSE(CloseCounted, {FileNo::MsgText, FileNo::MasIdx, FileNo::WordList});
  filesOpen_ = false;
}

// The term lists are taken over and the caller's queues emptied.
void ProfessionalSearch::open() {
  for (auto& t : andTerms_) andList.push_back(t);
  for (auto& t : orTerms_) orList.push_back(t);
  andTerms_.clear();
  orTerms_.clear();
  response_ = 2;
  OP_CLOSE(OpenShared, {FileNo::MsgText, FileNo::MasIdx, FileNo::WordList});
  filesOpen_ = true;
  // The walk, the filters and the phrase check read pages all over the
  // texts and the index, most of them once.
  MsgText().readSpread(true);
  MasIdx().readSpread(true);
  auto& h = header();
  if (!h.read) {
    h.fields.clear();
    h.info = DatFileInfo{};
    if (ReadDatHeader(WordList(), h.fields, h.info) == 1) {
      h.read = true;
      h.info.recordPrefix = "WOR";
      NoOp("WOR");
    }
  }
}

// The Insert button (FindWords).
bool ProfessionalSearch::insert(const FinderOptions& options, bool pressNext) {
  auto& h = header();
  if (!copied_) {
    if (!h.read) {
      warn("Search Could not be initialized.|Try Again Later.", "Search Not Available");
      return false;
    }
    info_ = h.info;
    fields_ = h.fields;
    copied_ = true;
  }
  matched_.clear();
  WordFinder finder(matched_, info_, fields_, state_, phrase_);
  if (!finder.open()) return false;
  if (pressNext) {
    finder.next();
  } else {
    finder.options = options;
    finder.applyOptionRules();
    finder.ok();
  }
  if (finder.response() != 1) return false;
  if (!state_.continuationPending()) refreshFoundWords();
  if (state_.PhraseFlag != 1) {
    phrase_.clear();
    return false;
  }
  words_.clear();
  if (found_.empty()) {
    state_.PhraseFlag = 0;
    return false;
  }
  if (!state_.continuationPending()) {
    orList.clear();
    andList.clear();
    allFoundToAnd();
    invalidate();
  }
  RunSearch();
  if (!results_.empty() && !phrase_.empty()) PARCEBLOB(phrase_, results_, state_);
  response_ = 1;
  return true;
}

namespace {

// The word-list records read raw, kept for the next searches while the list
// stays as it was (its identity): only when its last change came before the
// clock's tick at the reading, so that any later change shows in its times.
struct KeptRecords {
  std::mutex mutex;
  std::string name;
  unsigned char identity[kFileIdentityBytes] = {};
  // By record number: whether it is live, and the record.
  std::unordered_map<int32_t, std::pair<bool, WordListRecord>> records;
};

KeptRecords& keptRecords() {
  static KeptRecords kept;
  return kept;
}

constexpr size_t kMostKeptRecords = 200000;

// Each live record of the numbers (ascending) to add(), read raw unless
// kept; false when the list cannot be read as it stands.
template <class Add>
bool readRawRecords(const DatFileInfo& info, const std::vector<int32_t>& numbers, Add&& add) {
  struct stat was {};
  if (::stat(info.fileName.c_str(), &was) != 0) return false;
  unsigned char identity[kFileIdentityBytes];
  FileIdentity(was, identity);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  KeptRecords& kept = keptRecords();
  std::lock_guard lock(kept.mutex);
  if (kept.name != info.fileName || std::memcmp(kept.identity, identity, sizeof identity) != 0 ||
      kept.records.size() > kMostKeptRecords) {
    kept.records.clear();
    kept.name = info.fileName;
    std::memcpy(kept.identity, identity, sizeof identity);
  }
  std::vector<int32_t> missing;
  for (const int32_t n : numbers)
    if (!kept.records.count(n)) missing.push_back(n);
  const bool read =
      missing.empty() || ReadDatRecords(info, missing, [&](int32_t n, const unsigned char* stored) {
        WordListRecord r;
        std::memcpy(&r, stored + kDatRecordPrefix, sizeof r);
        kept.records[n] = {(stored[0] & kDatDeleted) == 0, r};
      });
  struct stat is {};
  unsigned char after[kFileIdentityBytes];
  const bool same = ::stat(info.fileName.c_str(), &is) == 0 &&
                    (FileIdentity(is, after), std::memcmp(after, identity, sizeof after) == 0);
  if (read && same)
    for (const int32_t n : numbers) {
      const auto it = kept.records.find(n);
      if (it != kept.records.end() && it->second.first) add(it->second.second);
    }
  if (!read || !same || !ChangedBefore(was, now)) {
    kept.records.clear();
    kept.name.clear();
  }
  return read && same;
}

}  // namespace

// The found-word list from the matched word-list records. They are read
// raw from the list, as the word scan read them; when that read fails,
// through the file.
void ProfessionalSearch::refreshFoundWords() {
  if (matched_.empty()) return;
  found_.clear();
  found_.reserve(matched_.size());
  // In the records' order; then sorted by word, the first of equal words
  // kept.
  auto add = [&](const WordListRecord& r) {
    found_.push_back(FoundWord{r.WORDCOUNT, fieldText(r.THEWORD), r.WORDID, 0});
  };
  auto byWord = [this] {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const FoundWord& a, const FoundWord& b) { return a.word < b.word; });
    found_.erase(
        std::unique(found_.begin(), found_.end(),
                    [](const FoundWord& a, const FoundWord& b) { return a.word == b.word; }),
        found_.end());
  };
  // The stored record: the status byte and the driver's bytes, then the
  // record as the file hands it over.
  const bool raw =
      info_.recordLength == kDatRecordPrefix + static_cast<int>(sizeof(WordListRecord));
  if (raw && readRawRecords(info_, matched_, add)) return byWord();
  found_.clear();
  auto& wl = WordList();
  for (int32_t record : matched_)
    if (wl.getByPosition(record) == store::Ok) add(wl.rec());
  byWord();
}

// Every found word into the AND list (a phrase search).
void ProfessionalSearch::allFoundToAnd() {
  for (const auto& f : found_) insertTerm(andList, {"", f.word, f.hits, f.wordId, 0});
}

// SelectAll: every found word marked.
void ProfessionalSearch::selectAll() {
  for (auto& f : found_) f.mark = 1;
}

// Delete under the found-word list.
void ProfessionalSearch::deleteFound() {
  // With nothing marked the window beeps and focuses the list.
  std::erase_if(found_, [](const FoundWord& f) { return f.mark == 1; });
}

// OR ----> and AND ---->.
bool ProfessionalSearch::addToList(List list) {
  bool anyMarked = std::any_of(found_.begin(), found_.end(), [](auto& f) { return f.mark; });
  bool took = false;
  // Room for every word at once (a search of many words fills a long list).
  listOf(list).reserve(listOf(list).size() + found_.size());
  for (auto& f : found_) {
    const bool take = anyMarked ? f.mark == 1 : found_.size() == 1;
    if (!take) continue;
    f.mark = 0;
    insertTerm(listOf(list), {"", f.word, f.hits, f.wordId, 0});
    took = true;
  }
  if (took) {
    invalidate();
  } else if (found_.empty()) {
    warn("Please use the Insert Button to Locate words of Interest!|Then Try Again.",
         "No Search Words");
  } else {
    warn("Please Click on a Search Word to Select it then Try Again", "Nothing Selected");
  }
  return took;
}

// Delete under the term lists.
void ProfessionalSearch::deleteMarked(List list) {
  if (list == List::None) {
    warn("Please Pick an Entry in one of the Lists Above to Delete and Try Again.",
         "Pick One First");
    return;
  }
  auto& l = listOf(list);
  const auto before = l.size();
  std::erase_if(l, [](const SearchTerm& t) { return t.mark == 1; });
  if (l.size() == before) {
    warn("Please Click on a Search Word in one of the Lists Above to Delete and Try Again.",
         "Nothing Selected");
    return;
  }
  invalidate();
}

// DeleteAll: both lists emptied.
void ProfessionalSearch::deleteAll() {
  for (auto* l : {&orList, &andList}) {
    if (l->empty()) continue;
    l->clear();
    invalidate();
  }
}

// Not: the marked entries toggle their NOT marker.
void ProfessionalSearch::toggleNot(List list) {
  if (list == List::None) {
    warn("Please Pick an Entry in one of the Lists Above to Delete and Try Again.",
         "Pick One First");
    return;
  }
  bool any = false;
  for (auto& t : listOf(list)) {
    if (t.mark != 1) continue;
    t.notMarker = t.isNot() ? "" : "NOT";
    t.mark = 0;
    any = true;
  }
  if (!any) {
    warn("Please Click on a Search Word in one of the Lists Above to NOT and Try Again.",
         "Nothing Selected");
    return;
  }
  invalidate();
}

// Get Msgs: a fresh search.
void ProfessionalSearch::getMsgs() {
  invalidate();
  RunSearch();
  response_ = 1;
}

// Next Block: the pending search goes on.
void ProfessionalSearch::nextBlock() {
  RunSearch();
  response_ = 1;
}

// Closing: the lists go back (response 1) or everything is cleared.
void ProfessionalSearch::close() {
  if (response_ == 2) {
    results_.clear();
    words_.clear();
    state_ = SearchState{};
    state_.Invalid = 1;
  } else {
    andTerms_.reserve(andTerms_.size() + andList.size());
    orTerms_.reserve(orTerms_.size() + orList.size());
    for (auto& t : andList) andTerms_.push_back(t);
    for (auto& t : orList) orTerms_.push_back(t);
  }
  if (filesOpen_) closeFiles();
  GlobalResponse = response_;
}

}  // namespace vm
