#pragma once
// The professional search (BUILDSEARCH): collect index words with the word
// finder, arrange them into the OR list ("Must Contain One or More of
// These:") and the AND list ("Must Contain ALL of These:"), each entry
// optionally NOT, and search the word index for the matching messages.
// Plain logic of the dialog; its window forwards the buttons here.
//
// SearchState moves between invalid (the next run starts afresh),
// continuable (a resume position is set: Next Block goes on) and complete.
#include <functional>
#include <vector>

#include "lib/wordindex/dat_reader.h"
#include "lib/wordindex/search_types.h"
#include "lib/wordindex/word_finder.h"

namespace vm {

class ProfessionalSearch {
 public:
  enum class List { None, Or, And };

  ProfessionalSearch(SearchResultQueue& results, SearchWordQueue& words, SearchTermQueue& orTerms,
                     SearchTermQueue& andTerms, PhraseWordQueue& phrase, FoundWordQueue& found,
                     SearchState& state);
  ~ProfessionalSearch();

  // Opening: term lists taken over, files opened, the word-list header read
  // once per program run.
  void open();
  // Insert: the word finder with these options (or its Next button); true
  // when the dialog closes (a phrase search ran).
  bool insert(const FinderOptions& options, bool pressNext = false);
  void selectAll();
  void deleteFound();
  // OR ----> / AND ---->: the marked found words (or the only one) join the list.
  bool addToList(List list);
  void deleteMarked(List list);
  void deleteAll();
  void toggleNot(List list);
  // Get Msgs / Next Block: the search runs and the dialog closes.
  void getMsgs();
  void nextBlock();
  // Cancel or Close: the dialog closes with response 2.
  void cancel() { response_ = 2; }
  // Closing: hands back the lists (response 1) or clears everything (2).
  void close();

  bool nextBlockEnabled() const { return state_.continuationPending() && state_.Invalid == 0; }
  int response() const { return response_; }
  SearchTermQueue orList, andList;
  // Answers to the questions "Too Many Matches" and "Search More?" go
  // through the message presenter.

  // The search run, public for the tests of its passes.
  void RunSearch();

  // Process-wide header of the word list (read once per program run).
  static void forgetHeader();

 private:
  void invalidate() { state_.invalidate(); }
  void closeFiles();
  bool searchOnce();
  void scanWithQuestion();
  void walkInPasses();
  void ChooseAndWord();
  void SumOrCounts();
  void WalkIndexBlock();
  bool walkAnd();
  bool walkOr();
  bool walkWord(int32_t wordId, store::Position resumeAt, store::Position& stopAt);
  bool walkWordList(uint32_t id, store::Position resumeAt, store::Position& stopAt);
  bool addWalked(uint32_t id);
  void markListed();
  bool markListed(uint32_t id);
  void mergeFresh();
  void FilterByAnd();
  bool readTermAmongHits(const SearchTerm& term, std::vector<uint32_t>& ids);
  void FilterByOr();
  void ScanTextsBlock();
  bool textMeetsAndList(uint32_t id);
  bool textMeetsOrList(uint32_t id);
  bool pairExists(uint32_t id, int32_t wordId);
  bool addHit(uint32_t id, char tag);
  void addWord(const std::string& word);
  void refreshFoundWords();
  void allFoundToAnd();
  SearchTermQueue& listOf(List list) { return list == List::Or ? orList : andList; }

  SearchResultQueue& results_;
  SearchWordQueue& words_;
  SearchTermQueue& orTerms_;
  SearchTermQueue& andTerms_;
  PhraseWordQueue& phrase_;
  FoundWordQueue& found_;
  SearchState& state_;
  int response_ = 2;
  int32_t counter_ = 0;
  bool filesOpen_ = false;
  bool copied_ = false;
  DatFileInfo info_;
  std::vector<DatFieldEntry> fields_;
  MatchedRecordQueue matched_;
  std::vector<uint32_t> fresh_;
  std::vector<uint64_t> listed_;
  std::vector<uint32_t> walkIds_;  // a piece of the walked word's list
};

}  // namespace vm
