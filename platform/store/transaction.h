#pragma once
// A transaction over several record files (the runtime's LOGOUT/COMMIT).
// Files that lie in one directory share one database connection and commit
// atomically; the transaction begins on every file, waiting up to the given
// seconds for locks, and either commits them all or rolls them all back.
// RAII: a transaction not committed is rolled back when it goes out of scope.
#include <initializer_list>
#include <vector>

#include "platform/store/record_file.h"

namespace vm::store {

class VM_API Transaction {
 public:
  Transaction() = default;
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Begins on every file; returns 0 or the error (nothing begun then).
  int begin(std::vector<RecordFile*> files, int waitSeconds = 5);
  int commit();  // 0, or the error after everything was rolled back
  void rollback();
  bool active() const { return active_; }
  int lastError() const { return lastError_; }
  const std::string& lastErrorText() const { return lastErrorText_; }

  // The transaction of the current logical thread, if any (record access
  // rolls it back on a failure in report mode 8).
  static Transaction* current();

 private:
  std::vector<RecordFile*> files_;
  bool active_ = false;
  int lastError_ = 0;
  std::string lastErrorText_;
  Transaction* previous_ = nullptr;
};

}  // namespace vm::store
