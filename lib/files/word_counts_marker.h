#pragma once
// The durable "counts dirty" marker of a database's word index: a small file
// beside the master index that exists while the word counts in WordList may
// disagree with the entries in MasIdx (entries removed and committed, their
// words' counts not yet lowered). WordList is a flat file that never commits
// together with MasIdx, so whoever finds the marker sets every word's count
// from MasIdx again (RecountAllWords) before trusting the counts; the recount
// sets absolute values, so running it twice, or after a kill halfway, is
// harmless.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/core/export.h"

namespace vm {

// A marker file made durable: created and synced with its directory; false
// when it could not be made durable. Removing it syncs the directory too.
[[nodiscard]] VM_API bool SetMarkerFile(const std::string& path);
[[nodiscard]] VM_API bool ClearMarkerFile(const std::string& path);

// The current database's clean-up marker (UPKEEP.FLG in its directory):
// while it exists, links, counts and persons may disagree with the messages
// and the upkeep clean-up runs before anything reads the database.
VM_API std::string UpkeepMarkerPath();

// The marker's path for the current database (beside file 29).
VM_API std::string CountsDirtyPath();
VM_API bool CountsDirty();
// Creates the marker, synced to disk with its directory; false when it
// could not be made durable.
[[nodiscard]] VM_API bool SetCountsDirty();
// Removes the marker (its directory synced); false on failure.
[[nodiscard]] VM_API bool ClearCountsDirty();

// Writes what WordList holds in memory and syncs the file to disk (WordList
// must be open); false when it could not be made durable.
[[nodiscard]] VM_API bool SyncWordList();

// The recount in parts, for a run that spreads it over timer ticks: count
// the entries per word in file order from `from` (0 at the start), at most
// `limit` entries; `from` is then where the next part begins. True when the
// index has been read to its end; false on a read error too (then
// `failed` is set).
struct WordRecount {
  std::unordered_map<int32_t, int32_t> entries;
  int64_t from = 0;
  bool failed = false;
};
VM_API bool CountWordEntries(WordRecount& recount, int64_t limit);
// Sets every word's count from a finished recount (words without entries
// removed) in one WordList transaction, then clears the marker. False on a
// failure (the marker stays).
[[nodiscard]] VM_API bool ApplyWordRecount(const WordRecount& recount);

// Sets WOR:WORDCOUNT of every word to its number of MasIdx entries and
// removes words without entries, inside one WordList transaction, then
// clears the marker. WordList and MasIdx must be open. False on a failure
// (reported; the marker stays).
[[nodiscard]] VM_API bool RecountAllWords();

}  // namespace vm
