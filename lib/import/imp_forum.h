#pragma once
// The target databases of one import run: loaded from the database list,
// found or created by name while the readers convert, pruned to those that
// received messages, and selected one by one for storing (a new database's
// list record, directory and identity record are written then).
#include <cstdint>
#include <functional>
#include <string>

#include "lib/import/import_run.h"

namespace vm {

enum ImpForumAction : int {
  ImpForumClose = 0,   // empties the target queue and the used-target queue
  ImpForumSelect = 1,  // selects the named target for storing
  ImpForumLoad = 2,    // loads the target queue from the database list
  ImpForumPrune = 4,   // drops the targets that received no message
  ImpForumFind = 5,    // finds or creates the named target (readers); an
                       // unknown mailbox (kind 2) is not created, not taken
};

// Result 1 success, 0 failure or nothing found. `id`, `kind` and `allowed`
// are written by action 5; `name` is read by actions 1 and 5.
uint8_t ImpForum(int action, ImportTargetQueue& queue, uint32_t& id, uint8_t& kind,
                 uint8_t& allowed, const std::string& name = {});

// While a run holds its block of the id counter, new targets take their ids
// from the run's counter (so that no id is handed out twice); nullptr
// returns to NextNr.
void setImportIdSource(uint32_t* runCounter);

// The task runner's report that a database received messages (CleanUp
// action 2); installed by the task runner, nothing when unset.
void setTargetUsedReporter(std::function<void(uint32_t databaseId)> report);

// The used-target queue (ids in ascending order), for tests.
const ImportTargetQueue& usedTargets();

}  // namespace vm
