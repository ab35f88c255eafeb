// The table fixtures kept as files (tests/data/tables, also the fuzz
// target's seeds) are the tables the builders make, and read as such.
// VELLUMAR_WRITE_TABLE_FIXTURES=1 writes them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "lib/readers/table_readers.h"
#include "tests/readers/table_builders.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF and NUL bytes as they are on disk, which the byte comparison needs. A
// file that cannot be opened gives an empty string, so a missing fixture shows up as a failed
// comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the data folder that dataFile names if it exists, else goes by this source's own path:
// from tests/readers up to tests, then down to data/tables.
fs::path tablesDir() {
  fs::path p = dataFile("tables");
  if (fs::exists(p)) return p;
  return fs::path(__FILE__).parent_path().parent_path() / "data" / "tables";
}

TEST(TableFiles, AreTheBuiltFixturesAndReadAsThem) {
  const fs::path dir = tablesDir();
  const char* write = std::getenv("VELLUMAR_WRITE_TABLE_FIXTURES");
  for (TableFixture& f : tableFixtures()) {
    SCOPED_TRACE(f.table);
    // Writing comes before the comparisons, so a run with the variable set checks the bytes it has
    // just written.
    if (write && std::string(write) == "1") f.build.write(dir / f.table, f.memo);
    EXPECT_EQ(slurp(dir / f.table), f.build.writer().dbf());
    EXPECT_EQ(slurp(dir / f.memo), f.build.writer().memo());

    FakeServices s("",
                   f.format >= 62 ? (f.format == 62 ? "NavCIS 1.6x" : "NavCIS 1.7x-") : "CISCOMM");
    s.ctx.ImpForumWanted = s.ctx.ImpMailWanted = s.ctx.ImpFilter = 1;
    s.ctx.ImpTargetKind = f.format == 1 ? 2 : 1;
    s.ctx.ImpTargetName = f.format == 1 ? "My Mailbox" : "HARDWARE";
    CiscommReader ciscomm;
    NavCisTableReader navcis;
    // The cast gives both arms of the conditional one type, Reader&; the two reader classes would
    // otherwise have none in common. The record files below need it for the same reason.
    Reader& reader = f.format >= 62 ? static_cast<Reader&>(navcis) : ciscomm;
    store::RecordFile& file = f.format == 0   ? static_cast<store::RecordFile&>(DbfForumMsg())
                              : f.format == 1 ? static_cast<store::RecordFile&>(DbfMailMsg())
                                              : static_cast<store::RecordFile&>(DbfNavMsg());
    TableRun r = runTable(s, file, dir / f.table, reader, f.format);
    ASSERT_EQ(r.opened, 0);
    // The second CISCOMM forum record is written with its deletion mark set and must still be
    // staged, so two holds for each table. The assert also guards the indexing below.
    ASSERT_EQ(r.staged.size(), 2u);
    EXPECT_EQ(r.skipped, 0);
    const NewHRRecord& first = r.staged[0].rec;
    switch (f.format) {
      case 0:
        EXPECT_EQ(+first.MSGNUMBER, 123456u);
        EXPECT_EQ(text(first.S_CISADRESS), "70123,456");
        EXPECT_EQ(r.staged[0].text, "Hello\r\nWorld");
        EXPECT_EQ(text(r.staged[1].rec.S_CISADRESS), "ab");
        break;
      case 1:
        EXPECT_EQ(+first.MAILTYPE, 1);
        EXPECT_EQ(text(first.S_CISADRESS), "bob@example.com");
        EXPECT_EQ(r.staged[0].text, "Body\r\n");
        EXPECT_EQ(+r.staged[1].rec.MAILTYPE, 2);
        break;
      default:
        EXPECT_EQ(text(first.FOR_DESCRIPTION), "HARDWARE");
        EXPECT_EQ(+first.DUMMY, 1);
        // The same two lines are parted by a NUL in format 62 and by a line feed in 76. The NUL
        // turns into CR LF, while a 76 forum text keeps its bare line feed; the mail below ends up
        // with CR LF in both.
        EXPECT_EQ(r.staged[0].text, f.format == 62 ? "l1\r\nl2" : "l1\nl2");
        EXPECT_EQ(+r.staged[1].rec.MAILTYPE, 1);
        EXPECT_EQ(text(r.staged[1].rec.S_CISADRESS), "bob@example.com");
        EXPECT_EQ(r.staged[1].text, "m1\r\nm2");
        break;
    }
  }
  DbfForumMsg().close();
  DbfMailMsg().close();
  DbfNavMsg().close();
}

}  // namespace
}  // namespace vm::test
