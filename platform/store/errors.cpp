/*
 * Maps driver error codes to fixed message texts and recognises a full disk from a message alone.
 */
#include "platform/store/errors.h"

#include <cerrno>
#include <cstring>

namespace vm::store {

const char* errorText(int code) {
  switch (code) {
    case Ok:
      return "No error";
    case NoFile:
      return "File Not Found";
    case NoPath:
      return "Path Not Found";
    case AccessDenied:
      return "Access Denied";
    case NoMemory:
      return "Insufficient Memory";
    case NoQueueEntry:
      return "Entry Not Found";
    case NotAvailable:
      return "Record Not Available";
    case NoRecord:
      return "Record Not Found";
    case NotOpen:
      return "File Not Open";
    case DuplicateKey:
      return "Creates Duplicate Key";
    case Held:
      return "Record Is Already Held";
    case BadName:
      return "Invalid Filename";
    case BadKeys:
      return "Invalid Key File";
    case BadLayout:
      return "Invalid Record Declaration";
    case TransactionFailed:
      return "Unable to Log Transaction";
    case AlreadyOpen:
      return "File Already Open";
    case TransactionActive:
      return "Transaction Already Active";
    case Busy:
      return "File Is Locked";
    // DriverError and any value without its own case end here, so the result is never null.
    default:
      return "File System Error";
  }
}

bool fullDiskText(const std::string& text) {
  // The whole text must match, so a message with a path or prefix around it gives false. The
  // second comparison follows strerror, whose wording can depend on the locale.
  return text == "database or disk is full" || text == std::strerror(ENOSPC);
}

}  // namespace vm::store
