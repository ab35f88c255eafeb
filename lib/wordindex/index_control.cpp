#include "lib/wordindex/index_control.h"

#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/word_counts_marker.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/index_run.h"

namespace vm {
namespace {

constexpr int ForumsFile = 2, TextFile = 4, WordFile = 28, IndexFile = 29, PurgeFile = 33;

// A purge that ended between removing index entries and repairing the
// counts left the counts marker: every word's count is set from MasIdx.
// A recount that fails keeps the marker for the next check or purge.
void repairWordCounts() {
  if (!CountsDirty()) return;
  OP_CLOSE(OpenShared, {WordFile, IndexFile});
  (void)RecountAllWords();
  OP_CLOSE(CloseCounted, {WordFile, IndexFile});
}

bool wordsWaitForPurge() {
  OP_CLOSE(OpenShared, {PurgeFile});
  const bool marks = WordPurge().records() > 0;
  OP_CLOSE(CloseCounted, {PurgeFile});
  return marks;
}

// The messages after the one at position in MsgText's file order.
int64_t messagesAfter(uint32_t position) {
  auto& text = MsgText();
  int64_t after = 0;
  text.setPosition(position);
  if (text.next() == store::Ok)
    while (text.next() == store::Ok) ++after;
  return after;
}

// The last indexed message: the last message in MsgText's file order that
// has entries. The index keeps its entries by message number, and numbers
// need not follow the file order, so MsgText is read backwards and each
// message looked up; messages deleted since have left MsgText.
uint8_t findLastIndexed(uint32_t& position, uint32_t& count) {
  position = 0;
  count = 0;
  auto& mas = MasIdx();
  auto& text = MsgText();
  mas.lock(1);
  text.lock(1);
  text.set();
  while (text.previous() == store::Ok) {
    const uint32_t id = text.rec().MSGNUMBER;
    mas.clear();
    mas.rec().SYSID = id;
    mas.rec().WORDID = 0;
    mas.setFrom(MAS::by_SysID);
    if (mas.next() == store::Ok && mas.rec().SYSID == id) {
      position = static_cast<uint32_t>(text.position());
      break;
    }
  }
  mas.unlock();
  if (position == 0) {
    text.unlock();
    return AdviceFull;
  }
  const int64_t after = messagesAfter(position);
  text.unlock();
  count = static_cast<uint32_t>(text.records() - after);
  if (after > 0) return AdvicePartial;
  return wordsWaitForPurge() ? AdviceCleanUp : AdviceNone;
}

// The index state of the buffer written onto the Forums row: the row is
// held and read again, and only the index-state fields go onto it, so that
// whatever another window changed in the row meanwhile (counts, flags, the
// name) stays as that window stored it.
void writeIndexState() {
  auto& forums = Forums();
  const ForumsRecord held = forums.rec();
  if (!HoldRec(forums, FOR::ForumKey, true)) return;
  forums.rec().LASTMSGID = held.LASTMSGID;
  forums.rec().RECSLASTTIME = held.RECSLASTTIME;
  forums.rec().WORDLISTINDEXNEEDSUPDATE = held.WORDLISTINDEXNEEDSUPDATE;
  // ReportMode: UppDat has reported a failure; the state on disk stays as
  // it was and the next check derives it again from MasIdx and MsgText.
  (void)UppDat(forums, OpPut, ReportMode);
}

}  // namespace

const char* AdviceText(int advice) {
  switch (advice) {
    case AdvicePartial:
    case AdviceCleanUp:
      return "Partial indexing recommended!";
    case AdviceFull:
      return "Full indexing needed!";
    default:
      return "No indexing needed!";
  }
}

void KVIndexFixup(uint8_t& advice, uint32_t& position, uint32_t& count, bool recount) {
  // A killed run's half-written index is emptied first (the advice is then
  // a full indexing).
  (void)MendLeftIndexRun();
  repairWordCounts();
  OP_CLOSE(OpenShared, {TextFile, IndexFile});
  auto& text = MsgText();
  const int64_t messages = text.records();
  if (messages == 0) {
    position = 0;
    count = 0;
    advice = AdviceNone;
  } else if (!MasIdx().hasRecords()) {
    position = 0;
    count = 0;
    advice = AdviceFull;
  } else if (recount || positionBlank(position) || text.getByPosition(position) != store::Ok ||
             static_cast<int64_t>(count) * 2 < messages) {
    advice = findLastIndexed(position, count);
  } else {
    // The count is taken again from the messages after the position: a
    // purge since the last run has taken messages out before it without
    // lowering the stored count, and the run's total is the count's
    // complement (else "202 out of 200 messages indexed").
    const int64_t after = messagesAfter(position);
    count = static_cast<uint32_t>(messages - after);
    advice = after > 0 ? AdvicePartial : wordsWaitForPurge() ? AdviceCleanUp : AdviceNone;
  }
  OP_CLOSE(CloseCounted, {TextFile, IndexFile});
  Forums().rec().LASTMSGID = position;
  Forums().rec().RECSLASTTIME = count;
  writeIndexState();
}

}  // namespace vm
