#pragma once
// A run that finds the disk full, in this process: the store's fault plan
// with a byte budget, and what the run's boxes must say about it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/files/file_layer.h"
#include "platform/core/messages.h"
#include "platform/store/fault_vfs.h"

namespace vm::test {

// From its making, every file opened goes through the fault VFS, with the
// syncs of a real run; arm() then refuses the writes past a budget of
// bytes. end() (or the destructor) closes every file and puts the default
// VFS back.
class DiskBudget {
 public:
  DiskBudget() {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);
    store::fault::install(true);
  }
  ~DiskBudget() { (void)end(); }
  DiskBudget(const DiskBudget&) = delete;
  DiskBudget& operator=(const DiskBudget&) = delete;

  void arm(int64_t budget) { store::fault::arm({.killAt = 0, .byteBudget = budget}); }
  // The counts of the calls made since arm().
  store::fault::Counts end() {
    if (ended_) return counts_;
    ended_ = true;
    counts_ = store::fault::counts();
    store::fault::disarm();
    closeAllFiles();
    store::fault::uninstall();
    setenv("VELLUMAR_SYNC", "OFF", 1);
    return counts_;
  }

 private:
  bool ended_ = false;
  store::fault::Counts counts_{};
};

// The boxes of a run that found the disk full: one gives the reason of the
// refused write (the driver's words, or the system's for a file written
// outside it), and none says that the program will terminate or that a
// file is missing.
inline void expectFullDiskReported(const ScriptedMessages& boxes) {
  bool reason = false;
  for (const auto& b : boxes.shown) {
    reason |= b.text.find("database or disk is full") != std::string::npos ||
              b.text.find(std::strerror(ENOSPC)) != std::string::npos;
    EXPECT_EQ(b.text.find("terminate"), std::string::npos) << b.text;
    EXPECT_EQ(b.text.find("is missing"), std::string::npos) << b.text;
  }
  EXPECT_TRUE(reason) << "no box gave the driver's reason (" << boxes.shown.size() << " boxes)";
}

}  // namespace vm::test
