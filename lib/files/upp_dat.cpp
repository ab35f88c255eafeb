// UppDat: every add, change, delete and append of a record, with its report.
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The first line of the report, by operation.
std::string operationLine(int operation) {
  switch (operation) {
    case OpPut:
      return "Record update error!";
    case OpDelete:
      return "Record delete error!";
    // Append shares this line with add.
    default:
      return "Record add error!";
  }
}

// The second line of the report, by error code.
std::string reasonLine(const store::RecordFile& file, int code) {
  // These three codes get one common text; a duplicate key has its own. For other codes the file's
  // last error text wins over the general one, cut to 50 characters.
  if (code == store::AccessDenied || code == store::NotAvailable || code == store::NoRecord)
    return "Record not available!";
  if (code == store::DuplicateKey) return "A record with identical key already exists!";
  std::string text = file.lastErrorText().empty() ? store::errorText(code) : file.lastErrorText();
  return text.substr(0, 50);
}

// Runs the operation; the driver's code.
int perform(store::RecordFile& file, int operation) {
  switch (operation) {
    case OpAdd:
      return file.add();
    case OpPut:
      return file.put();
    case OpDelete:
      return file.erase();
    case OpAppend:
      return file.append();
    default:
      // An unknown operation leaves the file untouched and is reported as a failure.
      return store::DriverError;
  }
}

}  // namespace

// Returns true only when the operation succeeded. On failure the mode decides what follows; a mode
// other than the two tested here just returns false, without a box or a rollback.
bool UppDat(store::RecordFile& file, int operation, int mode) {
  int code = perform(file, operation);
  if (code == store::Ok) return true;
  // Composed before the release or rollback below, which could change the file's last error text.
  std::string text = operationLine(operation) + "\r\n" + reasonLine(file, code);
  std::string title = clipped(file.openName());
  if (mode == ReportMode) {
    // Let go before the box opens, so the record is not held while the user reads it.
    if (operation == OpPut || operation == OpDelete) file.release();
    if (!unattended()) message(text, title, Icon::Exclamation);
  } else if (mode == TransactionMode) {
    // Rolled back even when unattended; only the box is left out.
    if (auto* t = store::Transaction::current()) t->rollback();
    if (!unattended())
      message(text + "\r\n" + "The last transaction is rolled back.", title, Icon::Exclamation);
  }
  return false;
}

bool FlushDat(store::RecordFile& file, int operation) {
  int code = file.flush();
  if (code == store::Ok) return true;
  ReportDatError(file, operation, code);
  return false;
}

// Only reports: unlike UppDat it neither releases the record nor rolls back.
void ReportDatError(const store::RecordFile& file, int operation, int code) {
  if (!unattended())
    message(operationLine(operation) + "\r\n" + reasonLine(file, code), clipped(file.openName()),
            Icon::Exclamation);
}

}  // namespace vm
