#pragma once
#include <gtest/gtest.h>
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

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("vm-store-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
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
