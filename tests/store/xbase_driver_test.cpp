// The xBase driver: a source table decoded into a declared record by field
// name, in file order, read-only.
#include <sys/stat.h>

#include <fstream>

#include "platform/core/clock.h"
#include "tests/store/store_fixture.h"
#include "tests/support/dbf_writer.h"

namespace vm::store::test {
namespace {

using vm::test::DbfWriter;

#define SRC_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) \
  STR(SUBJECT, 10) I32(NUMBER) I32(WHEN) STR(KEEP, 1) STR(STAMP, 8) I32(MISSING)
VM_RECORD(SrcRecord, SRC_FIELDS)
using SrcFile = TypedFile<SrcRecord>;

FileDecl srcDecl() {
  return declFor<SrcRecord>("Src", "SRC", Driver::XBase, {}, {{"TEXT", 64000}, {"NOTES", 64000}});
}

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class XBaseDriver : public TempDir {
 protected:
  // The table's fields in another order than the declaration's, in other
  // cases of letters, with a field the declaration does not know.
  static DbfWriter table() {
    DbfWriter w({{"text", 'M', 10},
                 {"EXTRA", 'C', 4},
                 {"When", 'D', 8},
                 {"stamp", 'D', 8},
                 {"NUMBER", 'N', 8, 2},
                 {"KEEP", 'L', 1},
                 {"Notes", 'C', 6},
                 {"SUBJECT", 'C', 24}},
                DbfWriter::Memo::Fpt);
    w.add({std::string("a\0b", 3), "zz", "19970305", "19970305", "4711.99", "T", "note",
           "A subject longer than ten"});
    w.add({"", "", "        ", "", "", "F", "", "Deleted"}, true);
    w.add({"third", "", "19971399", "", "junk", "", "", "Third"});
    return w;
  }
};

TEST_F(XBaseDriver, DecodesEveryRecordByFieldNameInFileOrder) {
  table().write(dir_ / "RECV.DBF", "recv.fpt");
  SrcFile f(srcDecl());
  f.setName(path("RECV.DBF"));
  ASSERT_EQ(f.open(Access::ReadOnlyDenyAll), 0) << f.lastErrorText();
  EXPECT_EQ(f.records(), 3);
  f.set();
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(fieldText(f.rec().SUBJECT), "A subject");  // cut to its 10 characters
  EXPECT_EQ(+f.rec().NUMBER, 4711);
  EXPECT_EQ(+f.rec().WHEN, dayNumber(1997, 3, 5));
  EXPECT_EQ(fieldText(f.rec().STAMP), "19970305");  // a date into text stays text
  EXPECT_EQ(fieldText(f.rec().KEEP), "T");
  EXPECT_EQ(+f.rec().MISSING, 0);
  EXPECT_EQ(f.memo(0), std::string("a\0b", 3));
  EXPECT_EQ(f.memo(1), "note");  // a character field read as a memo
  EXPECT_EQ(f.position(), 1);
  EXPECT_GE(f.bytesRead(), 3u + 4u);

  ASSERT_EQ(f.next(), 0);  // marked deleted, read all the same
  EXPECT_EQ(fieldText(f.rec().SUBJECT), "Deleted");
  EXPECT_EQ(+f.rec().NUMBER, 0);
  EXPECT_EQ(+f.rec().WHEN, 0);
  EXPECT_EQ(f.memo(0), "");

  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(+f.rec().NUMBER, 0);  // "junk"
  EXPECT_EQ(+f.rec().WHEN, 0);    // month 13
  EXPECT_EQ(f.next(), NotAvailable);

  ASSERT_EQ(f.getByPosition(1), 0);
  EXPECT_EQ(+f.rec().NUMBER, 4711);
  EXPECT_EQ(f.getByPosition(4), NoRecord);
  f.close();
}

TEST_F(XBaseDriver, ADamagedRecordIsAnErrorAndTheNextIsReadAfterIt) {
  DbfWriter w = table();
  std::string dbf = w.dbf();
  // The first record's memo pointer (its first field) points past the memo file.
  const std::size_t header = 32 * 9 + 1;
  dbf.replace(header + 1, 10, "    999999");
  DbfWriter::writeBytes(dir_ / "T.DBF", dbf);
  DbfWriter::writeBytes(dir_ / "T.FPT", w.memo());
  SrcFile f(srcDecl());
  f.setName(path("T.DBF"));
  ASSERT_EQ(f.open(Access::ReadOnlyDenyAll), 0);
  f.set();
  EXPECT_EQ(f.next(), DriverError);
  EXPECT_NE(f.lastErrorText().find("past the end of the memo file"), std::string::npos);
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(fieldText(f.rec().SUBJECT), "Deleted");
  ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.next(), NotAvailable);
}

TEST_F(XBaseDriver, ATableThatCannotBeReadIsNotOpened) {
  SrcFile f(srcDecl());
  f.setName(path("NONE.DBF"));
  EXPECT_EQ(f.open(Access::ReadOnlyDenyAll), NoFile);
  DbfWriter::writeBytes(dir_ / "NOMEMO.DBF", table().dbf());
  f.setName(path("NOMEMO.DBF"));
  EXPECT_EQ(f.open(Access::ReadOnlyDenyAll), DriverError);
  EXPECT_EQ(f.lastErrorText(), "The memo file of the table is missing");
  EXPECT_FALSE(f.isOpen());
}

// Whatever access is asked, nothing is written: the bytes and the times of
// the table and its memo file stay.
TEST_F(XBaseDriver, NeverWritesTheSource) {
  table().write(dir_ / "S.DBF");
  const std::string dbf = slurp(path("S.DBF")), memo = slurp(path("S.FPT"));
  struct stat before {};
  ASSERT_EQ(::stat(path("S.DBF").c_str(), &before), 0);
  SrcFile f(srcDecl());
  f.setName(path("S.DBF"));
  ASSERT_EQ(f.open(Access::Shared), 0);
  f.set();
  while (f.next() == 0) {
  }
  ASSERT_EQ(f.getByPosition(1), 0);
  EXPECT_EQ(f.put(), AccessDenied);
  EXPECT_EQ(f.erase(), AccessDenied);
  EXPECT_EQ(f.add(), AccessDenied);
  EXPECT_EQ(f.empty(), AccessDenied);
  f.close();
  EXPECT_EQ(f.remove(), AccessDenied);
  EXPECT_EQ(f.create(), AccessDenied);
  EXPECT_EQ(slurp(path("S.DBF")), dbf);
  EXPECT_EQ(slurp(path("S.FPT")), memo);
  struct stat after {};
  ASSERT_EQ(::stat(path("S.DBF").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

}  // namespace
}  // namespace vm::store::test
