/*
 * Carries the resume state of the word index from the Forums record through an indexing pass and
 * back: the pass changes local copies by reference, and these then go onto a freshly read record.
 * IndexCurrentDatabase keeps Forums open around this.
 */
#include "lib/wordindex/index_database.h"

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "platform/core/messages.h"

namespace vm {

bool ReadCurrentForum() {
  auto& f = Forums();
  f.clear();
  f.rec().ID = Mem.ForumNumber;
  // Any failed read gives false, not only a missing row.
  return f.get(FOR::ForumKey) == store::Ok;
}

std::optional<int> IndexOnStoredState(int mode, int32_t speed, const IndexPass& pass) {
  if (!ReadCurrentForum()) return std::nullopt;
  uint32_t position = Forums().rec().LASTMSGID;
  uint32_t count = Forums().rec().RECSLASTTIME;
  int32_t needs = Forums().rec().WORDLISTINDEXNEEDSUPDATE;
  IndexingInProgress = 1;
  const int result = pass(mode, speed, position, static_cast<int32_t>(Mem.ForumNumber),
                          Mem.ForumType, needs, count);
  IndexingInProgress = 0;
  // Read again so that the row's other fields keep what was stored during the run; when this
  // fails, the pass's result is still returned.
  if (ReadCurrentForum()) {
    Forums().rec().LASTMSGID = position;
    Forums().rec().RECSLASTTIME = count;
    Forums().rec().WORDLISTINDEXNEEDSUPDATE = needs;
    // A failed write is reported inside; the next run then starts from
    // the older state, which only repeats work.
    (void)UppDat(Forums(), OpPut, ReportMode);
  }
  Mem.WordListIndexNeedsUpdate = needs;
  return result;
}

// The index state in, the run, the state out.
int IndexCurrentDatabase(int mode, int32_t speed) {
  OP_CLOSE(OpenShared, {FileNo::Forums});
  const std::optional<int> result = IndexOnStoredState(mode, speed, INDEXFILE1);
  if (!result) {
    OP_CLOSE(CloseCounted, {FileNo::Forums});
    if (!unattended())
      message("Unable to read forum data!|Indexing not possible now.", "Word Index",
              Icon::Exclamation);
    // INDEXFILE1 also returns 2 for a failed run, so the value alone does not tell the two apart.
    return 2;
  }
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  return *result;
}

}  // namespace vm
