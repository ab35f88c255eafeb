// The read-only xBase table reader: fields by name, the five decoded types,
// .DBT and .FPT memos found whatever the case of their names, deleted
// records, a status for every damage, and sources left as they were.
#include "platform/store/xbase/xbase_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "tests/support/dbf_writer.h"

namespace vm::xbase {
namespace {

using test::DbfField;
using test::DbfWriter;
namespace fs = std::filesystem;

// Binary mode keeps every byte as it is on disk, which the comparisons before and after reading
// need. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test works in a directory of its own under a random name, so runs at the same time do not
// meet each other's files.
class XBaseTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("vm-xbase-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // A dBASE III table of two records, the second marked deleted.
  static DbfWriter dbase3() {
    DbfWriter w({{"NAME", 'C', 12},
                 {"WHEN", 'D', 8},
                 {"COUNT", 'N', 8, 2},
                 {"FLAG", 'L', 1},
                 {"TEXT", 'M', 10}});
    w.add({"Jo Smith", "19960315", "123.75", "T", "first\r\nmemo"});
    // The blank date and the empty memo are the values that count as empty, not as damaged: both
    // are read with Ok.
    w.add({"Ann", "        ", "-7", "F", ""}, true);
    return w;
  }

  fs::path dir;
};

TEST_F(XBaseTable, ReadsFieldsByNameWithTheirTypesAndDeletedRecords) {
  dbase3().write(dir / "MSGS.DBF");
  Table t;
  ASSERT_EQ(t.open((dir / "MSGS.DBF").string()), Status::Ok);
  // 0x83 is the version byte of a dBASE III table that has a memo file.
  EXPECT_EQ(t.version(), 0x83);
  EXPECT_EQ(t.recordCount(), 2u);
  EXPECT_EQ(t.memoKind(), MemoKind::Dbt);
  EXPECT_EQ(fs::path(t.memoPath()).filename(), "MSGS.DBT");
  // Names are found whatever their case and indexes count from 0, so COUNT, the third field, is 2.
  // An unknown name gives -1.
  ASSERT_EQ(t.fieldIndex("count"), 2);
  EXPECT_EQ(t.fieldIndex("NOPE"), -1);

  ASSERT_EQ(t.read(1), Status::Ok);
  EXPECT_FALSE(t.deleted());
  EXPECT_EQ(t.text(t.fieldIndex("Name")), "Jo Smith");
  // text drops the blanks at the end, raw keeps the full width: 8 characters and 4 blanks make the
  // 12 of the field.
  EXPECT_EQ(t.raw(t.fieldIndex("NAME")), "Jo Smith    ");
  int y, m, d;
  EXPECT_EQ(t.date(t.fieldIndex("WHEN"), y, m, d), Status::Ok);
  // Folds the three parts into one number: 1996 * 10000 + 3 * 100 + 15 = 19960315.
  EXPECT_EQ(y * 10000 + m * 100 + d, 19960315);
  int64_t n = 0;
  EXPECT_EQ(t.number(t.fieldIndex("COUNT"), n), Status::Ok);
  // number cuts the fraction off: 123.75 gives 123, not 124.
  EXPECT_EQ(n, 123);
  EXPECT_EQ(t.text(t.fieldIndex("FLAG")), "T");
  std::string memo;
  EXPECT_EQ(t.memo(t.fieldIndex("TEXT"), memo), Status::Ok);
  EXPECT_EQ(memo, "first\r\nmemo");

  ASSERT_EQ(t.read(2), Status::Ok);
  EXPECT_TRUE(t.deleted());
  EXPECT_EQ(t.date(t.fieldIndex("WHEN"), y, m, d), Status::Ok);
  // A blank date is no error; it answers Ok with year, month and day all 0.
  EXPECT_EQ(y + m + d, 0);
  EXPECT_EQ(t.number(t.fieldIndex("COUNT"), n), Status::Ok);
  EXPECT_EQ(n, -7);
  EXPECT_EQ(t.memo(t.fieldIndex("TEXT"), memo), Status::Ok);
  EXPECT_EQ(memo, "");
  // Records count from 1, so with two records both 3 and 0 lie outside.
  EXPECT_EQ(t.read(3), Status::NoRecord);
  EXPECT_EQ(t.read(0), Status::NoRecord);
}

// FoxPro memos: big-endian sizes, NUL bytes kept, the memo file found in
// another case than the table's name.
TEST_F(XBaseTable, ReadsFoxProMemosWithTheirNulBytesFromALowerCaseMemoFile) {
  DbfWriter w({{"SUBJECT", 'C', 20}, {"MSG_TEXT", 'M', 10}}, DbfWriter::Memo::Fpt);
  // The length has to be given: built from the literal alone the string would end at the first
  // NUL, after "l1".
  const std::string withNuls("l1\0l2\0\0end", 10);
  w.add({"Toner", withNuls});
  w.add({"Long", std::string(200, 'x')});
  // The second argument names the memo file, here in lower case beside an upper-case table.
  w.write(dir / "RECV.DBF", "recv.fpt");
  Table t;
  ASSERT_EQ(t.open((dir / "RECV.DBF").string()), Status::Ok);
  EXPECT_EQ(t.memoKind(), MemoKind::Fpt);
  EXPECT_EQ(fs::path(t.memoPath()).filename(), "recv.fpt");
  ASSERT_EQ(t.read(1), Status::Ok);
  std::string memo;
  ASSERT_EQ(t.memo(1, memo), Status::Ok);
  EXPECT_EQ(memo, withNuls);
  ASSERT_EQ(t.read(2), Status::Ok);
  ASSERT_EQ(t.memo(1, memo), Status::Ok);
  EXPECT_EQ(memo, std::string(200, 'x'));
  // At most the limit asked for.
  ASSERT_EQ(t.memo(1, memo, 64), Status::Ok);
  // A memo longer than the limit is cut and still answers Ok, so the status does not tell the
  // caller that text is left over.
  EXPECT_EQ(memo, std::string(64, 'x'));
}

TEST_F(XBaseTable, MemoFileOfTheSameCaseWinsOverAnotherCase) {
  DbfWriter w({{"TEXT", 'M', 10}});
  w.add({"right"});
  w.write(dir / "Mail.dbf", "Mail.dbt");
  DbfWriter other({{"TEXT", 'M', 10}});
  other.add({"wrong"});
  // Only the memo file of the second writer is put on disk, as a rival that differs in case alone.
  // The test needs a file system that tells case apart; on another this write would replace
  // Mail.dbt.
  DbfWriter::writeBytes(dir / "MAIL.DBT", other.memo());
  Table t;
  ASSERT_EQ(t.open((dir / "Mail.dbf").string()), Status::Ok);
  ASSERT_EQ(t.read(1), Status::Ok);
  std::string memo;
  ASSERT_EQ(t.memo(0, memo), Status::Ok);
  EXPECT_EQ(memo, "right");
}

// A memo that begins with its end mark is empty; one longer than the limit
// is cut, also when it spans many blocks.
TEST_F(XBaseTable, DbaseMemoEdges) {
  DbfWriter w({{"TEXT", 'M', 10}});
  w.add({"x"});
  // Two 1A bytes in a row end a memo, so the single one before the z must come back as text. At
  // 5002 characters the memo also spans several blocks of 512 bytes.
  w.add({std::string(5000, 'y') + "\x1A" + "z"});  // a lone 1A is text
  w.write(dir / "T.DBF");
  std::string memo = slurp(dir / "T.DBT");
  // Block 0 is the file's header, so the first memo starts at byte 512. Two end marks written
  // there turn "x" into an empty memo.
  memo[512] = '\x1A';
  memo[513] = '\x1A';
  DbfWriter::writeBytes(dir / "T.DBT", memo);
  Table t;
  ASSERT_EQ(t.open((dir / "T.DBF").string()), Status::Ok);
  ASSERT_EQ(t.read(1), Status::Ok);
  std::string m;
  EXPECT_EQ(t.memo(0, m), Status::Ok);
  EXPECT_EQ(m, "");
  ASSERT_EQ(t.read(2), Status::Ok);
  EXPECT_EQ(t.memo(0, m), Status::Ok);
  EXPECT_EQ(m, std::string(5000, 'y') + "\x1A" + "z");
  // 4097 is 8 * 512 + 1, so the limit falls one byte into the ninth block and the cut cannot rest
  // on whole blocks.
  EXPECT_EQ(t.memo(0, m, 4097), Status::Ok);
  EXPECT_EQ(m, std::string(4097, 'y'));
}

// One damage per row: the bytes of a good table or memo file changed, and
// the status answered by open, by the read of record 1, or by its memo.
struct Damage {
  const char* what;
  // Picks the FoxPro memo format and the .FPT name instead of .DBT.
  bool fox;
  std::function<void(std::string& dbf, std::string& memo)> damage;
  // A row names only the status that differs from Ok. One that fails at open is not read any
  // further.
  Status atOpen = Status::Ok;
  Status atRead = Status::Ok;
  Status atMemo = Status::Ok;
};

// Writes the low byte first: 60000 is 0xEA60 and goes in as 60 EA. The value must fit 16 bits and
// the string must reach at least to at + 1.
void setLe16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// The header is 32 bytes, three descriptors of 32 and the end mark, 129 in all. Record 1 starts
// there with its deletion byte, so NAME is at 129 + 1, NUM at 129 + 13 and TEXT at 129 + 18.
TEST_F(XBaseTable, EveryDamageHasItsStatus) {
  // Fields: NAME C 12 at descriptor 32, NUM N 5 at 64, TEXT M 10 at 96;
  // the header is 129 bytes, the record 28.
  const std::vector<Damage> rows = {
      {"shorter than a header", false, [](auto& d, auto&) { d.resize(20); }, Status::ShortHeader},
      {"empty file", false, [](auto& d, auto&) { d.clear(); }, Status::ShortHeader},
      {"unknown version", false, [](auto& d, auto&) { d[0] = 0x00; }, Status::UnknownVersion},
      {"header length 0", false, [](auto& d, auto&) { setLe16(d, 8, 0); }, Status::BadHeaderLength},
      {"header length past the end", false, [](auto& d, auto&) { setLe16(d, 8, 60000); },
       Status::BadHeaderLength},
      {"no end mark", false, [](auto& d, auto&) { d[128] = 'X'; }, Status::NoFieldEnd},
      {"end mark cut off", false, [](auto& d, auto&) { setLe16(d, 8, 120); }, Status::NoFieldEnd},
      {"no fields", false,
       [](auto& d, auto&) {
         // An end mark in place of the first descriptor closes the field list at once.
         d[32] = 0x0D;
         // With no fields only the deletion byte is left, so a record length of 1 fits and the
         // missing fields are the one damage.
         setLe16(d, 10, 1);
       },
       Status::NoFields},
      {"empty field name", false, [](auto& d, auto&) { d[32] = '\0'; }, Status::BadFieldName},
      {"control character in a name", false, [](auto& d, auto&) { d[33] = '\x01'; },
       Status::BadFieldName},
      {"unknown type", false, [](auto& d, auto&) { d[32 + 11] = 'X'; }, Status::BadFieldType},
      {"numeric width 0", false, [](auto& d, auto&) { d[64 + 16] = 0; }, Status::BadFieldWidth},
      {"memo width 9", false, [](auto& d, auto&) { d[96 + 16] = 9; }, Status::BadFieldWidth},
      {"two fields of one name", false, [](auto& d, auto&) { d.replace(64, 4, "NAME"); },
       Status::DuplicateField},
      {"record length too short", false, [](auto& d, auto&) { setLe16(d, 10, 20); },
       Status::BadRecordLength},
      {"record length too long", false, [](auto& d, auto&) { setLe16(d, 10, 29); },
       Status::BadRecordLength},
      {"no memo file", false, [](auto&, auto& m) { m = "<none>"; }, Status::NoMemoFile},
      {"count past the end", false, [](auto& d, auto&) { d[4] = 3; }, Status::Ok,
       Status::Ok},  // three records counted, the third lies past the end (next test)
      {"memo pointer not a number", false, [](auto& d, auto&) { d[129 + 1 + 12 + 5 + 3] = 'x'; },
       Status::Ok, Status::Ok, Status::BadMemoPointer},
      {"memo past the end", false, [](auto& d, auto&) { d.replace(129 + 18, 10, "      9999"); },
       Status::Ok, Status::Ok, Status::MemoPastEnd},
      {"memo without end mark", false,
       [](auto&, auto& m) {
         // "hello" takes bytes 512 to 516, so the file ends right behind the text.
         m.resize(512 + 5);  // the memo's text, then the end of the file
       },
       Status::Ok, Status::Ok, Status::MemoTruncated},
      {"dBASE IV block shorter than its header", false,
       [](auto&, auto& m) {
         // The last four bytes, low byte first, give a length of 4. It counts the 8 header bytes
         // too, so it cannot be less than 8.
         m.replace(512, 8, std::string("\xFF\xFF\x08\x00\x04\x00\x00\x00", 8));
       },
       Status::Ok, Status::Ok, Status::BadMemoBlock},
      {"dBASE IV block past the end", false,
       [](auto&, auto& m) {
         // Here the length is 0x1000, or 4096 bytes, more than the small memo file holds.
         m.replace(512, 8, std::string("\xFF\xFF\x08\x00\x00\x10\x00\x00", 8));
       },
       Status::Ok, Status::Ok, Status::MemoTruncated},
      {"FoxPro block size 0", true,
       [](auto&, auto& m) {
         // Bytes 6 and 7 hold the block size. The table still opens, since the memo file's header
         // is judged only when a memo is asked for.
         m[6] = 0;
         m[7] = 0;
       },
       Status::Ok, Status::Ok, Status::BadMemoHeader},
      {"FoxPro memo file shorter than its header", true, [](auto&, auto& m) { m.resize(5); },
       Status::Ok, Status::Ok, Status::BadMemoHeader},
      {"FoxPro memo in the header", true,
       [](auto& d, auto&) { d.replace(129 + 18, 10, "         2"); }, Status::Ok, Status::Ok,
       Status::BadMemoPointer},
      {"FoxPro length past the end", true, [](auto&, auto& m) { m[512 + 4] = 0x7F; }, Status::Ok,
       Status::Ok, Status::MemoTruncated},
      {"FoxPro block cut in its header", true, [](auto&, auto& m) { m.resize(512 + 6); },
       Status::Ok, Status::Ok, Status::MemoPastEnd},
  };
  int i = 0;
  for (const Damage& row : rows) {
    SCOPED_TRACE(row.what);
    DbfWriter w({{"NAME", 'C', 12}, {"NUM", 'N', 5}, {"TEXT", 'M', 10}},
                row.fox ? DbfWriter::Memo::Fpt : DbfWriter::Memo::Dbt);
    w.add({"Jo", "42", "hello"});
    std::string dbf = w.dbf(), memo = w.memo();
    row.damage(dbf, memo);
    // A new name for each row keeps the memo file of an earlier row from being found, which the
    // row without a memo file depends on.
    const fs::path table = dir / ("D" + std::to_string(++i) + ".DBF");
    DbfWriter::writeBytes(table, dbf);
    if (memo != "<none>")
      DbfWriter::writeBytes(dir / ("D" + std::to_string(i) + (row.fox ? ".FPT" : ".DBT")), memo);
    Table t;
    // A wrong status here ends the whole test, so the rows after it are not run.
    ASSERT_EQ(t.open(table.string()), row.atOpen);
    if (row.atOpen != Status::Ok) {
      EXPECT_FALSE(t.isOpen());
      continue;
    }
    ASSERT_EQ(t.read(1), row.atRead);
    // A memo read with Ok must replace this text. After a failure the content is not looked at.
    std::string m = "stale";
    EXPECT_EQ(t.memo(t.fieldIndex("TEXT"), m), row.atMemo);
    if (row.atMemo == Status::Ok) {
      EXPECT_EQ(m, "hello");
    }
  }
}

TEST_F(XBaseTable, CountsOnlyRecordsThatBeginInTheFile) {
  DbfWriter w({{"NAME", 'C', 12}});
  w.add({"one"});
  w.add({"two"});
  std::string dbf = w.dbf();
  dbf[4] = 100;                // the header claims 100 records
  // Each record is 13 bytes: the deletion byte and 12 for NAME. Taking 6 off the end removes the
  // 1A and the last 5 bytes of record 2, which therefore begins inside the file but does not end
  // there.
  dbf.resize(dbf.size() - 6);  // the second is cut short (and the 1A gone)
  DbfWriter::writeBytes(dir / "C.DBF", dbf);
  Table t;
  ASSERT_EQ(t.open((dir / "C.DBF").string()), Status::Ok);
  EXPECT_EQ(t.headerCount(), 100u);
  EXPECT_EQ(t.recordCount(), 2u);
  EXPECT_EQ(t.read(1), Status::Ok);
  EXPECT_EQ(t.read(2), Status::RecordPastEnd);
  // After a failed read no record is current and text gives an empty string, so the values of
  // record 1 cannot be taken for those of record 2.
  EXPECT_EQ(t.current(), 0u);
  EXPECT_EQ(t.text(0), "");
}

TEST_F(XBaseTable, FieldValuesThatAreNotNumbersOrDatesHaveTheirStatus) {
  DbfWriter w({{"NUM", 'N', 8}, {"WHEN", 'D', 8}});
  // Digits followed by a letter, and a date of the right length with month 13.
  w.add({"12x", "19961301"});
  // The date has only seven digits; the field's eighth place stays blank.
  w.add({"*****", "1996031"});
  w.add({"  1.5", "abcdefgh"});
  w.write(dir / "V.DBF");
  Table t;
  ASSERT_EQ(t.open((dir / "V.DBF").string()), Status::Ok);
  int64_t n = 9;
  int y, m, d;
  ASSERT_EQ(t.read(1), Status::Ok);
  EXPECT_EQ(t.number(0, n), Status::BadNumber);
  // A failed number also sets the result to 0, replacing the 9 from before.
  EXPECT_EQ(n, 0);
  EXPECT_EQ(t.date(1, y, m, d), Status::BadDate);
  ASSERT_EQ(t.read(2), Status::Ok);
  EXPECT_EQ(t.number(0, n), Status::BadNumber);
  EXPECT_EQ(t.date(1, y, m, d), Status::BadDate);
  ASSERT_EQ(t.read(3), Status::Ok);
  EXPECT_EQ(t.number(0, n), Status::Ok);
  // Leading blanks are passed over and the fraction is dropped, so "  1.5" gives 1.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(t.date(1, y, m, d), Status::BadDate);
  std::string memo;
  EXPECT_EQ(t.memo(0, memo), Status::NotMemoField);
}

// Every prefix of the table, and every prefix of its memo file: the reader
// ends with a status, never reads outside the files.
TEST_F(XBaseTable, EveryCutTableAndMemoFileEndsWithAStatus) {
  for (bool fox : {false, true}) {
    DbfWriter w({{"NAME", 'C', 12}, {"TEXT", 'M', 10}},
                fox ? DbfWriter::Memo::Fpt : DbfWriter::Memo::Dbt);
    w.add({"Jo", "hello"});
    w.add({"Ann", "world"}, true);
    const std::string dbf = w.dbf(), memo = w.memo();
    const std::string memoName = fox ? "X.FPT" : "X.DBT";
    // Writes both files over those of the previous call and counts the memos read with Ok, 0 if
    // the table does not open. A record that cannot be read is passed over, as a cut table may
    // still have good ones before it.
    auto readAll = [&](const std::string& d, const std::string& m) {
      DbfWriter::writeBytes(dir / "X.DBF", d);
      DbfWriter::writeBytes(dir / memoName, m);
      Table t;
      if (t.open((dir / "X.DBF").string()) != Status::Ok) return 0;
      int good = 0;
      for (uint32_t r = 1; r <= t.recordCount(); ++r) {
        if (t.read(r) != Status::Ok) continue;
        std::string text;
        if (t.memo(1, text) == Status::Ok) ++good;
      }
      return good;
    };
    // Deleted records are read like the others, so the whole files give both memos.
    EXPECT_EQ(readAll(dbf, memo), 2);
    // A cut may leave none, one or both memos readable, so only the upper bound is checked. The
    // loop's main use is to take every length through open, read and memo.
    for (std::size_t n = 0; n < dbf.size(); ++n) EXPECT_LE(readAll(dbf.substr(0, n), memo), 2);
    for (std::size_t n = 0; n < memo.size(); ++n) EXPECT_LE(readAll(dbf, memo.substr(0, n)), 2);
  }
}

// The source is opened for reading only: its bytes and modification time
// stay, and a memo file shorter than a whole block is not padded.
TEST_F(XBaseTable, LeavesTheTableAndItsMemoFileAsTheyWere) {
  DbfWriter w = dbase3();
  w.write(dir / "S.DBF");
  std::string memo = w.memo();
  memo.resize(700);  // ends inside its second block
  DbfWriter::writeBytes(dir / "S.DBT", memo);
  // Two days back, so that a write during the test would show as a plainly different time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(dir / "S.DBF", old);
  fs::last_write_time(dir / "S.DBT", old);
  // Without write permission an ordinary user's attempt to open the files for writing fails, and
  // the assertions below would show it.
  fs::permissions(dir / "S.DBF", fs::perms::owner_read);
  fs::permissions(dir / "S.DBT", fs::perms::owner_read);
  const std::string dbfBefore = slurp(dir / "S.DBF");
  {
    // The table is destroyed before the files are compared, so anything done on closing would show
    // as well.
    Table t;
    ASSERT_EQ(t.open((dir / "S.DBF").string()), Status::Ok);
    for (uint32_t r = 1; r <= t.recordCount(); ++r) {
      ASSERT_EQ(t.read(r), Status::Ok);
      std::string m;
      // The status is left aside: only what reading does to the files matters here.
      t.memo(t.fieldIndex("TEXT"), m);
    }
  }
  EXPECT_EQ(slurp(dir / "S.DBF"), dbfBefore);
  EXPECT_EQ(slurp(dir / "S.DBT"), memo);
  EXPECT_EQ(fs::file_size(dir / "S.DBT"), 700u);
  EXPECT_EQ(fs::last_write_time(dir / "S.DBF"), old);
  EXPECT_EQ(fs::last_write_time(dir / "S.DBT"), old);
  fs::permissions(dir / "S.DBF", fs::perms::owner_all);
  fs::permissions(dir / "S.DBT", fs::perms::owner_all);
}

TEST_F(XBaseTable, AMissingFileOrADirectoryCannotBeOpened) {
  Table t;
  EXPECT_EQ(t.open((dir / "NONE.DBF").string()), Status::CannotOpen);
  // Linux lets a directory be opened for reading, so the reader has to refuse it on its own
  // account.
  EXPECT_EQ(t.open(dir.string()), Status::CannotOpen);
  EXPECT_FALSE(t.isOpen());
}

}  // namespace
}  // namespace vm::xbase
