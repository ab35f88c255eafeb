// FlushDat: streamed writes that cannot be saved (a full disk) are undone
// by the driver, reported once with the file's name, and leave what was
// stored before untouched.
#include <gtest/gtest.h>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;

class FlushReport : public FilesTest {
 protected:
  FlushReport() {
    store::fault::install(true);
    OP_CLOSE(OpenShared, {1});
  }
  ~FlushReport() override {
    store::fault::disarm();
    OP_CLOSE(ForceClose, {1});
    store::fault::uninstall();
  }
  bool addCode(uint32_t id, const std::string& text) {
    Codes().clear();
    Codes().rec().TYPE = 1;
    Codes().rec().ID = id;
    setField(Codes().rec().INDEX, text);
    return UppDat(Codes(), OpAdd, ReportMode);
  }
};

TEST_F(FlushReport, AFullDiskUndoesTheStreamAndSaysSo) {
  ASSERT_TRUE(addCode(1, "STORED"));
  Codes().stream();
  for (uint32_t id = 2; id <= 200; ++id) ASSERT_TRUE(addCode(id, "STREAMED" + std::to_string(id)));
  store::fault::arm({.killAt = 0, .byteBudget = 0});
  EXPECT_FALSE(FlushDat(Codes(), OpAdd));
  store::fault::disarm();
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown.back().text, "Record add error!\r\ndatabase or disk is full");
  EXPECT_EQ(dir.boxes().shown.back().title, at("F1/IDX001.TPS"));
  OP_CLOSE(ForceClose, {1});
  OP_CLOSE(OpenShared, {1});
  EXPECT_EQ(Codes().records(), 1);
  // With room again the next stream is saved.
  Codes().stream();
  ASSERT_TRUE(addCode(2, "AGAIN"));
  EXPECT_TRUE(FlushDat(Codes(), OpAdd));
  EXPECT_EQ(Codes().records(), 2);
}

TEST_F(FlushReport, UnattendedFailsWithoutABox) {
  Mem.DoTask = 2;
  Codes().stream();
  ASSERT_TRUE(addCode(1, "STREAMED"));
  store::fault::arm({.killAt = 0, .byteBudget = 0});
  EXPECT_FALSE(FlushDat(Codes(), OpAdd));
  store::fault::disarm();
  Mem.DoTask = 0;
  EXPECT_TRUE(dir.boxes().shown.empty());
}

}  // namespace
}  // namespace vm
