#pragma once
// The durable "clean-up pending" marker of a database: a small file beside
// its record files that exists while a run has committed work whose
// clean-up has not run to its end. A purge has deleted messages but not yet
// removed the key-word links that name them, recounted the key words,
// persons, threads and sections, or deleted the persons left without
// messages with their aliases; a key-word run has linked texts but not yet
// counted the links; a person merge has re-pointed references but not yet
// recounted. Each of these runs sets the marker before its first such
// commit and clears it once its chain has run to the end.
//
// Whoever finds the marker runs the clean-up before anything reads the
// database (MendUpkeep): when a database is made active (at program start
// too), and a Count or Purge run opened on it runs the clean-up steps
// itself. The clean-up sets every link and count from what is stored, so
// running it twice, or after a kill halfway, is harmless.
#include <cstdint>
#include <string>

namespace vm::upkeep {

// The marker's path for the current database (in its directory).
std::string UpkeepPendingPath();
bool UpkeepPending();
// Made durable before the caller's first commit; false when it could not be.
[[nodiscard]] bool SetUpkeepPending();
[[nodiscard]] bool ClearUpkeepPending();

// A run's own hold on the marker: set once before its first commit,
// cleared at its end only when this run made it (a marker found already
// set belongs to work that an earlier run left, which this run may not
// repair). Reports a marker that cannot be written (no box unattended).
class PendingMark {
 public:
  // False when the marker could not be made durable (reported).
  bool set();
  // At the run's successful end: clears the marker this run made; with
  // repaired, also one found set (the run's chain repaired everything).
  bool clear(bool repaired = false);
  bool setByThisRun() const { return made_; }

 private:
  bool done_ = false;
  bool made_ = false;
};

// Runs the clean-up of the current database when its marker is set: the
// count run with the purge's clean-up steps, without a window and without
// asking anything. True when nothing was pending or the clean-up
// completed. Nothing is done while an upkeep run works on the database
// (it repairs what it left itself).
bool MendUpkeep();

// Upkeep runs working on a database now (the frame keeps the tally).
bool upkeepRunning(uint32_t forum);

}  // namespace vm::upkeep
