// The conversion of an installation of 3.00 to 3.21: the database list and
// the import file list in the current layouts.
#include <QPushButton>

#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/ui/conversion_window.h"

namespace vm::upg::test {
namespace {

using ListConversion = UpgradeTest;

TEST_F(ListConversion, Version310ConvertsBothListsThroughTheWindow) {
  makeKind1(prog, 310);
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  // The frame works on this same Conversion, so the test can press the window's button and then
  // read the outcome from c.
  UpgradeFrame frame(c);
  frame.show();
  ConversionWindow* w = frame.conversionWindow();
  ASSERT_TRUE(w->startButton()->isEnabled());
  w->startButton()->click();
  // The history is compared as a whole, so an added, missing or repeated status fails too. It is
  // read straight after the click, which therefore has to return only when the conversion has
  // ended.
  EXPECT_EQ(c.statusHistory(), (std::vector<std::string>{"Preparating for conversion",
                                                         "Step 1 of 1", "Conversion finished!"}))
      << boxTexts();
  EXPECT_EQ(w->statusText().toStdString(), "Conversion finished!");
  EXPECT_FALSE(w->startButton()->isEnabled());
  EXPECT_TRUE(w->closeButton()->isEnabled());
  closeAllFiles();

  auto forums = readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS");
  ASSERT_EQ(forums.size(), 3u);
  EXPECT_EQ(get(forums[0].DESCRIPTION), "Hardware");
  EXPECT_EQ(get(forums[1].DESCRIPTION), "Cooking");
  EXPECT_EQ(get(forums[2].DESCRIPTION), "Mail A");
  EXPECT_EQ(+forums[0].ID, 11u);
  EXPECT_EQ(+forums[0].DIRNUMBER, 3u);
  EXPECT_EQ(+forums[0].MSGCOUNT, 51u);
  EXPECT_EQ(+forums[2].TYPE, 2);
  EXPECT_EQ(+forums[2].PERSONID, 101);
  EXPECT_EQ(get(forums[2].MAILADDRESS), "anna@example.invalid");
  EXPECT_EQ(+forums[2].INDEXTYPE, 1);

  auto files = readAll<FileListRecord>(27, prog / "CFG/IDX027.TPS");
  ASSERT_EQ(files.size(), 2u);  // the two rows under one key became one
  EXPECT_EQ(+files[0].ID, 1u);
  EXPECT_EQ(get(files[0].FILESPEC), "*.MSG");
  EXPECT_EQ(get(files[1].FILESPEC), "NEWS.TXT");
  // IDX129 and IDX130 are the names the old lists are moved to while they are converted; after a
  // full success neither may remain.
  EXPECT_FALSE(fs::exists(prog / "CFG/IDX129.TPS"));
  EXPECT_FALSE(fs::exists(prog / "CFG/IDX130.TPS"));

  // A second run finds nothing to do.
  auto after = snapshot(prog);
  Conversion again;
  ASSERT_TRUE(again.checkVersion()) << boxTexts();
  EXPECT_EQ(again.explanation(),
            "No need to run a conversion program when upgrading from version 3.30.");
  EXPECT_FALSE(again.startOffered());
  closeAllFiles();
  // Checking the version opens the installation's files, so the snapshots prove that merely
  // looking at a converted installation changes nothing in it.
  EXPECT_EQ(snapshot(prog), after);
}

// Without its "CIS:" the first name becomes "Hardware", the same key as the second. The new list
// can hold only one of them, so the old list has to survive as the only place with both.
TEST_F(ListConversion, NamesEqualWithoutCisKeepTheOldCopy) {
  makeKind1(prog, 310, false);
  makeFile(202, prog / "CFG/IDX002.TPS", [](store::RecordFile& f) {
    for (auto [id, name] : {std::pair<uint32_t, const char*>{1, "CIS:Hardware"}, {2, "Hardware"}}) {
      Forums330Record r{};
      // Spaces blank the text fields but also fill the numbers: a four-byte one would read
      // 20202020h, or 538976288. That is why each number is set explicitly below.
      std::memset(&r, ' ', sizeof r);
      r.ID = id;
      put(r.DESCRIPTION, name);
      r.DIRNUMBER = id;
      r.TYPE = 1;
      r.NOIMPORT = r.COUNTFLAG = r.DUMMY = r.INDEXTYPE = 0;
      r.MSGCOUNT = r.PERSONID = r.LASTMSGID = r.RECSLASTTIME = 0;
      r.CREATED = r.LOWDATE = r.WORDLISTINDEXNEEDSUPDATE = 0;
      addRecord(f, r);
    }
  });
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  // The refused duplicate is reported in a box but does not fail the run.
  EXPECT_TRUE(c.runSteps());
  EXPECT_NE(boxTexts().find("A record with identical key already exists!"), std::string::npos)
      << boxTexts();
  closeAllFiles();
  EXPECT_EQ(readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS").size(), 1u);
  // Both old records are still in the copy that was moved aside, in the old layout.
  EXPECT_EQ(readAll<Forums330Record>(129, prog / "CFG/IDX129.TPS").size(), 2u);
}

// The import list would be moved to IDX130.TPS, but a file already stands there and may be the
// only copy of its records. The run has to stop without replacing it.
TEST_F(ListConversion, LeftoverCopyStopsBeforeAnyRename) {
  makeKind1(prog, 310);
  makeFile(130, prog / "CFG/IDX130.TPS", [](store::RecordFile& f) {
    FileList330Record r{};
    r.ID = 9;
    put(r.FILESPEC, "ONLY.COPY");
    addRecord(f, r);
  });
  // Taken after the leftover copy is made, so that the copy is part of the state to be kept.
  auto before = snapshot(prog);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_FALSE(c.runSteps());
  EXPECT_NE(c.statusHistory().back(), "Conversion finished!");
  closeAllFiles();
  auto after = snapshot(prog);
  // Nothing renamed, nothing recreated: the copy and the list hold their records.
  EXPECT_EQ(after.at("CFG/IDX130.TPS"), before.at("CFG/IDX130.TPS"));
  // Three records that still read in the old layout show that the list was neither moved nor
  // converted; the leftover keeps its single record.
  EXPECT_EQ(readAll<FileList330Record>(130, prog / "CFG/IDX027.TPS").size(), 3u);
  EXPECT_EQ(readAll<FileList330Record>(130, prog / "CFG/IDX130.TPS").size(), 1u);
}

}  // namespace
}  // namespace vm::upg::test
