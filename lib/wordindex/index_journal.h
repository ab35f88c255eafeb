#pragma once
// The run marker of the word indexer: a small file beside the word list that
// exists while an indexing run may leave the index files half written, and
// says whether WordPurge holds clean-up scratch entries at that moment.
//
// A run that ends normally removes it. A marker found when a run opens means
// the previous run was killed: WordPurge is dropped when it held scratch
// (never read as words to remove or to stop), and the index is rebuilt from
// empty files, so that no half-written state ever answers a search.
//
// Readers never see a half-written index either: the file layer asks
// MendLeftIndexRun before it first opens a word-index file, and a marker
// that no run of this process holds is mended there (the index files are
// emptied, so that the next check advises a full indexing).
#include <string>

#include "platform/core/export.h"

namespace vm {

enum class RunPhase { None, Indexing, Scratch };

// The marker's path for the current database (beside file 29).
std::string RunMarkerPath();
// The phase left on disk; None when no marker exists.
RunPhase ReadRunPhase();
// Writes the marker with the phase, synced to disk with its directory; the
// run holds it from then on. False when it could not be made durable (the
// reason in text).
[[nodiscard]] bool WriteRunPhase(RunPhase phase, std::string& text);
// Removes the marker (its directory synced); the run no longer holds it.
bool ClearRunPhase();
// The run ends without removing the marker (the index is left for the
// next opening to mend).
void LeaveRunPhase();

// A marker left by a killed run (none held by a run of this process): the
// half-written index files are removed and the marker with them. False
// when the marker could not be removed.
VM_API bool MendLeftIndexRun();
// Makes the file layer call MendLeftIndexRun before a word-index file is
// opened (at start-up).
VM_API void MendIndexBeforeOpen();

}  // namespace vm
