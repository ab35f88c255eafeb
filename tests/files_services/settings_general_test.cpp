// Konfig: the general settings with the id counter, and the display settings.
#include <cstring>
#include <string>

#include "lib/files/globals.h"
#include "platform/core/clock.h"
#include "platform/core/halt.h"
#include "platform/core/logical_thread.h"
#include "tests/files_services/settings_fixture.h"

namespace vm {
namespace {

using test::SettingsFixture;

// Drives the general and display settings through numbered actions and checks what reaches the
// Control file. For Konfig, 1 loads the general row, 2 sets a value, 3 reads one and 4 saves; 6 to
// 9 do the same for the display row. Sets and reads work on an image in memory, so a change
// survives restart() only if it was saved before. Later tests cover undefined settings, rows that
// are missing and a row held by another logical thread, also for the other settings functions.
int32_t number(int getAction, int xType) {
  // No expected default is -1, so a read that leaves the value alone cannot pass for a setting of
  // 0.
  int32_t value = -1;
  std::string text;
  EXPECT_TRUE(Konfig(getAction, xType, value, text));
  return value;
}

std::string text(int getAction, int xType) {
  int32_t value = 0;
  // A setting that is blank must overwrite the question mark, which tells it from a read that did
  // nothing.
  std::string t = "?";
  EXPECT_TRUE(Konfig(getAction, xType, value, t));
  return t;
}

struct Default {
  int xType;
  int32_t value;
};

// Every number setting of row 1 after the first load.
const Default kGeneralDefaults[] = {{2, 1},  {3, 15},  {4, 1},  {6, 0},  {9, 1}, {10, 17},
                                    {11, 0}, {12, 17}, {13, 7}, {16, 2}, {19, 0}};
// Every number setting of row 9 after the first load.
const Default kDisplayDefaults[] = {
    {22, 255}, {23, 12632256}, {24, 8388608}, {25, 255}, {26, 4}, {27, 4}, {28, 4}, {29, 4},
    {30, 4},   {32, 0},        {37, 0},       {38, 1},   {39, 1}, {40, 0}, {42, 0}, {46, 0},
    {47, 0},   {48, 0},        {33, 8},       {34, 8},   {35, 8}, {36, 8}};

class GeneralSettings : public SettingsFixture {};

// A new installation: row 1 with its defaults and the counter at its floor.
TEST_F(GeneralSettings, FirstLoadCreatesTheRowWithDefaults) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  for (const Default& d : kGeneralDefaults) EXPECT_EQ(number(3, d.xType), d.value) << d.xType;
  EXPECT_EQ(text(3, 14), "");
  EXPECT_EQ(storedCounter(), 250000u);
  OP_CLOSE(OpenShared, {8});
  // NextNr hands out the stored number and then raises it, so the first id equals the floor. It
  // needs Control open, hence the calls around it.
  EXPECT_EQ(NextNr(), 250000u);
  OP_CLOSE(CloseCounted, {8});
  // The load and the helpers close Control as often as they open it.
  EXPECT_EQ(openCount(8), 0);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST_F(GeneralSettings, EveryLoadRaisesTheCounterToItsFloor) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  // 1200 lies below the floor of 250000. The next load lifts the stored counter at once, without a
  // save; 300001 lies above the floor and is kept.
  storeCounter(1200);
  restart();
  ASSERT_TRUE(Konfig(1, 0, v, t));
  EXPECT_EQ(storedCounter(), 250000u);
  storeCounter(300001);
  ASSERT_TRUE(Konfig(1, 0, v, t));
  EXPECT_EQ(storedCounter(), 300001u);
}

// A save writes the counter it has just read: ids drawn meanwhile stay used.
TEST_F(GeneralSettings, SaveKeepsTheCounter) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  OP_CLOSE(OpenShared, {8});
  // Two draws take the stored counter from 250000 to 250002, while the image was loaded at 250000.
  // Writing the image back as it is would hand out both ids again.
  NextNr();
  NextNr();
  OP_CLOSE(CloseCounted, {8});
  ASSERT_TRUE(Konfig(4, 0, v, t));
  EXPECT_EQ(storedCounter(), 250002u);
}

TEST_F(GeneralSettings, ChangesPersistAcrossARestart) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  v = 25;
  ASSERT_TRUE(Konfig(2, 3, v, t));
  v = 6;
  ASSERT_TRUE(Konfig(2, 10, v, t));
  t = "/srv/mail/import";
  ASSERT_TRUE(Konfig(2, 14, v, t));
  v = 4711;
  ASSERT_TRUE(Konfig(2, 19, v, t));
  ASSERT_TRUE(Konfig(4, 0, v, t));
  restart();
  EXPECT_EQ(number(3, 3), 0);  // a cleared image until loaded
  ASSERT_TRUE(Konfig(1, 0, v, t));
  EXPECT_EQ(number(3, 3), 25);
  EXPECT_EQ(number(3, 10), 6);
  EXPECT_EQ(text(3, 14), "/srv/mail/import");
  EXPECT_EQ(number(3, 19), 4711);
  // A setting that was not changed comes through the save and the restart with its default.
  EXPECT_EQ(number(3, 2), 1);
}

// A setting stored as 0 takes its default again at the next load.
TEST_F(GeneralSettings, ZeroSettingsTakeTheirDefaultsOnLoad) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  v = 0;
  EXPECT_TRUE(Konfig(2, 13, v, t));
  EXPECT_TRUE(Konfig(4, 0, v, t));
  // The save leaves the 0 in the image; the load after the restart is what turns it into 7.
  EXPECT_EQ(number(3, 13), 0);
  restart();
  EXPECT_TRUE(Konfig(1, 0, v, t));
  EXPECT_EQ(number(3, 13), 7);
}

TEST_F(GeneralSettings, TextIsCutToItsField) {
  int32_t v = 0;
  std::string t(120, 'p');
  // No load is needed before a set. The text is cut as it enters the image, not at the save.
  EXPECT_TRUE(Konfig(2, 14, v, t));
  EXPECT_EQ(text(3, 14), std::string(100, 'p'));
}

TEST_F(GeneralSettings, OtherActionsDoNothing) {
  int32_t v = 5;
  std::string t = "x";
  // Actions 0, 5 and 10 belong to neither group of four. They return true, leave the arguments
  // alone and do not create the row.
  EXPECT_TRUE(Konfig(5, 3, v, t));
  EXPECT_TRUE(Konfig(0, 3, v, t));
  EXPECT_TRUE(Konfig(10, 3, v, t));
  EXPECT_EQ(v, 5);
  EXPECT_FALSE(rowExists(1));
}

class DisplaySettings : public SettingsFixture {};

TEST_F(DisplaySettings, FirstLoadCreatesTheRowWithDefaults) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(6, 0, v, t));
  for (const Default& d : kDisplayDefaults) EXPECT_EQ(number(8, d.xType), d.value) << d.xType;
  // Settings 33 to 36 hold two values under one number: a size read as the number and a font name
  // read as the text.
  for (int font = 33; font <= 36; ++font) EXPECT_EQ(text(8, font), "Arial") << font;
  EXPECT_TRUE(rowExists(9));
  // The two rows are independent: loading the display settings does not create the general row.
  EXPECT_FALSE(rowExists(1));
}

TEST_F(DisplaySettings, FontsAndColoursPersist) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(6, 0, v, t));
  v = 11;
  t = "DejaVu Sans";
  // One call stores both parts of the font, the size 11 and the name.
  EXPECT_TRUE(Konfig(7, 34, v, t));
  v = 0x00FF00;
  EXPECT_TRUE(Konfig(7, 22, v, t));
  v = clockValue(22, 0, 0);
  EXPECT_TRUE(Konfig(7, 46, v, t));  // the odd offsets past the fonts
  v = 1;
  EXPECT_TRUE(Konfig(7, 48, v, t));
  ASSERT_TRUE(Konfig(9, 0, v, t));
  restart();
  ASSERT_TRUE(Konfig(6, 0, v, t));
  EXPECT_EQ(text(8, 34), "DejaVu Sans");
  EXPECT_EQ(number(8, 34), 11);
  // The font before the changed one shows that the write stayed within its own slot.
  EXPECT_EQ(text(8, 33), "Arial");
  EXPECT_EQ(number(8, 22), 0x00FF00);
  EXPECT_EQ(number(8, 46), clockValue(22, 0, 0));
  EXPECT_EQ(number(8, 48), 1);
}

TEST_F(DisplaySettings, UndefinedXTypeIsIgnored) {
  int32_t v = 77;
  std::string t = "keep";
  // 45 is passed over in silence by the display actions, unlike the undefined numbers below, which
  // bring up a box.
  EXPECT_TRUE(Konfig(8, 45, v, t));
  EXPECT_TRUE(Konfig(7, 45, v, t));
  EXPECT_EQ(v, 77);
  EXPECT_EQ(t, "keep");
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// An undefined xType offers to end the program or to go on.
class InvalidXType : public SettingsFixture {};

TEST_F(InvalidXType, ContinueSetsNothing) {
  // One answer for each of the four calls, as each shows one box.
  dir.boxes().answers = {BtnIgnore, BtnIgnore, BtnIgnore, BtnIgnore};
  int32_t v = 99;
  std::string t = "/x";
  EXPECT_TRUE(Konfig(3, 15, v, t));
  EXPECT_TRUE(Konfig(2, 22, v, t));  // a display xType is not a general one
  // Every function has its own range of numbers: 19 is valid for Konfig but not for AutoPath, and
  // 17 is valid for AutoPath but not for KVVars.
  EXPECT_TRUE(AutoPath(2, 19, t));
  EXPECT_TRUE(KVVars(3, 17, t));
  EXPECT_EQ(v, 99);
  EXPECT_EQ(t, "/x");
  ASSERT_EQ(dir.boxes().shown.size(), 4u);
  for (const MessageBoxRequest& box : dir.boxes().shown) {
    EXPECT_EQ(box.text, "Internal Error - invalid xType");
    EXPECT_EQ(box.buttons, unsigned(BtnAbort | BtnIgnore));
  }
  EXPECT_TRUE(dir.halts().empty());
}

TEST_F(InvalidXType, EndGoesThroughHalt) {
  dir.boxes().answers = {BtnAbort};
  int32_t v = 0;
  std::string t;
  // In the tests a halt arrives as an exception, so the call does not return, and the request is
  // also recorded in dir.
  EXPECT_THROW((void)Konfig(2, 15, v, t), HaltRequested);
  ASSERT_EQ(dir.halts().size(), 1u);
}

TEST_F(InvalidXType, UnattendedGoesOnSilently) {
  // A DoTask of 2 means nobody is there to answer, so the call carries on as if told to continue.
  Mem.DoTask = 2;
  int32_t v = 0;
  std::string t;
  EXPECT_TRUE(Konfig(3, 1, v, t));
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// A row that cannot be held is a failure with the fatal box.
class UnavailableRow : public SettingsFixture {};

TEST_F(UnavailableRow, SavingARowThatIsNotThereFails) {
  // The lambdas capture nothing and so convert to plain function pointers; each makes its own
  // arguments. No row has been loaded, so every save finds its row missing.
  const struct {
    const char* name;
    bool (*save)();
  } saves[] = {
      {"general",
       [] {
         int32_t v = 0;
         std::string t;
         return Konfig(4, 0, v, t);
       }},
      {"display",
       [] {
         int32_t v = 0;
         std::string t;
         return Konfig(9, 0, v, t);
       }},
      {"windows",
       [] {
         WindowRect r;
         return WindowPos(4, 0, r);
       }},
      {"windows2",
       [] {
         WindowRect r;
         return WindowPos2(4, 0, r);
       }},
      {"columns",
       [] {
         int16_t w[5] = {};
         return ListCol(4, nullptr, 0, 0, w);
       }},
      {"paths",
       [] {
         std::string t;
         return AutoPath(4, 0, t);
       }},
      {"word index",
       [] {
         std::string t;
         return KVVars(4, 0, t);
       }},
  };
  for (const auto& s : saves) {
    // Without this, the boxes of the case before could satisfy the checks of this one.
    dir.boxes().clear();
    EXPECT_FALSE(s.save()) << s.name;
    // Stops the test before back() is called on an empty list.
    ASSERT_FALSE(dir.boxes().shown.empty()) << s.name;
    const MessageBoxRequest& last = dir.boxes().shown.back();
    EXPECT_EQ(last.text, "The control file is not available - no access to application!") << s.name;
    EXPECT_EQ(last.title, "Fatal Error!") << s.name;
    EXPECT_TRUE(dir.boxes().sawText("The record has been deleted by another user!")) << s.name;
  }
  // A failed save does not create the row; a load does that.
  EXPECT_FALSE(rowExists(1));
  EXPECT_EQ(openCount(8), 0);
}

TEST_F(UnavailableRow, UnattendedFailsWithoutBoxes) {
  Mem.DoTask = 2;
  int32_t v = 0;
  std::string t;
  EXPECT_FALSE(Konfig(4, 0, v, t));
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// A row another window holds is left to it: the load keeps the image, the
// save writes nothing, and neither is a failure.
TEST_F(SettingsFixture, ARowHeldByAnotherWindowIsLeftAndTheSettingsGoOn) {
  int32_t v = 0;
  std::string t;
  ASSERT_TRUE(Konfig(1, 0, v, t));
  v = 25;
  ASSERT_TRUE(Konfig(2, 3, v, t));
  ASSERT_TRUE(Konfig(4, 0, v, t));
  // Returns the raw bytes of row 1, or an empty string when it is missing, so that the comparison
  // covers the whole row and not just one setting.
  auto storedRow = [] {
    std::string bytes;
    OP_CLOSE(OpenShared, {8});
    Control().rec().ID = 1;
    if (Control().get(CTL::IdKey) == store::Ok)
      bytes.assign(reinterpret_cast<const char*>(Control().rec().CTLFIELD),
                   sizeof Control().rec().CTLFIELD);
    OP_CLOSE(CloseCounted, {8});
    return bytes;
  };
  const std::string before = storedRow();
  {
    // Logical thread 7 plays the other window. The hold outlives this block and stays in force
    // until the same thread releases it at the end.
    ScopedLogicalThread other(7);
    OP_CLOSE(OpenShared, {8});
    Control().rec().ID = 1;
    ASSERT_EQ(Control().get(CTL::IdKey), store::Ok);
    ASSERT_EQ(Control().hold(0), store::Ok);
  }
  dir.boxes().clear();
  // 40 goes into the image while the file still has 25. The save leaves the file alone and the
  // load leaves the image alone, and both return true.
  v = 40;
  ASSERT_TRUE(Konfig(2, 3, v, t));
  EXPECT_TRUE(Konfig(4, 0, v, t));
  EXPECT_TRUE(Konfig(1, 0, v, t));
  int32_t kept = 0;
  ASSERT_TRUE(Konfig(3, 3, kept, t));
  EXPECT_EQ(kept, 40);  // the image is unchanged by the load
  EXPECT_FALSE(dir.boxes().sawText("no access to application"));
  EXPECT_TRUE(dir.boxes().sawText("The record is locked by another user!"));
  EXPECT_EQ(storedRow(), before);
  {
    // The release has to come from the logical thread that took the hold, and it also closes that
    // thread's open of Control.
    ScopedLogicalThread other(7);
    Control().release();
    OP_CLOSE(CloseCounted, {8});
  }
}

}  // namespace
}  // namespace vm
