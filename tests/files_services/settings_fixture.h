#pragma once
// A fresh program directory with the settings images cleared, and the
// restart of the process as the settings see it: every file closed and every
// image cleared.
#include <gtest/gtest.h>

#include <cstdint>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(); }
  void TearDown() override {
    closeAllFiles();
    resetSettings();
  }
  // Closes all files and forgets every image, as a new process would.
  void restart() {
    closeAllFiles();
    resetSettings();
  }
  // The counter of row 1 as stored; 0 when the row is missing.
  uint32_t storedCounter() {
    OP_CLOSE(OpenShared, {8});
    Control().rec().ID = 1;
    uint32_t value = Control().get(CTL::IdKey) == store::Ok ? Control().rec().NEXTNUMBER : 0;
    OP_CLOSE(CloseCounted, {8});
    return value;
  }
  // Rewrites the counter of row 1.
  void storeCounter(uint32_t value) {
    OP_CLOSE(OpenShared, {8});
    Control().rec().ID = 1;
    ASSERT_EQ(Control().get(CTL::IdKey), store::Ok);
    Control().rec().NEXTNUMBER = value;
    ASSERT_EQ(Control().put(), store::Ok);
    OP_CLOSE(CloseCounted, {8});
  }
  // Whether a Control row exists.
  bool rowExists(uint8_t row) {
    OP_CLOSE(OpenShared, {8});
    Control().rec().ID = row;
    bool found = Control().get(CTL::IdKey) == store::Ok;
    OP_CLOSE(CloseCounted, {8});
    return found;
  }

  ProgramDir dir;
};

}  // namespace vm::test
