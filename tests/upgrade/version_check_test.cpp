// The version check and the window it opens: which installations are
// refused, what the window explains and whether it offers Start.
#include <QAction>
#include <QPushButton>
#include <fstream>

#include "platform/core/halt.h"
#include "tests/upgrade/upgrade_fixture.h"
#include "upgrade/ui/conversion_window.h"

namespace vm::upg::test {
namespace {

using VersionCheck = UpgradeTest;

TEST_F(VersionCheck, AlreadyUpgradedOffersOnlyCloseAndChangesNothing) {
  // The list is left out here and written below with declaration 2, since makeKind1 can write it
  // only in the older layout.
  makeKind1(prog, 340, false);
  makeFile(2, prog / "CFG/IDX002.TPS", [](store::RecordFile& f) {
    ForumsRecord r{};
    std::memset(&r, ' ', sizeof r);
    r.ID = 1;
    put(r.DESCRIPTION, "Hardware");
    r.DIRNUMBER = 3;
    r.TYPE = 1;
    r.NOIMPORT = r.COUNTFLAG = r.DUMMY = r.INDEXTYPE = 0;
    r.MSGCOUNT = r.PERSONID = r.LASTMSGID = r.RECSLASTTIME = 0;
    r.CREATED = r.LOWDATE = r.WORDLISTINDEXNEEDSUPDATE = 0;
    addRecord(f, r);
  });
  auto before = snapshot(prog);
  Conversion c;
  // True means that the installation was not refused, not that there is work to do; Start stays
  // disabled below.
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  UpgradeFrame frame(c);
  frame.show();
  ConversionWindow* w = frame.conversionWindow();
  EXPECT_EQ(w->explanationText().toStdString(),
            "You have already upgraded to version 3.40. If Vellumar does not work properly, run "
            "the File|Rebuild process and analyze the log file \\CFG\\Testdb.txt");
  EXPECT_FALSE(w->startButton()->isEnabled());
  EXPECT_TRUE(w->closeButton()->isEnabled());
  EXPECT_FALSE(frame.exitAction()->isEnabled());
  EXPECT_EQ(frame.windowTitle().toStdString(), " Vellumar Version Upgrade Utility");
  EXPECT_EQ(w->windowTitle().toStdString(), "Upgrading installation");
  EXPECT_TRUE(w->statusText().isEmpty());
  w->closeButton()->click();
  // Closed first, so the snapshot compares what has finally reached the disk.
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);
  EXPECT_TRUE(boxes().shown.empty()) << boxTexts();
}

TEST_F(VersionCheck, Version330NeedsNoConversion) {
  makeKind1(prog, 330, false);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_EQ(c.explanation(),
            "No need to run a conversion program when upgrading from version 3.30.");
  EXPECT_FALSE(c.startOffered());
  // runSteps() also returns false where Start is not offered, so the refusal does not depend on
  // the window's disabled button.
  EXPECT_FALSE(c.runSteps());
}

TEST_F(VersionCheck, Version310WithOldListOffersTheListConversion) {
  makeKind1(prog, 310);
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  EXPECT_EQ(c.kind(), 1);
  // rfind with position 0 can match just at the beginning, so a result of 0 proves the prefix
  // while leaving the rest of the text open.
  EXPECT_EQ(c.explanation().rfind("Your current version is 3.10. Upgrading to version 3.40 some "
                                  "minor changes in the database list will be implemented.",
                                  0),
            0u);
  EXPECT_NE(c.explanation().find("\r\n\r\nThe modifications include an increase of the length "
                                 "of the database name field from 40 to 100 characters and of "
                                 "the length of the import file name field also from 40 to 100 "
                                 "characters."),
            std::string::npos);
  EXPECT_TRUE(c.startOffered());
}

TEST_F(VersionCheck, LowestVersions) {
  struct Case {
    int32_t version;
    bool accepted;
  } cases[] = {{19, false}, {20, true}, {0, false}, {299, true}};
  // The cases sit on the limits: 19 is refused and 20 accepted, 0 is refused, and 299 is the last
  // value below 3.00.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    // Removes the files of the previous case; makeKind0 creates the folder again. The boxes are
    // cleared too, or an earlier refusal could satisfy sawBox.
    fs::remove_all(prog);
    makeKind0(prog, {.version = k.version});
    boxes().clear();
    auto before = snapshot(prog);
    Conversion c;
    EXPECT_EQ(c.checkVersion(), k.accepted);
    closeAllFiles();
    if (!k.accepted) {
      EXPECT_TRUE(sawBox("Program version " + versionShown(k.version) + " cannot be converted!",
                         "Converting error"))
          << boxTexts();
    } else {
      EXPECT_EQ(c.kind(), 0);
      EXPECT_NE(c.explanation().find("Upgrading to version 3.30 means not only converting"),
                std::string::npos);
    }
    EXPECT_EQ(snapshot(prog), before);  // nothing written, CFG not created
  }
  EXPECT_EQ(versionShown(19), "0.19");
}

TEST_F(VersionCheck, UnknownVersionsAreRefused) {
  // These values lie between and around the accepted ones. 250 is refused because makeKind1 stores
  // it in CFG, although LowestVersions shows versions below 3.00 being accepted from the program
  // directory.
  for (int32_t v : {322, 329, 331, 339, 341, 400, 250}) {
    SCOPED_TRACE(v);
    fs::remove_all(prog);
    makeKind1(prog, v);
    boxes().clear();
    Conversion c;
    EXPECT_FALSE(c.checkVersion());
    EXPECT_TRUE(
        sawBox("Program version " + versionShown(v) + " cannot be converted!", "Converting error"))
        << boxTexts();
  }
  // Both ends of the accepted range: 321 passes here while 322 is refused above.
  for (int32_t v : {300, 321}) {
    fs::remove_all(prog);
    makeKind1(prog, v);
    Conversion c;
    EXPECT_TRUE(c.checkVersion()) << v;
    EXPECT_EQ(c.kind(), 1);
  }
  // Settings of 3.00 or later in the program directory are no older installation.
  fs::remove_all(prog);
  makeKind0(prog, {.version = 310});
  Conversion c;
  EXPECT_FALSE(c.checkVersion());
}

TEST_F(VersionCheck, NoInstallationChangesNothing) {
  Conversion c;
  EXPECT_FALSE(c.checkVersion());
  EXPECT_FALSE(boxes().shown.empty());
  EXPECT_FALSE(fs::exists(prog / "CFG"));
  // SetUp leaves prog existing but empty, so this catches a stray file or folder of any name.
  EXPECT_TRUE(fs::is_empty(prog));
}

TEST_F(VersionCheck, UnreadableControlChangesNothing) {
  // A settings file in another layout (and without the settings
  // password), and one without its general row.
  makeFile(1, prog / "IDX008.TPS");
  auto before = snapshot(prog);
  Conversion c;
  EXPECT_FALSE(c.checkVersion());
  // The box has to name the file, so that the user learns which one could not be read.
  EXPECT_NE(boxTexts().find("IDX008.TPS"), std::string::npos) << boxTexts();
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);

  fs::remove(prog / "IDX008.TPS");
  // Now the right declaration and password but no rows, so the file opens and the failure comes
  // from the missing row 1.
  makeFile(108, prog / "IDX008.TPS");
  // Taken again because the settings file was replaced; the first snapshot would differ from it
  // for that reason alone.
  before = snapshot(prog);
  boxes().clear();
  Conversion d;
  EXPECT_FALSE(d.checkVersion());
  EXPECT_FALSE(boxes().shown.empty());
  closeAllFiles();
  EXPECT_EQ(snapshot(prog), before);
}

TEST_F(VersionCheck, CurrentListOfVersion310IsTreatedAs330) {
  makeKind1(prog, 310, false);
  // The list has no rows, so the switch from 310 to 330 cannot come from its contents, just from
  // the layout it was created with.
  makeFile(2, prog / "CFG/IDX002.TPS");
  Conversion c;
  ASSERT_TRUE(c.checkVersion()) << boxTexts();
  EXPECT_EQ(c.version(), 330);
  EXPECT_EQ(c.explanation(),
            "No need to run a conversion program when upgrading from version 3.30.");
}

TEST_F(VersionCheck, MissingTemporaryDirectoryOnlyWarns) {
  makeKind0(prog);
  // makeKind0 writes the settings without a directory row. The file is replaced by one with row 4,
  // whose temporary path does not exist.
  fs::remove(prog / "IDX008.TPS");
  makeControl(108, prog / "IDX008.TPS", 250, 1000, 17, (prog / "NOWHERE").string(), prog.string());
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_TRUE(sawBox(
      "The path to the temporary import file cannot be found!\r\n" + (prog / "NOWHERE").string(),
      "Path not found!"))
      << boxTexts();
  // The check still passes, with the missing path replaced by one that exists.
  EXPECT_EQ(dirs().temp, prog.string());
}

TEST_F(VersionCheck, FileNamesOfTheTable) {
  // Set by hand because no Conversion runs here to fill it. The last member names the database
  // folder, where 113 and 125 are found.
  dirs() = {prog.string(), prog.string(), prog.string(), "F7"};
  fs::create_directories(prog / "F7");
  fs::create_directories(prog / "CFG");
  EXPECT_EQ(fileNameOf(113), (prog / "F7/IDX013.TPS").string());
  // 125 keeps its full number in the disk name while 113 becomes 013, so names cannot be worked
  // out by dropping the hundreds.
  EXPECT_EQ(fileNameOf(125), (prog / "F7/IDX125.TPS").string());
  EXPECT_EQ(fileNameOf(202), (prog / "CFG/IDX002.TPS").string());
  EXPECT_EQ(fileNameOf(108), (prog / "IDX008.TPS").string());
  EXPECT_EQ(fileNameOf(16), (prog / "IDX016.TPS").string());
  // An unknown number shows the box and then halts, which arrives here as an exception.
  EXPECT_THROW(fileNo(14), vm::HaltRequested);
  EXPECT_TRUE(sawBox("        File no 14 not defined!\r\n        Vellumar will terminate!",
                     "Program Failure!"))
      << boxTexts();
}

TEST_F(VersionCheck, DosFuncOperations) {
  fs::create_directories(prog / "D");
  for (const char* n : {"IDX001.TPS", "IDX002.TPS", "KEEP.TXT"}) std::ofstream(prog / "D" / n) << n;
  const std::string d = (prog / "D").string();
  // Operation 4 deletes by pattern, and a pattern that matches nothing still counts as success.
  EXPECT_TRUE(dosFunc(4, "", d, "NOTHING*.TPS"));
  EXPECT_TRUE(dosFunc(5, "", "", d));  // a directory matches too
  EXPECT_TRUE(dosFunc(4, "", d, "IDX*.TPS"));
  EXPECT_FALSE(fs::exists(prog / "D/IDX001.TPS"));
  EXPECT_TRUE(fs::exists(prog / "D/KEEP.TXT"));
  // The target comes before the source. The order of these calls matters: COPY.TXT made here is
  // what makes the next two calls fail.
  EXPECT_TRUE(dosFunc(1, "", d + "/COPY.TXT", d + "/KEEP.TXT"));
  EXPECT_FALSE(dosFunc(1, "", d + "/COPY.TXT", d + "/KEEP.TXT"));  // never overwrites
  EXPECT_FALSE(dosFunc(6, "", d + "/COPY.TXT", d + "/KEEP.TXT"));
  EXPECT_TRUE(dosFunc(6, "", d + "/MOVED.TXT", d + "/KEEP.TXT"));
  EXPECT_TRUE(dosFunc(3, "", "", d + "/MOVED.TXT"));
  // The same call succeeded a line earlier; deleting a file that is gone reports failure, unlike
  // the pattern delete.
  EXPECT_FALSE(dosFunc(3, "", "", d + "/MOVED.TXT"));
  EXPECT_FALSE(dosFunc(7, "", "", d));
}

}  // namespace
}  // namespace vm::upg::test

namespace vm::upg::test {
namespace {

using OwnServices = UpgradeTest;

TEST_F(OwnServices, EmptySpeedSettingHolds12OnceTheConversionLoadsIt) {
  makeKind1(prog, 310);
  fs::remove(prog / "CFG/IDX008.TPS");
  // Replaces the settings file, because makeKind1 leaves the speed at its default of 17 and the
  // test needs 0.
  makeControl(8, prog / "CFG/IDX008.TPS", 310, 1000, 0);
  Conversion c;
  ASSERT_TRUE(c.checkVersion());
  EXPECT_EQ(controlLong(8, prog / "CFG/IDX008.TPS", 1, 40), 0);  // the check writes nothing
  ASSERT_TRUE(c.runSteps()) << boxTexts();
  // controlLong opens the file itself, so the conversion's handles are closed before the stored
  // value is read.
  closeAllFiles();
  EXPECT_EQ(controlLong(8, prog / "CFG/IDX008.TPS", 1, 40), 12);
}

TEST_F(OwnServices, AnOpenListIsNotSharedEvenForReading) {
  makeKind1(prog, 340, false);
  // The list is opened without a version check, so the directories must be set first for number 2
  // to lead to CFG/IDX002.TPS.
  dirs() = {prog.string(), prog.string(), prog.string(), ""};
  ASSERT_EQ(openFileNo(2), 0);
  store::RecordFile other(declOf(2));
  other.setOwner(ownerPassword(Owner::Short7));
  other.setName((prog / "CFG/IDX002.TPS").string());
  EXPECT_NE(other.open(store::Access::Shared), 0);
  other.close();
  closeFileNo(2);
  // The same object with the same name and password now opens, which shows that the refusal above
  // came from the open list and not from a wrong setting.
  EXPECT_EQ(other.open(store::Access::Shared), 0);
  other.close();
}

}  // namespace
}  // namespace vm::upg::test
