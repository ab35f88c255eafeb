// The thin windows over the lists' logic: titles, buttons enabled only with
// rows, refused stop words, marks kept when the word list closes.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/keywords/keyword_windows.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::keywords::test {
namespace {

class WindowsTest : public ::testing::Test {
 public:
  vm::test::ProgramDir dir;
  void SetUp() override {
    vm::test::qtApp();
    Mem.DoTask = TaskMode::Interactive;
    Mem.ForumNumber = 7;
    Mem.Dirnamn = "F7";
    Mem.ForumType = 1;
    Mem.Description = "Tech Talk  ";
    std::filesystem::create_directories(dir.path() / "F7");
  }
  void TearDown() override { closeAllFiles(); }
};

TEST_F(WindowsTest, AnEmptyListDisablesDeleteAndUpdate) {
  {
    CodeListWindow words(KeyWordCode);
    EXPECT_EQ(words.windowTitle().toStdString(), " Tech Talk Key Words [0]");
    EXPECT_FALSE(words.remove->isEnabled());
    EXPECT_TRUE(words.insert->isEnabled());
    EXPECT_EQ(words.update, nullptr);
    words.closeDown();
  }
  CodeListWindow topics(TopicCode);
  EXPECT_EQ(topics.windowTitle().toStdString(), " Tech Talk Topics [0]");
  EXPECT_FALSE(topics.remove->isEnabled());
  EXPECT_FALSE(topics.update->isEnabled());
  auto& c = Codes();
  c.clear();
  c.rec().TYPE = TopicCode;
  setField(c.rec().INDEX, "Hardware");
  c.rec().ID = 1;
  c.rec().COUNT = 5;  // wrong: no links
  ASSERT_EQ(c.add(), 0);
  topics.fill();
  EXPECT_TRUE(topics.remove->isEnabled());
  EXPECT_TRUE(topics.update->isEnabled());
  topics.closeDown();
  // Opening the topic list recounts.
  CodeListWindow again(TopicCode);
  EXPECT_EQ(again.windowTitle().toStdString(), " Tech Talk Topics [1]");
  EXPECT_EQ(again.list->topLevelItem(0)->text(1).toStdString(), "0");
  again.closeDown();
}

TEST_F(WindowsTest, StopListRefusesDuplicatesAndBlanksAndCounts) {
  StopListWindow w;
  EXPECT_EQ(w.windowTitle().toStdString(), " Tech Talk Ignore List [0]");
  EXPECT_FALSE(w.remove->isEnabled());
  EXPECT_TRUE(w.change->isEnabled());
  EXPECT_TRUE(w.insertWord("the"));
  EXPECT_EQ(w.windowTitle().toStdString(), " Tech Talk Ignore List [1]");
  dir.boxes().clear();
  EXPECT_FALSE(w.insertWord("THE"));
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_FALSE(w.insertWord("  "));  // beeps, no box
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(w.counter(), 1u);
  EXPECT_TRUE(w.remove->isEnabled());
  w.list->setCurrentItem(w.list->topLevelItem(0));
  w.removeCurrent();
  EXPECT_EQ(w.counter(), 0u);
  EXPECT_FALSE(w.remove->isEnabled());
  w.closeDown();
}

TEST_F(WindowsTest, WordListMarksAreKeptWhenItCloses) {
  OP_CLOSE(OpenShared, {FileNo::WordList});
  for (int32_t id : {1, 2, 3}) {
    auto& w = WordList();
    w.clear();
    w.rec().WORDID = id;
    setField(w.rec().THEWORD, "WORD" + std::to_string(id));
    w.rec().WORDCOUNT = id;
    ASSERT_EQ(w.add(), 0);
  }
  ASSERT_EQ(WordList().flush(), 0);
  OP_CLOSE(CloseCounted, {FileNo::WordList});
  {
    auto* w = new WordListWindow;
    EXPECT_EQ(w->windowTitle().toStdString(), " Tech Talk Word List [3]");
    ASSERT_EQ(w->list->topLevelItemCount(), 3);
    w->list->setCurrentItem(w->list->topLevelItem(1));
    w->toggleCurrent();
    w->open();
    qt::post(w->thread(), qt::EventCloseWindow);
    qt::deliverPending();
  }
  EXPECT_EQ(ReadWordMarks().size(), 1u);
}

}  // namespace
}  // namespace vm::keywords::test
