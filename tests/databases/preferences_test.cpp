// The preferences' logic: what a save stores, and what it refuses.
#include "lib/files/preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/settings.h"
#include "tests/databases/databases_fixture.h"

namespace vm::test {
namespace {

class PreferencesTest : public DatabasesTest {
 protected:
  // Settings and busy count are kept in memory across tests, so both start from scratch. Konfig
  // with 1 and with 6 then loads the general and the display settings, which has to come before
  // single values are read with 3 or 8.
  void SetUp() override {
    resetSettings();
    resetBusyCount();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(1, 0, v, t));
    ASSERT_TRUE(Konfig(6, 0, v, t));
  }
  void TearDown() override { resetSettings(); }

  // The settings as a fresh process reads them from the Control file.
  static int32_t storedGeneral(int x) {
    // Forgetting the values in memory makes the calls below go back to the file; without it a
    // value that was set but not stored would pass.
    resetSettings();
    int32_t v = 0;
    std::string t;
    EXPECT_TRUE(Konfig(1, 0, v, t));
    EXPECT_TRUE(Konfig(3, x, v, t));
    return v;
  }
  static int32_t storedDisplay(int x) {
    resetSettings();
    int32_t v = 0;
    std::string t;
    EXPECT_TRUE(Konfig(6, 0, v, t));
    EXPECT_TRUE(Konfig(8, x, v, t));
    return v;
  }
  // Row bytes of the Control file, to see that nothing was written.
  static std::string rowBytes(uint8_t row) {
    OP_CLOSE(OpenShared, {8});
    Control().clear();
    Control().rec().ID = row;
    // Stays empty when the row does not exist, so a row created by a save would show up as a
    // difference.
    std::string bytes;
    if (Control().get(CTL::IdKey) == 0)
      bytes.assign(reinterpret_cast<const char*>(Control().rec().CTLFIELD), 200);
    OP_CLOSE(CloseCounted, {8});
    return bytes;
  }
};

TEST_F(PreferencesTest, SavingWithoutChangesWritesNothing) {
  const std::string general = rowBytes(1), display = rowBytes(9);
  Preferences p;
  // Constructing the preferences raises the busy count by one. Closing twice, as below, must lower
  // it once, not twice.
  EXPECT_EQ(busyCount(), 1);
  // save returns 0 when nothing differs from what is stored and 1 when it wrote something.
  EXPECT_EQ(p.save(), 0);
  EXPECT_EQ(rowBytes(1), general);
  EXPECT_EQ(rowBytes(9), display);
  p.close();
  p.close();
  EXPECT_EQ(busyCount(), 0);
}

TEST_F(PreferencesTest, TheListsStoreTheirValues) {
  struct Case {
    const char* name;
    int32_t value;
  };
  for (Case c : {Case{"mm-dd-yyyy", 2}, Case{"dd-mm-yyyy", 6}, Case{"yyyy-mm-dd", 10},
                 Case{"Windows setting", 17}}) {
    // Names and numbers must convert both ways, since the list shows the name while the setting
    // holds the number.
    EXPECT_EQ(dateFormatValue(c.name), c.value);
    EXPECT_EQ(dateFormatName(c.value), c.name);
  }
  for (Case c : {Case{"hh:mm", 1}, Case{"hh:mmXM", 3}, Case{"Windows setting", 7}})
    EXPECT_EQ(timeFormatValue(c.name), c.value);
  {
    Preferences p;
    EXPECT_EQ(dateFormatName(p.values.dateFormat), "Windows setting");
    // The name becomes 6, which is then read back from general setting 10.
    p.values.dateFormat = dateFormatValue("dd-mm-yyyy");
    EXPECT_EQ(p.save(), 1);
  }
  EXPECT_EQ(storedGeneral(10), 6);
}

TEST_F(PreferencesTest, DeactivateTasksAndTheRestrictionAreStored) {
  {
    Preferences p;
    p.values.deactivateTasks = 1;
    // Times count hundredths of a second from midnight plus 1, so that 0 can mean no time: 22:00
    // is 22 * 360000 + 1 = 7920001. The end 6:00 is 2160001, smaller than the start, and is
    // refused.
    p.values.restrictFrom = 22 * 360000 + 1;
    EXPECT_FALSE(p.setRestrictTo(6 * 360000 + 1));  // past midnight: refused
    EXPECT_TRUE(p.setRestrictTo(23 * 360000 + 1));
    p.values.notMaximized = 1 - 0;  // "Open maximized" not ticked
    // Several values changed, yet the result is 1: it does not count them.
    EXPECT_EQ(p.save(), 1);
  }
  EXPECT_EQ(storedDisplay(48), 1);
  EXPECT_EQ(storedDisplay(46), 22 * 360000 + 1);
  EXPECT_EQ(storedDisplay(47), 23 * 360000 + 1);
  EXPECT_EQ(storedDisplay(42), 1);
  Preferences p;
  p.values.restrictFrom = 0;
  EXPECT_TRUE(p.setRestrictTo(1));  // no start: any end
}

TEST_F(PreferencesTest, ResetDefaultsSurvivesCancel) {
  WindowRect moved{1234, 1234, 500, 300};
  // WindowPos with 2 stores a position and with 3 reads it back.
  ASSERT_TRUE(WindowPos(2, 13, moved));
  {
    Preferences p;
    // The reset takes effect at once, not through save, so closing without a save does not bring
    // the old position back.
    p.resetWindowDefaults();
    p.close();  // cancelled
  }
  WindowRect now;
  ASSERT_TRUE(WindowPos(3, 13, now));
  EXPECT_NE(now.x, 1234);
}

TEST_F(PreferencesTest, WithoutAMailDatabaseTheMailboxListIsDisabled) {
  // Type 1 is no mail database, so the mailbox list has nothing to offer.
  addDatabase(240001, "Forum", 1, 1);
  int32_t v = 4711;
  std::string t;
  // Stores 4711 as the default mailbox, an id that no database here has.
  ASSERT_TRUE(Konfig(2, 19, v, t));
  {
    Preferences p;
    EXPECT_FALSE(p.mailboxListEnabled());
    EXPECT_EQ(p.values.defaultMailbox, 4711u);
    // An unrelated general setting is changed so that the save does write; the default mailbox
    // must come through it unaltered, although it could not be shown.
    p.values.dateFormat = 2;
    p.save();
  }
  EXPECT_EQ(storedGeneral(19), 4711);
  addDatabase(240002, "Mail B", 2, 2);
  addDatabase(240003, "Mail A", 3, 2);
  Preferences p;
  ASSERT_TRUE(p.mailboxListEnabled());
  // The list is sorted by name: "Mail A" comes first although its id, 240003, is the higher one.
  EXPECT_EQ(p.mailboxes()[0].name, "Mail A");
  EXPECT_EQ(p.values.defaultMailbox, 240003u);  // not among them: the first
}

// A data directory typed in other case is another directory here: it is
// made, and the one stored is the one in use.
TEST_F(PreferencesTest, ADataDirectoryTypedInOtherCaseIsMade) {
  // On a file system that tells case apart, "Data" and "data" are two directories, so comparing
  // the paths without regard to case would wrongly see no change.
  const std::string current = (dir.path() / "Data").string();
  std::filesystem::create_directories(current);
  Mem.FileDir = current;
  Preferences p;
  const std::string typed = (dir.path() / "data").string();
  ASSERT_TRUE(p.setDirectory(18, typed));
  p.save();
  EXPECT_TRUE(std::filesystem::is_directory(typed));
  EXPECT_EQ(Mem.FileDir, typed);
  std::string stored;
  // The path is read again from the store, not from memory.
  resetSettings();
  ASSERT_TRUE(AutoPath(1, 0, stored));
  ASSERT_TRUE(AutoPath(3, 18, stored));
  EXPECT_EQ(stored, typed);
  Mem.FileDir = dir.path().string();
}

// Seconds are kept as whole tenths, rounded to the nearest: 2.04 gives 20, 2.05 gives 21, and
// 9999.99 gives 100000. Negative values are refused, as are NaN, infinity and 1e12, whose 1e13
// tenths do not fit in 32 bits.
TEST_F(PreferencesTest, TheLocatorDelayTakesOnlyWhatItCanHold) {
  Preferences p;
  struct Case {
    double seconds;
    bool taken;
    int32_t tenths;
  } cases[] = {{1.5, true, 15},
               {0, true, 0},
               {2.04, true, 20},
               {2.05, true, 21},
               {9999.99, true, 100000},
               {-0.1, false, 0},
               {1e12, false, 0},
               {std::numeric_limits<double>::quiet_NaN(), false, 0},
               {std::numeric_limits<double>::infinity(), false, 0}};
  for (const auto& c : cases) {
    // A known value is set first, so that a refused entry can be seen to leave it untouched.
    p.values.locatorDelay = 7;
    EXPECT_EQ(p.setLocatorDelay(c.seconds), c.taken) << c.seconds;
    EXPECT_EQ(p.values.locatorDelay, c.taken ? c.tenths : 7) << c.seconds;
  }
}

TEST_F(PreferencesTest, DirectoriesThatCannotServeAreRefusedWithAMessage) {
  Preferences p;
  const std::string before = p.values.fileDir;
  // A relative path and one of 121 characters are refused on entry, with one message apiece.
  EXPECT_FALSE(p.setDirectory(18, "relative/data"));
  EXPECT_FALSE(p.setDirectory(18, "/" + std::string(120, 'x')));
  EXPECT_EQ(dir.boxes().shown.size(), 2u);
  EXPECT_EQ(p.values.fileDir, before);
  // One that cannot be made: refused at save, the old value stays.
  ASSERT_TRUE(p.setDirectory(17, "/proc/vellumar-cannot-be-here"));
  // The path was accepted when entered, because making the directory is first tried here. The
  // kernel's /proc takes no new directories, so the attempt fails whatever the user's rights.
  p.save();
  EXPECT_EQ(dir.boxes().shown.size(), 3u);
  EXPECT_EQ(dir.boxes().shown.back().title, "Directory not accepted");
  EXPECT_NE(Mem.TempDir, "/proc/vellumar-cannot-be-here");
  // One that can: made and in use at once.
  const std::string fresh = (dir.path() / "data2").string();
  ASSERT_TRUE(p.setDirectory(18, fresh));
  p.save();
  EXPECT_TRUE(std::filesystem::is_directory(fresh));
  EXPECT_EQ(Mem.FileDir, fresh);
  std::string stored;
  resetSettings();
  ASSERT_TRUE(AutoPath(1, 0, stored));
  ASSERT_TRUE(AutoPath(3, 18, stored));
  EXPECT_EQ(stored, fresh);
}

// The format picks the parts of a line and their order, the picture how the date is written: 6
// December 1995 is 12-06-1995 with @D2-, 06-12-1995 with @D6- and 1995-12-06 with @D10-. Format 1
// shows the name alone, so its picture has no effect.
TEST(PreferencesSamples, TheSampleThreadTreeFollowsTheFormat) {
  struct Case {
    int32_t format;
    const char* picture;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {1, "@D6-", {"Anna Lindqvist", "Boris Keller", "Anna Lindqvist", "Carla Mendes"}},
      {2,
       "@D6-",
       {"Anna Lindqvist 123456", "Boris Keller 123457", "Anna Lindqvist 123458",
        "Carla Mendes 123459"}},
      {3,
       "@D2-",
       {"Anna Lindqvist 12-06-1995", "Boris Keller 12-07-1995", "Anna Lindqvist 12-08-1995",
        "Carla Mendes 12-09-1995"}},
      {4,
       "@D6-",
       {"Anna Lindqvist 123456 06-12-1995", "Boris Keller 123457 07-12-1995",
        "Anna Lindqvist 123458 08-12-1995", "Carla Mendes 123459 09-12-1995"}},
      {5,
       "@D10-",
       {"Anna Lindqvist 1995-12-06 123456", "Boris Keller 1995-12-07 123457",
        "Anna Lindqvist 1995-12-08 123458", "Carla Mendes 1995-12-09 123459"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const auto lines = sampleThreadTree(c.format, c.picture);
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].text, c.texts[i]);
    EXPECT_EQ(lines[0].depth, 0);
    EXPECT_EQ(lines[1].depth, 1);
    EXPECT_EQ(lines[2].depth, 2);  // a reply to the reply
    EXPECT_EQ(lines[3].depth, 1);
  }
}

TEST(PreferencesSamples, EachTimeFormatHasItsPicture) {
  EXPECT_EQ(timePictureOf(1), "@T1");
  EXPECT_EQ(timePictureOf(3), "@T3");
  EXPECT_EQ(timePictureOf(7), "@T7");
  // A value that is no listed format falls back to the picture of format 7.
  EXPECT_EQ(timePictureOf(0), "@T7");
}

}  // namespace
}  // namespace vm::test
