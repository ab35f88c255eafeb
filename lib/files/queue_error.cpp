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

// The box of a transaction that could not be started (not while unattended).
void reportTransactionFailure(const std::string& driverText) {
  if (!unattended())
    message("Transaction Frame Error!\r\n" + clipped(driverText), "Warning!", Icon::Exclamation);
}

bool CheckTransactionError(int code, const std::string& driverText) {
  if (code == 0) return false;
  reportTransactionFailure(driverText);
  rollbackCurrent();
  return true;
}

bool CheckTransaction(const store::Transaction& t) {
  // A begin that failed has begun nothing: there is nothing to roll back.
  if (t.lastError() == 0) return false;
  reportTransactionFailure(t.lastErrorText());
  return true;
}

bool CheckTransaction(store::Transaction& t) {
  if (t.lastError() == 0) return false;
  reportTransactionFailure(t.lastErrorText());
  t.rollback();
  return true;
}

}  // namespace vm
