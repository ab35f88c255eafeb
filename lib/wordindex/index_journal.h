#pragma once
// The run marker of the word indexer: a small file beside the word list that
// exists while an indexing run may leave the index files half written, and
// says whether WordPurge holds clean-up scratch entries at that moment.
//
// A run that ends normally removes it. A marker found when a run opens means
// the previous run was killed: WordPurge is dropped when it held scratch
// (never read as words to remove or to stop), and the index is rebuilt from
// empty files, so that no half-written state ever answers a search.
#include <string>

namespace vm {

enum class RunPhase { None, Indexing, Scratch };

// The marker's path for the current database (beside file 29).
std::string RunMarkerPath();
// The phase left on disk; None when no marker exists.
RunPhase ReadRunPhase();
// Writes the marker with the phase (flushed to disk before returning).
void WriteRunPhase(RunPhase phase);
// Removes the marker.
void ClearRunPhase();

}  // namespace vm
