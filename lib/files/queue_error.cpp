// QError and CheckTransaction: reports of a failed queue operation and of a
// transaction that could not be started.
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Rolls back the current logical thread's transaction, if any.
void rollbackCurrent() {
  if (auto* t = store::Transaction::current()) t->rollback();
}

}  // namespace

bool QError(int mode, int code, const std::string& text) {
  if (code == 0 || code == store::NoQueueEntry) return false;
  std::string second = text.empty() ? store::errorText(code) : text;
  std::string title = "Warning!";
  if (code == store::NoMemory || code == 75) {
    second = code == store::NoMemory ? "Insufficient memory!" : "Invalid field type descriptor!";
    title = "Fatal error!";
  }
  std::string box = "Queue access error\r\n" + second;
  if (mode == ReportMode) {
    if (!unattended()) message(box, title, Icon::Exclamation);
  } else if (mode == TransactionMode) {
    rollbackCurrent();
    if (!unattended())
      message(box + "\r\n" + "The last transaction is rolled back.", "Fatal error", Icon::Stop);
  }
  return true;
}

bool CheckTransactionError(int code, const std::string& driverText) {
  if (code == 0) return false;
  if (!unattended())
    message("Transaction Frame Error!\r\n" + clipped(driverText), "Warning!", Icon::Exclamation);
  rollbackCurrent();
  return true;
}

bool CheckTransaction(const store::Transaction& t) {
  return CheckTransactionError(t.lastError(), t.lastErrorText());
}

bool CheckTransaction(store::Transaction& t) {
  bool failed = CheckTransactionError(t.lastError(), t.lastErrorText());
  if (failed) t.rollback();
  return failed;
}

}  // namespace vm
