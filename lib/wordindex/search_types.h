#pragma once
// The queues and the state that the message browses own and hand to the
// professional search, kept between calls so that a search can go on block
// by block.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/store/record_file.h"

namespace vm {

// SearchResultQueue entry: a matching message or mail; tag blank from the
// index walk, 'M' from the text scan. Kept by id descending, each id once.
struct SearchHit {
  uint32_t id = 0;
  char tag = ' ';
  bool operator==(const SearchHit&) const = default;
};
using SearchResultQueue = std::vector<SearchHit>;

// SearchWordQueue: the words to highlight, ascending, each once.
using SearchWordQueue = std::vector<std::string>;

// SearchTermQueue entry (OR and AND lists), sorted by word, each word once.
struct SearchTerm {
  std::string notMarker;  // "NOT" or blank
  std::string word;
  int32_t count = 0;
  int32_t wordId = 0;
  uint8_t mark = 0;
  bool isNot() const { return notMarker == "NOT"; }
};
using SearchTermQueue = std::vector<SearchTerm>;

// FoundWordQueue entry: a word the word finder found, sorted by word.
struct FoundWord {
  int32_t hits = 0;
  std::string word;
  int32_t wordId = 0;
  uint8_t mark = 0;
};
using FoundWordQueue = std::vector<FoundWord>;

// PhraseWordQueue entry: a typed word in phrase order.
struct PhraseWord {
  std::string word;
  int16_t stopWord = 0;  // 1: a stop word inside a phrase
};
using PhraseWordQueue = std::vector<PhraseWord>;

// SearchState: whether a search may be continued, and from where.
struct SearchState {
  int16_t Invalid = 1;
  std::string Marker;
  uint32_t ScanPosition = 0;  // message number the text scan stopped at; 0 none
  int32_t AndWalkDone = 0;
  store::Position OrPosition = 0;   // MasIdx entry the OR walk stopped at; 0 none
  store::Position AndPosition = 0;  // MasIdx entry the AND walk stopped at; 0 none
  int32_t AndFilterOff = 0;
  int32_t AndWordIndex = 0;  // 1-based in the AND list; 0 none
  int32_t SmallestAndCount = 0;
  int32_t OrDone = 0;
  int32_t OrCountSum = 0;
  int32_t OrWordIndex = 0;  // 1-based in the OR list
  int16_t PhraseFlag = 0;
  std::string PhraseText;

  bool continuationPending() const {
    return ScanPosition != 0 || OrPosition != 0 || AndPosition != 0;
  }
  void clearPositions() {
    ScanPosition = 0;
    OrPosition = 0;
    AndPosition = 0;
  }
  void invalidate() {
    Invalid = 1;
    clearPositions();
  }
};

// The lists and state of the professional search, kept by the window that
// runs it between searches, so that a search can be continued and the
// dialog opens on the last query.
struct SearchLists {
  SearchResultQueue results;
  SearchWordQueue words;
  SearchTermQueue orTerms, andTerms;
  PhraseWordQueue phrase;
  FoundWordQueue found;
  SearchState state;
};

}  // namespace vm
