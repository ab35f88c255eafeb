// UpdREF: the identity record of the current database.
#include "lib/files/upd_ref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;

// Checks that UpdREF mirrors the Forums record in the buffer into the single record of file 22. A
// test fills the buffer with forum(), calls UpdREF, and reads the result back with stored(), which
// opens and closes the file itself. Nothing is added to the Forums file, so the buffer is the only
// source, and the type in it decides whether the person and the addresses are copied. The later
// tests compare or damage the raw bytes of the file between two calls.
class UpdRef : public FilesTest {
 protected:
  // A Forums record in the buffer.
  void forum(uint8_t type, const char* name) {
    Forums().clear();
    Forums().rec().TYPE = type;
    setField(Forums().rec().DESCRIPTION, name);
    Forums().rec().PERSONID = 4711;
    setField(Forums().rec().MAILADDRESS, "me@example.org");
    setField(Forums().rec().ALTADDRESS[0], "one@example.org");
    setField(Forums().rec().ALTADDRESS[1], "two@example.org");
    // Slot 2 is skipped on purpose, to leave an address behind a gap.
    setField(Forums().rec().ALTADDRESS[3], "four@example.org");
  }
  // The stored identity record.
  DbIdentRecord stored() {
    OP_CLOSE(OpenShared, {22});
    // However often UpdREF ran, there must be one record, so the single next() below reaches it.
    EXPECT_EQ(DbIdent().records(), 1);
    DbIdent().set();
    EXPECT_EQ(DbIdent().next(), 0);
    // Copied out before the close, because the buffer belongs to the file and is used again.
    DbIdentRecord r = DbIdent().rec();
    OP_CLOSE(CloseCounted, {22});
    return r;
  }
};

TEST_F(UpdRef, MailDatabaseCopiesAddressesUpToTheFirstBlank) {
  forum(2, "My mailbox");
  ASSERT_TRUE(UpdREF(ReportMode));
  DbIdentRecord r = stored();
  EXPECT_EQ(r.TYPE, 2);
  EXPECT_EQ(fieldText(r.DESCRIPTION), "My mailbox");
  EXPECT_EQ(r.PERSONID, 4711);
  EXPECT_EQ(fieldText(r.MAILADDRESS), "me@example.org");
  EXPECT_EQ(fieldText(r.ALTADDRESS[0]), "one@example.org");
  EXPECT_EQ(fieldText(r.ALTADDRESS[1]), "two@example.org");
  // Slot 3 was filled by forum() but must be blank here, since copying stops at the empty slot 2.
  for (int i = 2; i < 10; ++i) EXPECT_TRUE(fieldBlank(r.ALTADDRESS[i])) << i;
  // UpdREF has to release its own open; stored() already balances the one it makes.
  EXPECT_EQ(openCount(22), 0);
}

TEST_F(UpdRef, ForumDatabaseHoldsBlanksAndZero) {
  // The buffer still carries person 4711 and the addresses, so the blanks below come from type 1
  // and not from missing input.
  forum(1, "A forum");
  ASSERT_TRUE(UpdREF(ReportMode));
  DbIdentRecord r = stored();
  EXPECT_EQ(r.TYPE, 1);
  EXPECT_EQ(r.PERSONID, 0);
  EXPECT_TRUE(fieldBlank(r.MAILADDRESS));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fieldBlank(r.ALTADDRESS[i])) << i;
}

TEST_F(UpdRef, UnchangedRecordIsNotWrittenAndAChangeIs) {
  forum(2, "My mailbox");
  ASSERT_TRUE(UpdREF(ReportMode));
  auto path = BuildFileName(22);
  std::string bytesBefore;
  {
    std::ifstream in(path, std::ios::binary);
    bytesBefore.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_TRUE(UpdREF(ReportMode));
  std::string bytesAfter;
  {
    std::ifstream in(path, std::ios::binary);
    bytesAfter.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Comparing whole files also catches a rewrite that changes only header bytes.
  EXPECT_EQ(bytesBefore, bytesAfter);
  setField(Forums().rec().DESCRIPTION, "Renamed");
  ASSERT_TRUE(UpdREF(ReportMode));
  EXPECT_EQ(fieldText(stored().DESCRIPTION), "Renamed");
}

// The identity file only mirrors the list record: a damaged or cut-short
// one is made again from it, never a halt.
TEST_F(UpdRef, ADamagedOrShortIdentityFileIsRebuiltFromTheListRecord) {
  forum(2, "My mailbox");
  ASSERT_TRUE(UpdREF(ReportMode));
  const std::string path = BuildFileName(22);
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Keeps the fixed offsets below, up to 90, inside the file.
  ASSERT_GT(good.size(), 200u);
  // Counted back from the end: the record body comes last, with 5 bytes in front of it. So data +
  // 2 falls in those bytes and data + 20 is 15 bytes into the body.
  const std::size_t data = good.size() - sizeof(DbIdentRecord) - 5;  // the one record
  struct Damage {
    const char* what;
    long offset;  // -1: cut short at `length`
    std::size_t length;
  };
  const Damage cases[] = {
      {"signature", 0, 0},
      {"key count", 4, 0},
      {"record length", 19, 0},
      {"data offset", 21, 0},
      {"declaration signature", 26, 0},
      {"field descriptor", 90, 0},
      {"status byte", static_cast<long>(data), 0},
      {"record number", static_cast<long>(data) + 2, 0},
      {"record body", static_cast<long>(data) + 20, 0},
      {"cut in the header", -1, 40},
      {"cut in the record", -1, data + 30},
      {"empty", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good bytes, so damage never adds up.
    std::string bytes = good;
    if (c.offset >= 0)
      bytes[static_cast<std::size_t>(c.offset)] ^= 0x5A;
    else
      bytes.resize(c.length);
    // Removes the companion file as well, so each case starts from the damaged data file alone.
    std::filesystem::remove(path + ".vmkeys");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Fills the source again, so the rebuilt record can be checked against known values.
    forum(2, "My mailbox");
    EXPECT_TRUE(UpdREF(ReportMode));
    EXPECT_TRUE(dir.halts().empty());
    DbIdentRecord r = stored();
    EXPECT_EQ(r.TYPE, 2);
    EXPECT_EQ(fieldText(r.DESCRIPTION), "My mailbox");
    // The second address shows that the whole record was rebuilt, not only its leading fields.
    EXPECT_EQ(fieldText(r.ALTADDRESS[1]), "two@example.org");
  }
}

}  // namespace
}  // namespace vm
