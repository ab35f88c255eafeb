// The raw word-list reader: header, descriptors and its failure messages.
#include "lib/wordindex/dat_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/program_dir.h"
#include "tests/wordindex/dat_bytes.h"

namespace vm {
namespace {

// Each test writes a DAT image into its own program directory, has the reader parse it, and checks
// the return value, the entries and the message boxes recorded by dir. The members are public
// because the makeFile lambdas reach path() through a DatReaderTest reference, which protected
// access would not allow from a TEST_F body.
class DatReaderTest : public ::testing::Test {
 public:
  test::ProgramDir dir;
  std::string path(const std::string& name) { return (dir.path() / name).string(); }
  // Needs at least one box shown, since back() on an empty list is undefined; callers assert the
  // count first.
  const MessageBoxRequest& lastBox() { return dir.boxes().shown.back(); }
};

TEST_F(DatReaderTest, WordListYieldsOneStringField) {
  test::wordListImage({"ALPHA", "BETA"}).write(path("IDX028.DAT"));
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ASSERT_EQ(ReadDatHeader(path("IDX028.DAT"), fields, info), 1);
  ASSERT_EQ(fields.size(), 1u);
  // Starts count from 1 and include the 5 bytes ahead of the record's data: 5 + offset 4 + 1 = 10.
  EXPECT_EQ(fields[0].start, 10);
  EXPECT_EQ(fields[0].lengthLess1, 39);
  EXPECT_EQ(fields[0].name.substr(0, 16), "THEWORD         ");
  EXPECT_EQ(fields[0].name.size(), 44u);
  EXPECT_EQ(info.recordCount, 2);
  // The stored length covers those 5 bytes too: 48 + 5 = 53.
  EXPECT_EQ(info.recordLength, 53);
  EXPECT_EQ(info.memoFileName, path("IDX028.MEM"));
  EXPECT_EQ(info.memoFlag, 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(DatReaderTest, DeletedRecordCarriesStatusBit) {
  auto img = test::wordListImage({"ALPHA", "BETA"});
  img.status = {0, kDatDeleted};
  img.write(path("IDX028.DAT"));
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ASSERT_EQ(ReadDatHeader(path("IDX028.DAT"), fields, info), 1);
  const auto b = img.bytes();
  // dataOffset counts from 0, so it indexes b directly. Here the data begins at 85 + 3 * 27 + 3 *
  // 25 = 241, and the second record's status byte is at 241 + 53 = 294.
  const size_t second = info.dataOffset + static_cast<size_t>(info.recordLength);
  EXPECT_TRUE(b[second] & kDatDeleted);
  // The 1-based start loses 1 to become an index: 294 + 10 - 1 = 303.
  EXPECT_EQ(std::string(b.begin() + second + fields[0].start - 1,
                        b.begin() + second + fields[0].start - 1 + 4),
            "BETA");
}

TEST_F(DatReaderTest, ArrayFieldIsExpanded) {
  test::DatImage img;
  img.fields = {{1, "ID", 0, 4}, {4, "NAMES", 4, 30, 1}};
  img.arrays = {{{{3, 10}}}};
  // The key (19 + 2 * 6 = 31 bytes) and the picture (258 bytes) lie between the field descriptors
  // and the array, so the reader must step over both by the right size to find the dimensions.
  img.keyComponents = {2};
  img.pictures = 1;
  img.recordLength = 34;
  img.write(path("ARR.DAT"));
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  ASSERT_EQ(ReadDatHeader(path("ARR.DAT"), fields, info), 1);
  // ID is not a string and yields no entry; NAMES yields one for the whole array and one for each
  // of its three elements.
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].suffix(), "ALL");
  const std::vector<std::string> suffixes = {"1", "2", "3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fields[i + 1].suffix(), suffixes[i]);
    // Elements of 10 bytes follow each other from the whole array's start: 10, 20, 30.
    EXPECT_EQ(fields[i + 1].start, fields[0].start + 10 * i);
  }
}

struct FailureCase {
  const char* name;
  // Writes the case's file, if it has one, and returns the path to read.
  std::function<std::string(DatReaderTest&)> makeFile;
  const char* title;
  const char* text;
};

TEST_F(DatReaderTest, FailuresGiveTheirMessages) {
  const std::vector<FailureCase> cases = {
      {"missing", [](DatReaderTest& t) { return t.path("NONE.DAT"); }, "No File to Search",
       "The File to be Searched Does Not Exist!"},
      {"short header",
       [](DatReaderTest& t) {
         auto b = test::wordListImage({}).bytes();
         // One byte less than the 85-byte header.
         b.resize(84);
         std::ofstream(t.path("SHORT.DAT"), std::ios::binary)
             .write(reinterpret_cast<const char*>(b.data()), 84);
         return t.path("SHORT.DAT");
       },
       "Error Reading Header", "Error Reading DAT File header. Aborting"},
      {"no extension",
       [](DatReaderTest& t) {
         test::wordListImage({"A"}).write(t.path("IDX028"));
         return t.path("IDX028");
       },
       "Bad File Name", ". must be in file name indicating an extension"},
      {"encrypted",
       [](DatReaderTest& t) {
         auto img = test::wordListImage({"A"});
         img.attributes = 4;
         img.write(t.path("ENC.DAT"));
         return t.path("ENC.DAT");
       },
       "File Type", "file is locked, owned, encripted,compressed, or something bad. Aborting"},
      {"compressed",
       [](DatReaderTest& t) {
         auto img = test::wordListImage({"A"});
         img.attributes = 16 | 8;
         img.write(t.path("CMP.DAT"));
         return t.path("CMP.DAT");
       },
       "File Type", "file is locked, owned, encripted,compressed, or something bad. Aborting"},
      {"fields cut",
       [](DatReaderTest& t) {
         auto b = test::wordListImage({}).bytes();
         // Room for one whole 27-byte descriptor and 3 bytes of the second, while the header
         // declares three.
         b.resize(85 + 30);
         std::ofstream(t.path("CUT.DAT"), std::ios::binary)
             .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
         return t.path("CUT.DAT");
       },
       "Error Reading Field Info", "Error Reading Field Info. Aborting"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that the count of one below proves this case showed its own box
    // and no second one.
    dir.boxes().clear();
    std::vector<DatFieldEntry> fields;
    DatFileInfo info;
    EXPECT_EQ(ReadDatHeader(c.makeFile(*this), fields, info), 0) << c.name;
    ASSERT_EQ(dir.boxes().shown.size(), 1u) << c.name;
    EXPECT_EQ(lastBox().title, c.title) << c.name;
    EXPECT_EQ(lastBox().text, c.text) << c.name;
    EXPECT_EQ(lastBox().icon, Icon::Stop) << c.name;
  }
}

TEST_F(DatReaderTest, TooManyFieldsIsRefusedWithoutEndingTheProgram) {
  auto b = test::wordListImage({}).bytes();
  // Low byte first: 0x03E9 is 1001, one above the limit. The file still holds just three
  // descriptors, so the declared count alone has to bring the refusal.
  b[13] = 0xE9;  // 1001 fields
  b[14] = 0x03;
  std::ofstream(path("MANY.DAT"), std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
  std::vector<DatFieldEntry> fields;
  DatFileInfo info;
  EXPECT_EQ(ReadDatHeader(path("MANY.DAT"), fields, info), 0);
  EXPECT_TRUE(dir.boxes().sawText("Max number of fields supported is 1000"));
  EXPECT_TRUE(dir.halts().empty());
}

TEST_F(DatReaderTest, InfoDoesNotTestAttributes) {
  auto img = test::wordListImage({"A", "B", "C"});
  // The same attribute value makes ReadDatHeader refuse the file in the failure cases above.
  img.attributes = 4;
  img.write(path("IDX028.DAT"));
  DatFileInfo info;
  EXPECT_EQ(ReadDatInfo(path("IDX028.DAT"), info), 1);
  EXPECT_EQ(info.recordCount, 3);
}

TEST_F(DatReaderTest, EveryCutOfTheFileFailsCleanly) {
  auto img = test::wordListImage({"ALPHA"});
  // No field refers to this array; it and the picture just add more sections for the cuts to fall
  // in.
  img.arrays = {{{{2, 4}}}};
  img.pictures = 1;
  const auto full = img.bytes();
  for (size_t n = 0; n < full.size(); ++n) {
    // The temporary stream closes at the end of the statement, so the n bytes are on disk before
    // the read; trunc drops the previous round's content.
    std::ofstream(path("CUT.DAT"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(full.data()), static_cast<long>(n));
    std::vector<DatFieldEntry> fields;
    DatFileInfo info;
    const int r = ReadDatHeader(path("CUT.DAT"), fields, info);
    // Success depends on the header and the three descriptors alone: 85 + 81 = 166 bytes. A cut at
    // 165 fails, while one at 166 succeeds although keys, picture, array and records are all gone.
    if (n < 85 + 3 * 27)
      EXPECT_EQ(r, 0) << n;
    else
      EXPECT_EQ(r, 1) << n;
  }
}

}  // namespace
}  // namespace vm
