// The windows over a database act on that database: before another one
// becomes current they close, and a deletion reaches only the database they
// were opened over.
#include "app/frame/shown_database.h"

#include <fstream>

#include "tests/gui_frame/frame_fixture.h"

namespace vm::test {
namespace {

class ShownDatabase : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    registerProcedure("BROWSEMSGNMBR", [this] {
      openWindow(NotToolsGroup, "BrowseMsgNmbr");
      browsedOver.push_back(Mem.ForumNumber);
    });
    registerStarter(RemoveDatabaseCode, [this] {
      removedFromList.push_back(Mem.ForumNumber);
      return 0;
    });
    // B comes first in the list and is the default; A is the other one.
    addDatabase(61, 1, 1, "B Forum");
    addDatabase(62, 2, 1, "A Forum");
    for (const char* d : {"F1", "F2"}) std::ofstream(dir.path() / d / "IDX003.TPS") << "x";
  }
  // The database of the list record becomes the current one, as the
  // database selection makes it.
  static void makeCurrent(uint32_t id) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    setCurrentDatabase(Forums().rec());
    OP_CLOSE(CloseCounted, {2});
  }
  // The user picks A in the database selection, which posts 1298.
  void pickA() {
    makeCurrent(62);
    qt::post(1, 1298);
    run();
  }
  // The database's status in the list (2: marked for deletion).
  void markForDeletion(uint32_t id) {
    OP_CLOSE(OpenShared, {2});
    Forums().clear();
    Forums().rec().ID = id;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    Forums().rec().DUMMY = 2;
    ASSERT_EQ(Forums().put(), 0);
    OP_CLOSE(CloseCounted, {2});
  }
  int closeRequests(const std::string& name) {
    int n = 0;
    for (int e : windowEvents[name]) n += e == qt::EventCloseWindow;
    return n;
  }
  void deleteAfterSkippedTask(bool fromPurge) {
    openFrame();
    pickA();
    qt::post(1, 1331);
    run();
    ASSERT_EQ(frame->shownDatabase(), 61u);
    if (fromPurge) openWindow(NotToolsGroup, "PurgeMess");
    markForDeletion(Mem.ForumNumber);
    qt::post(1, 1318);
    run();
    EXPECT_EQ(closeRequests("BrowseMsgNmbr"), 3);  // A's at 1298 and 1331, B's at 1318
    if (fromPurge) EXPECT_EQ(closeRequests("PurgeMess"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "F1"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "F2" / "IDX003.TPS"));
    EXPECT_EQ(removedFromList, std::vector<uint32_t>{61});
    EXPECT_EQ(Mem.ForumNumber, 62u);  // A is activated then
  }
  std::vector<uint32_t> browsedOver;
  std::vector<uint32_t> removedFromList;
};

TEST_F(ShownDatabase, ASkippedTaskClosesTheWindowsOverTheDatabaseShownFirst) {
  openFrame();
  ASSERT_EQ(browsedOver, std::vector<uint32_t>{61});
  pickA();
  ASSERT_EQ(Mem.ForumNumber, 62u);
  ASSERT_EQ(frame->shownDatabase(), 62u);
  int finder = openWindow(FindGroup, "MsgFind");
  (void)finder;
  // The task start window: Skip, Postpone or Abort posts 1331.
  qt::post(1, 1331);
  run();
  EXPECT_EQ(closeRequests("MsgFind"), 1);
  EXPECT_EQ(Mem.ForumNumber, 61u);
  EXPECT_EQ(frame->shownDatabase(), 61u);
  EXPECT_EQ(browsedOver, (std::vector<uint32_t>{61, 62, 61}));
  EXPECT_EQ(view.shownTitle, " Vellumar Message Archiver for Windows [B Forum]");
  // Only one browse is open, over B.
  std::vector<RegistryEntry> open;
  TmQuery(NotToolsGroup, open);
  EXPECT_EQ(open.size(), 1u);
}

// The browse's "Delete MailBox" and the purge windows both mark the database
// they show and post 1318; after a skipped task that is B, and only B goes.
TEST_F(ShownDatabase, TheBrowsesDeleteAfterASkippedTaskDeletesTheDatabaseOnShow) {
  deleteAfterSkippedTask(false);
}

TEST_F(ShownDatabase, ThePurgesDeleteAfterASkippedTaskDeletesTheDatabaseOnShow) {
  deleteAfterSkippedTask(true);
}

TEST_F(ShownDatabase, ACurrentDatabaseChangedBehindTheFramesBackIsNotDeleted) {
  openFrame();
  ASSERT_EQ(frame->shownDatabase(), 61u);
  // Something set A current without telling the frame while B's browse is open.
  makeCurrent(62);
  qt::post(1, 1318);
  run();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "F1" / "IDX003.TPS"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "F2" / "IDX003.TPS"));
  EXPECT_TRUE(removedFromList.empty());
}

TEST_F(ShownDatabase, TheSameDefaultKeepsItsBrowseAndToolWindowsStay) {
  openFrame();
  openWindow(NotToolsGroup, "BrowseBatch");  // works on no database
  qt::post(1, 1299);
  run();
  EXPECT_EQ(closeRequests("BrowseMsgNmbr"), 0);
  EXPECT_EQ(closeRequests("BrowseBatch"), 0);
  EXPECT_EQ(browsedOver, std::vector<uint32_t>{61});
  EXPECT_EQ(defaultDatabaseId(), 61u);
}

TEST_F(ShownDatabase, AnUnattendedRunClosesTheWindowsOverTheDatabaseShown) {
  openFrame();
  Mem.DoTask = TaskMode::Unattended;
  qt::post(1, 1331);
  run();
  EXPECT_EQ(closeRequests("BrowseMsgNmbr"), 1);
  EXPECT_EQ(Mem.ForumNumber, 0u);
  EXPECT_EQ(frame->shownDatabase(), 0u);
  Mem.DoTask = TaskMode::Interactive;
}

// A deletion that keeps the directory says so.
TEST_F(ShownDatabase, ADeletionThatKeepsItsDirectoryIsReported) {
  openFrame();
  std::ofstream(dir.path() / "F1" / "notes.txt") << "mine";
  markForDeletion(61);
  qt::post(1, 1318);
  run();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "F1" / "notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "F1" / "IDX003.TPS"));
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_NE(dir.boxes().shown[0].text.find((dir.path() / "F1").string()), std::string::npos);
  EXPECT_NE(dir.boxes().shown[0].text.find("was kept"), std::string::npos);
}

}  // namespace
}  // namespace vm::test
