#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "platform/store/record_file.h"
#include "platform/store/transaction.h"

namespace vm::store::test {

// A record with every kind of field and key the system declares.
#define ITEM_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  U32(ID) STR(NAME, 10) I32(DATE) U8(STATUS) STRA(ALT, 6, 3)
VM_RECORD(ItemRecord, ITEM_FIELDS)
static_assert(sizeof(ItemRecord) == 4 + 10 + 4 + 1 + 18);

namespace ITM {
enum Key { IdKey, NameKey, DateKey, WordKey };
}

inline FileDecl itemDecl(Driver driver = Driver::Tps, OwnerSlot owner = OwnerSlot::None) {
  return declFor<ItemRecord>("Item", "ITM", driver,
                             {{"IdKey", "+ID", Unique},
                              {"NameKey", "+NAME -ID", Dups},
                              {"DateKey", "-DATE -ID", Dups},
                              {"WordKey", "+NAME", Dups, NoCase}},
                             {{"TEXT", 64000}}, owner);
}

inline FileDecl datDecl() {
  return declFor<ItemRecord>("Item", "ITM", Driver::Dat,
                             {{"IdKey", "+ID", Unique}, {"NameKey", "+NAME -ID", Dups}});
}

// In a child process of a kill test: commits the transaction with the
// process killed at the given call of the commit, then, when it lives,
// writes the commit's counts of calls to countsFd and exits (5: the commit
// failed, 6: the counts could not be written).
[[noreturn]] inline void commitKilledAt(Transaction& t, int64_t killAt, int countsFd) {
  fault::arm({killAt, -1});
  const int rc = t.commit();
  const fault::Counts c = fault::counts();
  fault::disarm();
  if (rc != 0) _exit(5);
  if (write(countsFd, &c, sizeof c) != sizeof c) _exit(6);
  _exit(0);
}

// In a child of runKilledChild whose run was not killed: writes the counts
// of the calls it made to countsFd and exits, 0 when the run completed, 1
// when it did not (6: the counts could not be written).
[[noreturn]] inline void reportRunAndExit(int countsFd, bool completed) {
  const fault::Counts c = fault::counts();
  fault::disarm();
  if (write(countsFd, &c, sizeof c) != sizeof c) _exit(6);
  _exit(completed ? 0 : 1);
}

// Runs child(countsFd) in a forked process and waits for it. The child ends
// the process itself (a planned kill, or an exit after writing the counts of
// its completed commit to countsFd). Returns its exit status, with the counts
// in completed when it is 0; -1 when the process could not be run or did not
// exit, -2 when it exited 0 without the counts.
template <class Child>
int runKilledChild(Child&& child, fault::Counts& completed) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(8);
  }
  close(fds[1]);
  int status = 0;
  int code =
      pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == 0 && read(fds[0], &completed, sizeof completed) != sizeof completed) code = -2;
  close(fds[0]);
  return code;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The files in a folder of their own inside the test's folder, so that
    // copies kept beside them (kill sweeps) go with the test's folder.
    top_ = std::filesystem::temp_directory_path() /
           ("vm-store-" + std::to_string(rd()) + std::to_string(rd()));
    dir_ = top_ / "files";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(top_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path top_, dir_;
};

using ItemFile = TypedFile<ItemRecord>;

inline void fill(ItemFile& f, uint32_t id, const std::string& name, int32_t date) {
  f.clear();
  f.rec().ID = id;
  setField(f.rec().NAME, name);
  f.rec().DATE = date;
  f.memo(0) = "text of " + std::to_string(id);
}

}  // namespace vm::store::test
