// Window positions, list column widths, directories, batch sizes and the
// date and time pictures.
#include <map>
#include <string>

#include "lib/files/globals.h"
#include "tests/files_services/settings_fixture.h"

namespace vm {
namespace {

using test::SettingsFixture;

// Puts the settings functions through a common set of actions: 1 loads, 2 sets, 3 reads, 4 saves
// and, for windows and columns, 5 restores the defaults. Sets and reads work on images in memory,
// so restart() shows what a save really stored. The helpers slot and applied read back through
// action 3 for comparison with expected values. The batch sizes and the pictures have no row of
// their own here: they are derived from settings placed through Konfig first.
WindowRect slot(bool (*accessor)(int, int, WindowRect&), int number) {
  // The slots checked here hold no negative values, so a read that leaves the rectangle alone
  // shows up.
  WindowRect r{-1, -1, -1, -1};
  EXPECT_TRUE(accessor(3, number, r));
  return r;
}

bool same(const WindowRect& a, const WindowRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class WindowPositions : public SettingsFixture {};

// second selects WindowPos2 instead of WindowPos; the slot numbers of the two tables overlap.
struct SlotDefault {
  bool second;
  int slot;
  WindowRect rect;
};

TEST_F(WindowPositions, FirstLoadGivesTheDefaultTables) {
  WindowRect r;
  ASSERT_TRUE(WindowPos(1, 0, r));
  ASSERT_TRUE(WindowPos2(1, 0, r));
  const SlotDefault cases[] = {
      {false, 1, {0, 0, 324, 147}},   {false, 2, {0, 0, 479, 221}}, {false, 3, {408, 0, 120, 282}},
      {false, 4, {304, 0, 116, 209}}, {false, 14, {0, 0, 191, 84}}, {false, 22, {0, 0, 528, 282}},
      {false, 25, {0, 0, 272, 105}},  {true, 1, {0, 0, 310, 120}},  {true, 6, {0, 0, 100, 90}},
      {true, 17, {0, 0, 479, 180}},   {true, 21, {0, 0, 272, 167}}, {true, 25, {0, 0, 0, 0}},
  };
  for (const SlotDefault& c : cases) {
    WindowRect got = slot(c.second ? WindowPos2 : WindowPos, c.slot);
    EXPECT_TRUE(same(got, c.rect)) << (c.second ? "WindowPos2 " : "WindowPos ") << c.slot;
  }
  // The two loads create these four Control rows between them.
  for (uint8_t row : {2, 3, 7, 8}) EXPECT_TRUE(rowExists(row)) << int(row);
}

// Each value is stored only when it lies between 0 and 1999.
TEST_F(WindowPositions, SetKeepsValuesOutOfRange) {
  WindowRect r;
  ASSERT_TRUE(WindowPos(1, 0, r));
  // The width 2500 is out of range, so slot 13 keeps its default of 389 while the other three
  // values are stored.
  r = {10, 20, 2500, 300};
  ASSERT_TRUE(WindowPos(2, 13, r));
  EXPECT_TRUE(same(slot(WindowPos, 13), {10, 20, 389, 300}));
  // Values are judged one by one: -5 leaves x at 10, 1999 and 0 are just inside the range, and
  // 2000 leaves the height at 300.
  r = {-5, 1999, 0, 2000};
  ASSERT_TRUE(WindowPos(2, 13, r));
  EXPECT_TRUE(same(slot(WindowPos, 13), {10, 1999, 0, 300}));
}

TEST_F(WindowPositions, PersistAcrossARestartAndReset) {
  WindowRect r;
  ASSERT_TRUE(WindowPos(1, 0, r));
  ASSERT_TRUE(WindowPos2(1, 0, r));
  r = {100, 50, 600, 400};
  EXPECT_TRUE(WindowPos(2, 2, r));
  r = {7, 8, 9, 10};
  EXPECT_TRUE(WindowPos2(2, 25, r));
  ASSERT_TRUE(WindowPos(4, 0, r));
  ASSERT_TRUE(WindowPos2(4, 0, r));
  restart();
  ASSERT_TRUE(WindowPos(1, 0, r));
  ASSERT_TRUE(WindowPos2(1, 0, r));
  EXPECT_TRUE(same(slot(WindowPos, 2), {100, 50, 600, 400}));
  EXPECT_TRUE(same(slot(WindowPos2, 25), {7, 8, 9, 10}));
  // Restoring the defaults works on the image at once and affects one table; WindowPos2 keeps its
  // changed slot.
  ASSERT_TRUE(WindowPos(5, 0, r));
  EXPECT_TRUE(same(slot(WindowPos, 2), {0, 0, 479, 221}));
  EXPECT_TRUE(same(slot(WindowPos2, 25), {7, 8, 9, 10}));
  EXPECT_EQ(openCount(8), 0);
}

TEST_F(WindowPositions, SlotsOutsideTheTableAreRefused) {
  WindowRect r{1, 2, 3, 4};
  ASSERT_TRUE(WindowPos(1, 0, r));
  // Slots run from 1 to 25. A refused call returns false and leaves the rectangle as it was.
  EXPECT_FALSE(WindowPos(2, 0, r));
  EXPECT_FALSE(WindowPos(2, 26, r));
  EXPECT_FALSE(WindowPos2(3, 26, r));
  EXPECT_TRUE(same(r, {1, 2, 3, 4}));
}

// A list control with five columns.
struct FakeList : ColumnWidths {
  std::map<int, int> widths;
  int width(int column) const override {
    // A column without an entry counts as 0 wide. Using find avoids adding an entry, which
    // operator[] would do and which a const method cannot.
    auto it = widths.find(column);
    return it == widths.end() ? 0 : it->second;
  }
  // Records just the columns that are set, so the map also shows how many were touched.
  void setWidth(int column, int width) override { widths[column] = width; }
};

class ColumnWidthSettings : public SettingsFixture {
 protected:
  // Panes carry their widths in such an array and pass no list. For real lists the widths go
  // through ColumnWidths and this one only fills the argument.
  int16_t group[5] = {};
  void SetUp() override {
    SettingsFixture::SetUp();
    ASSERT_TRUE(ListCol(1, nullptr, 0, 0, group));
  }
  std::map<int, int> applied(int list, int columns) {
    // A fresh list starts without widths, so whatever is in the map afterwards came from the
    // settings.
    FakeList l;
    EXPECT_TRUE(ListCol(3, &l, list, columns, group));
    return l.widths;
  }
};

TEST_F(ColumnWidthSettings, DefaultsOfListsAndPanes) {
  int16_t pane[5] = {};
  // Without a list the number means a pane, here pane 2, and its widths come back in the array.
  ASSERT_TRUE(ListCol(3, nullptr, 2, 5, pane));
  EXPECT_EQ(std::vector<int16_t>(pane, pane + 5), (std::vector<int16_t>{53, 76, 175, 80, 192}));
  EXPECT_EQ(applied(19, 5), (std::map<int, int>{{1, 105}, {2, 28}, {3, 42}, {4, 42}, {5, 42}}));
  EXPECT_EQ(applied(8, 4), (std::map<int, int>{{1, 95}, {2, 95}, {3, 45}, {4, 45}}));
  EXPECT_EQ(applied(15, 2), (std::map<int, int>{{1, 125}, {2, 25}}));
  EXPECT_TRUE(rowExists(5));
  EXPECT_TRUE(rowExists(6));
}

// A width of 5 or less becomes 5; one above 600 keeps the old width.
TEST_F(ColumnWidthSettings, CaptureClampsAndRefuses) {
  FakeList l;
  l.widths = {{1, 3}, {2, 700}, {3, 600}, {4, 6}, {5, 99}};
  // 3 is raised to 5, 700 is refused and leaves the default 45, and 600 and 6 are taken. The 99
  // lies beyond the four columns and is not read.
  ASSERT_TRUE(ListCol(2, &l, 7, 4, group));  // four columns: the fifth stays
  EXPECT_EQ(applied(7, 5), (std::map<int, int>{{1, 5}, {2, 45}, {3, 600}, {4, 6}, {5, 45}}));
  l.widths = {{1, -20}, {2, 5}, {3, 10}};
  // With two columns captured, -20 becomes 5 and 5 stays; the 10 of the third column is not read,
  // so 600 remains.
  ASSERT_TRUE(ListCol(2, &l, 7, 2, group));
  EXPECT_EQ(applied(7, 3), (std::map<int, int>{{1, 5}, {2, 5}, {3, 600}}));
}

TEST_F(ColumnWidthSettings, PanesTakeTheirValuesAsTheyAre) {
  // Neither the lower nor the upper limit of the lists applies to panes: 2000 and -3 come back
  // unchanged.
  int16_t pane[5] = {1, 2000, -3, 0, 700};
  ASSERT_TRUE(ListCol(2, nullptr, 1, 5, pane));
  int16_t back[5] = {};
  ASSERT_TRUE(ListCol(3, nullptr, 1, 5, back));
  EXPECT_EQ(std::vector<int16_t>(back, back + 5), (std::vector<int16_t>{1, 2000, -3, 0, 700}));
}

TEST_F(ColumnWidthSettings, PersistAcrossARestartAndReset) {
  FakeList l;
  l.widths = {{1, 200}, {2, 30}};
  EXPECT_TRUE(ListCol(2, &l, 20, 2, group));
  ASSERT_TRUE(ListCol(4, nullptr, 0, 0, group));
  restart();
  ASSERT_TRUE(ListCol(1, nullptr, 0, 0, group));
  EXPECT_EQ(applied(20, 2), (std::map<int, int>{{1, 200}, {2, 30}}));
  // The defaults return in the image without a further load.
  ASSERT_TRUE(ListCol(5, nullptr, 0, 0, group));
  EXPECT_EQ(applied(20, 2), (std::map<int, int>{{1, 125}, {2, 25}}));
}

TEST_F(ColumnWidthSettings, ListsOutsideTheTableAreRefused) {
  FakeList l;
  // List numbers run from 1 to 20, so 21 and 0 are refused. Without a list, 9 is refused as well,
  // since it is not a pane.
  EXPECT_FALSE(ListCol(2, &l, 21, 5, group));
  EXPECT_FALSE(ListCol(3, &l, 0, 5, group));
  EXPECT_FALSE(ListCol(2, nullptr, 9, 5, group));
  EXPECT_TRUE(l.widths.empty());
}

class DirectorySettings : public SettingsFixture {};

TEST_F(DirectorySettings, DefaultsFromTheProgramDirectory) {
  // Made different from Mem.Net so that the checks can tell which of the two a default comes from.
  Mem.FileDir = Mem.Net + "/data";
  std::string t;
  ASSERT_TRUE(AutoPath(1, 0, t));
  ASSERT_TRUE(KVVars(1, 0, t));
  ASSERT_TRUE(AutoPath(3, 17, t));
  EXPECT_EQ(t, Mem.Net + "/TEMP");
  ASSERT_TRUE(AutoPath(3, 18, t));
  EXPECT_EQ(t, Mem.Net);
  ASSERT_TRUE(KVVars(3, 44, t));
  EXPECT_EQ(t, Mem.Net + "/data");
}

TEST_F(DirectorySettings, PersistAcrossARestart) {
  std::string t;
  EXPECT_TRUE(AutoPath(1, 0, t));
  EXPECT_TRUE(KVVars(1, 0, t));
  t = "/var/tmp/vellumar";
  EXPECT_TRUE(AutoPath(2, 17, t));
  t = "/srv/words";
  EXPECT_TRUE(KVVars(2, 44, t));
  // The two functions keep separate images, so each needs its own save.
  ASSERT_TRUE(AutoPath(4, 0, t));
  ASSERT_TRUE(KVVars(4, 0, t));
  restart();
  Mem.FileDir = "/elsewhere";  // the stored row wins over the defaults
  EXPECT_TRUE(AutoPath(1, 0, t));
  EXPECT_TRUE(KVVars(1, 0, t));
  EXPECT_TRUE(AutoPath(3, 17, t));
  EXPECT_EQ(t, "/var/tmp/vellumar");
  EXPECT_TRUE(AutoPath(3, 18, t));
  // Setting 18 was not changed; its default, the program directory, was stored along with setting
  // 17.
  EXPECT_EQ(t, dir.path().string());
  EXPECT_TRUE(KVVars(3, 44, t));
  EXPECT_EQ(t, "/srv/words");
}

TEST_F(DirectorySettings, BlankBeforeTheFirstLoad) {
  std::string t = "x";
  // A read does not load: the cleared image gives a blank text and row 4 is not created.
  ASSERT_TRUE(AutoPath(3, 18, t));
  EXPECT_EQ(t, "");
  EXPECT_FALSE(rowExists(4));
}

class SpeedSettings : public SettingsFixture {
 protected:
  // Takes the level by value because Konfig wants a variable. It changes just the image of the
  // display settings; SpeedVal(2, 0, 0) must follow before the sizes change.
  void setLevel(int xType, int32_t level) {
    std::string t;
    EXPECT_TRUE(Konfig(7, xType, level, t));
  }
};

TEST_F(SpeedSettings, DefaultLevelsGiveTheMiddleSizes) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(6, 0, v, t));
  // Action 2 works out the sizes from the loaded levels, and action 3 only reads them. The default
  // levels are all 4.
  EXPECT_EQ(SpeedVal(2, 0, 0), 1);
  // Kind 31 has no level of its own; its size follows the level of kind 30.
  const std::pair<int, int32_t> expected[] = {{26, 500}, {27, 275}, {28, 10},
                                              {29, 10},  {30, 50},  {31, 25}};
  // The -1 is what would come back for an unknown kind, so it cannot be mistaken for a size.
  for (auto [kind, size] : expected) EXPECT_EQ(SpeedVal(3, kind, -1), size) << kind;
}

TEST_F(SpeedSettings, LevelsAndFallbacks) {
  int32_t v = 0;
  std::string t;
  EXPECT_TRUE(Konfig(6, 0, v, t));
  setLevel(26, 1);
  setLevel(27, 7);
  // Level 6 of kind 30 sets two sizes, 85 for kind 30 and 50 for kind 31.
  setLevel(30, 6);
  SpeedVal(2, 0, 0);
  EXPECT_EQ(SpeedVal(3, 26, 0), 50);
  EXPECT_EQ(SpeedVal(3, 27, 0), 700);
  EXPECT_EQ(SpeedVal(3, 30, 0), 85);
  EXPECT_EQ(SpeedVal(3, 31, 0), 50);
  // 9, 0 and 8 are no valid levels. Kinds 26, 28 and 30 fall back to fixed sizes of 500, 4 and 4,
  // which need not equal the size at the default level: kind 28 had 10 there.
  setLevel(26, 9);
  setLevel(28, 0);
  setLevel(30, 8);
  SpeedVal(2, 0, 0);
  EXPECT_EQ(SpeedVal(3, 26, 0), 500);
  EXPECT_EQ(SpeedVal(3, 28, 0), 4);
  EXPECT_EQ(SpeedVal(3, 30, 0), 4);
  EXPECT_EQ(SpeedVal(3, 31, 0), 50);  // unchanged by a bad level
}

TEST_F(SpeedSettings, OtherKindsAndActionsGiveTheDefault) {
  // The third argument is returned for kinds outside the table and for actions that read nothing.
  EXPECT_EQ(SpeedVal(3, 40, 9), 9);
  EXPECT_EQ(SpeedVal(3, 25, 9), 9);
  EXPECT_EQ(SpeedVal(1, 26, 9), 9);
}

struct PictureCase {
  bool date;
  int32_t setting;
  const char* description;
  const char* picture;
};

class Pictures : public SettingsFixture {};

TEST_F(Pictures, DateAndTimeFormats) {
  const PictureCase cases[] = {
      {true, 2, "mm-dd-yyyy", "@D2-"},
      {true, 6, "dd-mm-yyyy", "@D6-"},
      {true, 10, "yyyy-mm-dd", "@D10-"},
      {true, 17, "Windows setting", "@D17"},
      {true, 4, "", ""},
      {false, 1, "hh:mm", "@T1"},
      {false, 3, "hh:mmXM", "@T3"},
      {false, 7, "Windows setting", "@T7"},
      {false, 2, "", ""},
  };
  for (const PictureCase& c : cases) {
    int32_t v = c.setting;
    std::string t;
    // 10 is the date setting and 13 the time setting of the general row; no load or save is
    // needed, as the pictures come from the image.
    EXPECT_TRUE(Konfig(2, c.date ? 10 : 13, v, t));
    // The old text must be overwritten even for an unknown setting: date setting 4 blanks both
    // strings and still returns 4.
    std::string description = "old", picture = "old";
    int32_t result = c.date ? SetDate(description, picture) : SetTime(description, picture);
    EXPECT_EQ(result, c.setting);
    EXPECT_EQ(description, c.description) << c.setting;
    EXPECT_EQ(picture, c.picture) << c.setting;
  }
}

}  // namespace
}  // namespace vm
