#include "lib/wordindex/index_database.h"

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "platform/core/messages.h"

namespace vm {
namespace {

// The current database's Forums record into the buffer.
bool readForum() {
  auto& f = Forums();
  f.clear();
  f.rec().ID = Mem.ForumNumber;
  return f.get(FOR::ForumKey) == store::Ok;
}

}  // namespace

// The index state in, the run, the state out.
int IndexCurrentDatabase(int mode, int32_t speed) {
  OP_CLOSE(OpenShared, {FileNo::Forums});
  if (!readForum()) {
    OP_CLOSE(CloseCounted, {FileNo::Forums});
    if (!unattended())
      message("Unable to read forum data!|Indexing not possible now.", "Word Index",
              Icon::Exclamation);
    return 2;
  }
  uint32_t position = Forums().rec().LASTMSGID;
  uint32_t count = Forums().rec().RECSLASTTIME;
  int32_t needs = Forums().rec().WORDLISTINDEXNEEDSUPDATE;
  IndexingInProgress = 1;
  const int result = INDEXFILE1(mode, speed, position, static_cast<int32_t>(Mem.ForumNumber),
                                Mem.ForumType, needs, count);
  IndexingInProgress = 0;
  if (readForum()) {
    Forums().rec().LASTMSGID = position;
    Forums().rec().RECSLASTTIME = count;
    Forums().rec().WORDLISTINDEXNEEDSUPDATE = needs;
    Forums().put();
  }
  Mem.WordListIndexNeedsUpdate = needs;
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  return result;
}

}  // namespace vm
