// HoldRec: reads a record for change and holds it.
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Reports why a record could not be held (not while unattended).
void reportHoldFailure(const store::RecordFile& file, int code) {
  if (unattended()) return;
  if (code == store::NoRecord) {
    message(
        "The record has been deleted by another user!\r\n                   Update is cancelled!",
        clipped(file.openName()), Icon::Exclamation);
  } else if (code == store::Held) {
    message("The record is locked by another user!\r\nUpdate is cancelled, try again later!",
            "The record is not accessible!", Icon::Exclamation);
  } else {
    message("               The record cannot be read!\r\nUpdate is cancelled, try again later!",
            "The record is not accessible!", Icon::Exclamation);
  }
}

}  // namespace

bool HoldRec(store::RecordFile& file, int key, bool byKey, store::Position position) {
  int code = byKey ? file.get(key) : file.getByPosition(position);
  if (code == store::Ok) code = file.hold(1);
  if (code == store::Ok) return true;
  reportHoldFailure(file, code);
  return false;
}

}  // namespace vm
