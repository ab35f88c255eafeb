/*
 * Exercises the Dat, Dos and Ascii drivers through typed files, and checks some of the results
 * against the raw bytes on disk. Record layouts come from field macros and keys from a
 * declaration; a test names a file in its temporary folder, creates or writes it, opens it, then
 * moves data through the record buffer with calls such as add, get and next. Those calls act on
 * the current buffer and position, so their order matters. Reopening between writing and reading
 * makes several checks depend on the file rather than on state left by the writes.
 */
#include <fstream>
#include <limits>
#include <vector>

#include "tests/store/store_fixture.h"

namespace vm::store::test {
namespace {

// Binary mode keeps CR LF pairs as stored. A file that cannot be opened yields an empty string, so
// callers check the size or the whole content.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Little-endian: bytes 35 00 (hex) give 53. The casts stop bytes of 80 hex and up from being
// sign-extended into the result. The caller must ensure that at + 1 is inside the string.
uint32_t u16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

// The word list's own shape: LONG, STRING(40), LONG.
#define WORD_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) I32(WORDID) STR(THEWORD, 40) I32(WORDCOUNT)
VM_RECORD(WordRecord, WORD_FIELDS)
using WordFile = TypedFile<WordRecord>;
// The order of the keys fixes the numbers the tests pass: get(0) looks up WORDID, get(1) THEWORD
// without regard to case, and set(2) walks WORDCOUNT.
FileDecl wordDecl() {
  return declFor<WordRecord>("WordList", "WOR", Driver::Dat,
                             {{"by_WordId", "+WORDID", Unique},
                              {"by_theWord", "+THEWORD", Unique, NoCase},
                              {"by_WordCount", "+WORDCOUNT", Dups}});
}

// Every test gets a new folder from SetUp, so two tests can both use IDX028.DAT without meeting.
class Raw : public TempDir {};

TEST_F(Raw, DatFileHasTheHeaderDescriptorsAndRecordsTheRawReaderReads) {
  WordFile f(wordDecl());
  f.setName(path("IDX028.DAT"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  const char* words[] = {"ALPHA", "BRAVO", "CHARLIE"};
  for (int i = 0; i < 3; ++i) {
    f.clear();
    f.rec().WORDID = i + 1;
    setField(f.rec().THEWORD, words[i]);
    f.rec().WORDCOUNT = 10 * (i + 1);
    ASSERT_EQ(f.add(), 0);
  }
  f.clear();
  // The lookup makes BRAVO the current record, which is the one erase then removes.
  f.rec().WORDID = 2;
  ASSERT_EQ(f.get(0), 0);
  ASSERT_EQ(f.erase(), 0);
  f.close();

  std::string b = slurp(path("IDX028.DAT"));
  ASSERT_GE(b.size(), 85u);
  EXPECT_EQ(b[2] & 23, 0);         // not locked, owned, encrypted, compressed
  EXPECT_EQ(u32(b, 5), 3u);        // stored records, the deleted one included
  EXPECT_EQ(u16(b, 13), 3u);       // fields
  // The fields take 4 + 40 + 4 = 48 bytes, and 5 bytes precede them in each stored record.
  EXPECT_EQ(u16(b, 19), 48u + 5);  // stored record length
  const std::size_t data = u32(b, 21);
  // Field 2, the STRING(40): type 3, declared at offset 4, 40 long: the raw
  // reader's entry starts at 4 + 6 = 10 with length - 1 = 39.
  const std::size_t fd2 = 85 + 27;
  EXPECT_EQ(b[fd2], 3);
  EXPECT_EQ(b.substr(fd2 + 1, 7), "THEWORD");
  EXPECT_EQ(u16(b, fd2 + 17) + 6, 10u);
  EXPECT_EQ(u16(b, fd2 + 19) - 1, 39u);
  EXPECT_EQ(u16(b, fd2 + 23), 0u);
  // Erasing leaves the record's 53 bytes in place, so the file still has room for three. The
  // assertion also guards the indexing below.
  ASSERT_EQ(b.size(), data + 3 * 53);
  const std::size_t r2 = data + 53;
  EXPECT_TRUE(b[r2] & 16);  // deleted
  EXPECT_FALSE(b[data] & 16);
  // The word follows the 5 leading bytes and the 4 of WORDID, hence offset 9 counted from zero.
  EXPECT_EQ(b.substr(data + 9, 5), "ALPHA");  // 1-based start 10
  EXPECT_EQ(u32(b, data + 5), 1u);

  ASSERT_EQ(f.open(), 0);
  // The driver counts live records only: 2 here, against the 3 in the header.
  EXPECT_EQ(f.records(), 2);
  f.clear();
  setField(f.rec().THEWORD, "charlie");
  ASSERT_EQ(f.get(1), 0);  // ignores case
  EXPECT_EQ(f.rec().WORDCOUNT, 30);
  std::vector<int32_t> counts;
  // Starting from the end of the count key, previous() meets 30 and then 10; the erased 20 must
  // not appear.
  f.set(2);
  while (f.previous() == 0) counts.push_back(f.rec().WORDCOUNT);
  EXPECT_EQ(counts, (std::vector<int32_t>{30, 10}));
}

TEST_F(Raw, DatTransactionRollsBackChangesAndAdds) {
  WordFile f(wordDecl());
  f.setName(path("IDX033.DAT"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  f.clear();
  f.rec().WORDID = 1;
  setField(f.rec().THEWORD, "KEEP");
  ASSERT_EQ(f.add(), 0);
  {
    Transaction t;
    ASSERT_EQ(t.begin({&f}), 0);
    // The buffer still holds the record just added, so put changes KEEP from count 0 to 99.
    // Leaving the block without a commit must undo this as well as the add.
    f.rec().WORDCOUNT = 99;
    ASSERT_EQ(f.put(), 0);
    f.clear();
    f.rec().WORDID = 2;
    setField(f.rec().THEWORD, "GONE");
    ASSERT_EQ(f.add(), 0);
  }
  EXPECT_EQ(f.records(), 1);
  f.clear();
  f.rec().WORDID = 1;
  ASSERT_EQ(f.get(0), 0);
  EXPECT_EQ(f.rec().WORDCOUNT, 0);
}

// A prefetch names any position, of a file open or closed, whose records
// are read or not yet: it reads nothing into the record buffer and leaves
// the reads after it as they were.
TEST_F(Raw, DatPrefetchOfAnyPositionChangesNothing) {
  WordFile f(wordDecl());
  f.setName(path("IDX028.DAT"));
  ASSERT_EQ(f.create(), 0);
  // With three records, 1 and 3 exist while 0, -1 and 4 lie just outside; round 2 adds a fourth
  // record. The last two values are far past the end.
  const Position positions[] = {0, -1, 1, 3, 4, 1 << 20, std::numeric_limits<Position>::max()};
  for (Position p : positions) f.prefetch(p);  // closed
  ASSERT_EQ(f.open(), 0);
  for (int i = 1; i <= 3; ++i) {
    f.clear();
    f.rec().WORDID = i;
    setField(f.rec().THEWORD, "W" + std::to_string(i));
    ASSERT_EQ(f.add(), 0);
  }
  f.close();
  ASSERT_EQ(f.open(), 0);
  // Rounds: nothing read yet; one record read (its run in memory); a record
  // added (every record in memory).
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      ASSERT_EQ(f.getByPosition(2), 0);
    }
    if (round == 2) {
      f.clear();
      f.rec().WORDID = 4;
      setField(f.rec().THEWORD, "W4");
      ASSERT_EQ(f.add(), 0);
    }
    f.clear();
    // No record has id 77, so a prefetch that loaded one into the buffer would show.
    f.rec().WORDID = 77;
    for (Position p : positions) {
      SCOPED_TRACE(p);
      f.prefetch(p);
      EXPECT_EQ(f.rec().WORDID, 77);
    }
    ASSERT_EQ(f.getByPosition(2), 0);
    EXPECT_EQ(fieldText(f.rec().THEWORD), "W2");
  }
}

TEST_F(Raw, DatLayoutThatDiffersIsRefused) {
  WordFile f(wordDecl());
  f.setName(path("IDX022.DAT"));
  ASSERT_EQ(f.create(), 0);
  // The record is the same and only the keys differ, one instead of three, so this shows that keys
  // count as part of the layout.
  WordFile other(
      declFor<WordRecord>("WordList", "WOR", Driver::Dat, {{"by_WordId", "+WORDID", Unique}}));
  other.setName(path("IDX022.DAT"));
  EXPECT_EQ(other.open(), BadLayout);
}

#define RAW_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(CHAR, 8)
VM_RECORD(RawRecord, RAW_FIELDS)

TEST_F(Raw, DosDriverReadsFixedRecordsAndNeverCreatesTheSource) {
  { std::ofstream(path("src.mbx"), std::ios::binary) << "0123456789ABCDEFxyz"; }
  TypedFile<RawRecord> f(declFor<RawRecord>("DosText", "DOS", Driver::Dos, {}));
  f.setName(path("src.mbx"));
  ASSERT_EQ(f.open(Access::ReadOnlyDenyAll), 0);
  std::vector<std::string> got;
  // The 19 bytes make records of 8, 8 and 3. bytesRead() gives the length of the short last one,
  // so the text is cut there.
  f.set();
  while (f.next() == 0) got.push_back(std::string(f.rec().CHAR, f.bytesRead()));
  EXPECT_EQ(got, (std::vector<std::string>{"01234567", "89ABCDEF", "xyz"}));
  f.close();
  f.setName(path("missing.mbx"));
  EXPECT_EQ(f.open(), NoFile);
  EXPECT_NE(f.create(), 0);
  EXPECT_FALSE(std::filesystem::exists(path("missing.mbx")));
}

#define LINE_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) STR(LINE, 64000)
VM_RECORD(LineRecord, LINE_FIELDS)

TEST_F(Raw, AsciiDriverWritesAndReadsLines) {
  TypedFile<LineRecord> f(declFor<LineRecord>("LineFile", "ASC", Driver::Ascii, {}));
  f.setName(path("SaveMsg.Txt"));
  ASSERT_EQ(f.create(), 0);
  ASSERT_EQ(f.open(), 0);
  // The buffer is not cleared between adds, so setField must replace the whole field: the empty
  // text after "first line" has to come out as a bare CR LF.
  for (const char* l : {"first line", "", "third"}) {
    setField(f.rec().LINE, l);
    ASSERT_EQ(f.add(), 0);
  }
  f.close();
  EXPECT_EQ(slurp(path("SaveMsg.Txt")), "first line\r\n\r\nthird\r\n");
  ASSERT_EQ(f.open(), 0);
  std::vector<std::string> lines;
  f.set();
  while (f.next() == 0) lines.push_back(fieldText(f.rec().LINE));
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "", "third"}));
}

TEST_F(Raw, AsciiDriverCutsALineLongerThanItsRecordAndGoesOnAfterIt) {
  // Lines far longer than the record (and than the driver's read chunk),
  // with CR LF and LF ends, a CR right at the record's end, and a last
  // line without an end.
  const std::size_t size = sizeof(LineRecord{}.LINE);
  // With a 64000-byte field this is 196097 characters: the first 64000 are returned and the other
  // 132097 must be skipped, not returned as further lines.
  const std::string longLine(3 * size + 4097, 'x');
  const std::string exact(size, 'y');
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the driver opens it.
  std::ofstream(path("long.txt"), std::ios::binary) << longLine << "\r\nshort\n"
                                                    << exact << "\r\n"
                                                    << longLine << "\nlast";
  TypedFile<LineRecord> f(declFor<LineRecord>("LineFile", "ASC", Driver::Ascii, {}));
  f.setName(path("long.txt"));
  ASSERT_EQ(f.open(), 0);
  std::vector<std::string> lines;
  std::vector<uint32_t> read;
  f.set();
  while (f.next() == 0) {
    lines.push_back(fieldText(f.rec().LINE));
    read.push_back(f.bytesRead());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{longLine.substr(0, size), "short", exact,
                                             longLine.substr(0, size), "last"}));
  // The count is of bytes delivered to the record, without line ends or the skipped rest: 64000
  // for a cut line, 5 for "short".
  EXPECT_EQ(read,
            (std::vector<uint32_t>{static_cast<uint32_t>(size), 5, static_cast<uint32_t>(size),
                                   static_cast<uint32_t>(size), 4}));
}

}  // namespace
}  // namespace vm::store::test
