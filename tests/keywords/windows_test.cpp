// The thin windows over the lists' logic: titles, buttons enabled only with
// rows, refused stop words, marks kept when the word list closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "app/keywords/keyword_windows.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "tests/qt/qt_app.h"
#include "tests/support/program_dir.h"

namespace vm::keywords::test {
namespace {

// Drives the key word, topic, stop word and word list windows and the topic tree through their own
// methods and through Qt events, then checks titles, buttons, rows and stored records. A window on
// the stack ends with closeDown; one made with new is opened, posted EventCloseWindow and closed
// by deliverPending, after which its pointer is not used again. Mem supplies the forum that the
// titles name, so SetUp fills it before a window is built. The message boxes shown are collected
// in dir.boxes(), which tests clear before counting.
class WindowsTest : public ::testing::Test {
 public:
  vm::test::ProgramDir dir;
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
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
    // The key word list has no update button, so the pointer is null there and must be tested
    // before use on a window of either type.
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
  // The record was added behind the window's back; fill() reads it in and sets the buttons again.
  topics.fill();
  EXPECT_TRUE(topics.remove->isEnabled());
  EXPECT_TRUE(topics.update->isEnabled());
  topics.closeDown();
  // Opening the topic list recounts.
  CodeListWindow again(TopicCode);
  EXPECT_EQ(again.windowTitle().toStdString(), " Tech Talk Topics [1]");
  // Column 1 holds the count: the stored 5 became 0 because no link has id 1.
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
  // Differs from "the" only in case, which is enough for a refusal: one box, and the counter stays
  // at 1.
  EXPECT_FALSE(w.insertWord("THE"));
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_FALSE(w.insertWord("  "));  // beeps, no box
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(w.counter(), 1u);
  EXPECT_TRUE(w.remove->isEnabled());
  // removeCurrent works on the highlighted row, so one is chosen first.
  w.list->setCurrentItem(w.list->topLevelItem(0));
  w.removeCurrent();
  EXPECT_EQ(w.counter(), 0u);
  EXPECT_FALSE(w.remove->isEnabled());
  w.closeDown();
}

// A word that is in the list already, added or changed to: the box names
// the refused operation in its title.
TEST_F(WindowsTest, StopListDuplicatesAreReportedUnderTheRefusedOperation) {
  StopListWindow w;
  for (const char* word : {"and", "the"}) ASSERT_TRUE(w.insertWord(word));
  dir.boxes().clear();
  EXPECT_FALSE(w.insertWord("AND"));
  w.list->setCurrentItem(w.list->topLevelItem(0));
  // Operation 2 is the change form. The highlighted row is "and", and changing it to "The"
  // collides with the other row, so the form never completes and runForm returns false.
  EXPECT_FALSE(w.runForm(2, [](StopWordForm& form) {
    form.entry->setText("The");
    form.complete();
  }));
  ASSERT_EQ(dir.boxes().shown.size(), 2u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Record add error!");
  EXPECT_EQ(dir.boxes().shown[1].title, "Record change error!");
  for (const auto& box : dir.boxes().shown)
    EXPECT_NE(box.text.find("The word is in the list already."), std::string::npos) << box.text;
  EXPECT_EQ(w.counter(), 2u);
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
    // Made with new because the posted close, not a scope's end, finishes this window.
    auto* w = new WordListWindow;
    EXPECT_EQ(w->windowTitle().toStdString(), " Tech Talk Word List [3]");
    ASSERT_EQ(w->engine().page().size(), 3u);
    w->engine().setCurrentRow(2);
    w->toggleCurrent();
    w->open();
    qt::post(w->thread(), qt::EventCloseWindow);
    qt::deliverPending();
  }
  // Read without a window, so the one mark must have outlived the list that set it.
  EXPECT_EQ(ReadWordMarks().size(), 1u);
}

// A word list of n words WORD<id> counted id times.
void addWords(std::initializer_list<std::pair<int32_t, const char*>> words) {
  OP_CLOSE(OpenShared, {FileNo::WordList});
  for (auto [id, text] : words) {
    auto& w = WordList();
    w.clear();
    w.rec().WORDID = id;
    setField(w.rec().THEWORD, text);
    // Ten times the id, so id 3 is stored with 30 and words with different ids never tie in the
    // count order.
    w.rec().WORDCOUNT = id * 10;
    ASSERT_EQ(w.add(), 0);
  }
  ASSERT_EQ(WordList().flush(), 0);
  OP_CLOSE(CloseCounted, {FileNo::WordList});
}

// Stores the flag for forum 7, changing the row if there is one and adding it if not, so a test
// can call this repeatedly. The flag is set after the get, since a successful get fills the buffer
// with the stored row and would overwrite it.
void addForum(int32_t needsUpdate) {
  OP_CLOSE(OpenShared, {FileNo::Forums});
  auto& f = Forums();
  f.clear();
  f.rec().ID = 7;
  const bool stored = f.get(FOR::ForumKey) == store::Ok;
  f.rec().WORDLISTINDEXNEEDSUPDATE = needsUpdate;
  ASSERT_EQ(stored ? f.put() : f.add(), 0);
  ASSERT_EQ(f.flush(), 0);
  OP_CLOSE(CloseCounted, {FileNo::Forums});
}

// Reads the flag from the file and not from Mem, to show what the window stored. The value is
// copied out before the file is closed.
int32_t storedNeedsUpdate() {
  OP_CLOSE(OpenShared, {FileNo::Forums});
  auto& f = Forums();
  f.clear();
  f.rec().ID = 7;
  EXPECT_EQ(f.get(FOR::ForumKey), store::Ok);
  const int32_t needs = f.rec().WORDLISTINDEXNEEDSUPDATE;
  OP_CLOSE(CloseCounted, {FileNo::Forums});
  return needs;
}

// Gives the words of the loaded page in display order, which may be fewer than the file holds.
std::vector<std::string> pageWords(WordListWindow& w) {
  std::vector<std::string> words;
  for (const ListRow& r : w.engine().page()) words.push_back(r.cells.at(0));
  return words;
}

TEST_F(WindowsTest, WordListRebuildsTheCountKeyOnlyWhenTheIndexSaysSo) {
  addWords({{3, "GAMMA"}, {1, "ALPHA"}, {2, "BETA"}});
  // Starting from 1, the window must clear the flag both in Mem and in the stored row; starting
  // from 0, both must stay 0. Either way it opens in sort order 1 with all three words.
  for (int32_t needs : {1, 0}) {
    SCOPED_TRACE(needs);
    addForum(needs);
    Mem.WordListIndexNeedsUpdate = needs;
    WordListWindow w;
    EXPECT_EQ(Mem.WordListIndexNeedsUpdate, 0);
    EXPECT_EQ(storedNeedsUpdate(), 0);
    EXPECT_EQ(w.sortOrder(), 1);
    EXPECT_EQ(pageWords(w).size(), 3u);
    w.closeDown();
  }
}

TEST_F(WindowsTest, WordListPagesLocatesTypedTextAndKeepsMarksInBothOrders) {
  addWords({{1, "ALPHA"}, {2, "BETA"}, {3, "BETTER"}, {4, "DELTA"}, {5, "EPSILON"}});
  WordListWindow w;
  // The page size and the restart are set before fill(), which then loads three of the five words.
  w.engine().setProp(PropVisibleRows, 3);
  w.engine().setProp(PropState, ListRestart);
  w.fill();
  EXPECT_EQ(w.engine().page().size(), 3u);  // a page, not the whole file
  w.sortBy(2);
  // Typed letters are gathered outside the window, so what an earlier test typed would otherwise
  // come before these.
  resetLocator();
  ASSERT_TRUE(w.typeAhead('B'));
  ASSERT_TRUE(w.typeAhead('E'));
  ASSERT_TRUE(w.typeAhead('T'));
  // "BET" fits both BETA and BETTER; the second T makes "BETT", which only BETTER matches.
  ASSERT_TRUE(w.typeAhead('T'));
  ASSERT_NE(w.engine().selected(), nullptr);
  EXPECT_EQ(w.engine().selected()->cells.at(0), "BETTER");
  w.toggleCurrent();
  // PropCurrentRow counts from 1 and rowMarked from 0, hence the subtraction here and after the
  // next sort.
  const int row = w.engine().prop(PropCurrentRow) - 1;
  EXPECT_TRUE(w.rowMarked(row));
  w.sortBy(1);  // by count, still at the marked word
  ASSERT_NE(w.engine().selected(), nullptr);
  EXPECT_EQ(w.engine().selected()->cells.at(0), "BETTER");
  EXPECT_TRUE(w.rowMarked(w.engine().prop(PropCurrentRow) - 1));
  // Marks go by word id, 3 for BETTER, so they hold when a new order moves the word to another
  // row.
  EXPECT_TRUE(w.marks().marked(3));
  w.closeDown();
}

TEST_F(WindowsTest, StopListFormsChangeAndDeleteTheHighlightedWordAndTypeAheadLocates) {
  StopListWindow w;
  for (const char* word : {"and", "of", "the"}) ASSERT_TRUE(w.insertWord(word));
  ASSERT_EQ(w.counter(), 3u);
  resetLocator();
  // A capital T finds "the", so locating ignores case.
  ASSERT_TRUE(w.typeAhead('T'));
  EXPECT_EQ(w.list->currentItem()->text(0).toStdString(), "the");
  // The change form: titled, the word in its entry, written in its new place.
  bool shown = false;
  EXPECT_TRUE(w.runForm(2, [&](StopWordForm& form) {
    shown = true;
    EXPECT_EQ(form.windowTitle().toStdString(), " Update Non Index Word");
    EXPECT_EQ(form.acceptButton->toolTip().toStdString(), " Accept update of Non Index Word");
    EXPECT_EQ(form.entry->text().toStdString(), "the");
    form.entry->setText("a");
    EXPECT_TRUE(form.complete());
  }));
  EXPECT_TRUE(shown);
  // A change keeps the number of words at 3, but "the" turned into "a" moves from the last row to
  // the first.
  EXPECT_EQ(w.counter(), 3u);
  ASSERT_EQ(w.list->topLevelItemCount(), 3);
  EXPECT_EQ(w.list->topLevelItem(0)->text(0).toStdString(), "a");
  // Changed to a word listed in another case: refused, the form stays open.
  w.list->setCurrentItem(w.list->topLevelItem(0));
  dir.boxes().clear();
  EXPECT_FALSE(w.runForm(2, [](StopWordForm& form) {
    form.entry->setText("OF");
    EXPECT_FALSE(form.complete());
    form.entry->setText(" ");
    EXPECT_FALSE(form.complete());  // blank: a beep
  }));
  // Two refusals but one box: only "OF" brought one up, as the blank entry just beeps.
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
  // The delete form shows the word but does not let it be edited.
  EXPECT_TRUE(w.runForm(3, [](StopWordForm& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), " Delete Non Index Word");
    EXPECT_FALSE(form.entry->isEnabled());
    EXPECT_TRUE(form.complete());
  }));
  // The highlighted "a" is gone, which leaves "and" and "of".
  EXPECT_EQ(w.counter(), 2u);
  EXPECT_EQ(w.list->topLevelItemCount(), 2);
  // A word changed by another window since the form read it is left alone.
  w.list->setCurrentItem(w.list->topLevelItem(0));
  EXPECT_FALSE(w.runForm(2, [](StopWordForm& form) {
    // Done inside the callback, when the form has already read its word. The first row by word is
    // "and", the same one the form holds, so this put makes the form's copy out of date and
    // complete() must refuse to write "other" over "and2".
    auto& stop = StopWords();
    stop.set(STO::BY_THEWORD);
    ASSERT_EQ(stop.next(), store::Ok);
    setField(stop.rec().THEWORD, "and2");
    ASSERT_EQ(stop.put(), 0);
    form.entry->setText("other");
    EXPECT_FALSE(form.complete());
  }));
  w.closeDown();
}

TEST_F(WindowsTest, TopicTreeKeysMoveTheBrowseAndRightClicksHideAndBringBack) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    // The button number expected for the key, or 0 for a key that does not move the browse, such
    // as Left or A. Control gives the page keys different buttons from the plain ones.
    int button;
  };
  for (const Case& c :
       {Case{Qt::Key_Up, Qt::NoModifier, 2009}, Case{Qt::Key_Down, Qt::NoModifier, 2008},
        Case{Qt::Key_PageUp, Qt::NoModifier, 2007}, Case{Qt::Key_PageDown, Qt::NoModifier, 2006},
        Case{Qt::Key_PageUp, Qt::ControlModifier, 2005},
        Case{Qt::Key_PageDown, Qt::ControlModifier, 2004}, Case{Qt::Key_Left, Qt::NoModifier, 0},
        Case{Qt::Key_A, Qt::NoModifier, 0}})
    EXPECT_EQ(TopicTreeWindow::browseButton(c.key, c.modifiers), c.button) << c.key;

  OP_CLOSE(OpenShared, {FileNo::Codes});
  uint32_t id = 0;
  for (const char* name : {"Hardware", "Software"}) {
    auto& c = Codes();
    c.clear();
    c.rec().TYPE = TopicCode;
    setField(c.rec().INDEX, name);
    c.rec().ID = ++id;
    ASSERT_EQ(c.add(), 0);
  }
  OP_CLOSE(CloseCounted, {FileNo::Codes});
  TopicTreeWindow w;
  // Gives the first row room in the viewport, since the click is aimed at the middle of its
  // rectangle.
  w.resize(300, 200);
  ASSERT_EQ(w.list->topLevelItemCount(), 2);
  auto click = [&](QEvent::Type type) {
    const QPoint at = w.list->visualItemRect(w.list->topLevelItem(0)).center();
    QMouseEvent e(type, at, w.list->viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                  Qt::NoModifier);
    // Item views take mouse events on their viewport, so the event is sent there, with its
    // position in viewport coordinates.
    QApplication::sendEvent(w.list->viewport(), &e);
  };
  click(QEvent::MouseButtonPress);
  ASSERT_EQ(w.list->topLevelItemCount(), 1);
  EXPECT_EQ(w.list->topLevelItem(0)->text(0).toStdString(), "Software");
  // Sent without a press before it, as a press would first hide the row under it. The one hidden
  // topic comes back, and the count goes from 1 to 2.
  click(QEvent::MouseButtonDblClick);
  EXPECT_EQ(w.list->topLevelItemCount(), 2);
  w.closeDown();
}

// A topic added on the code form while the topic tree is open shows in the
// tree at once: the program tells the open tree that the topics changed.
TEST_F(WindowsTest, ATopicAddedWhileTheTreeIsOpenShowsInIt) {
  // Has to come before the form is accepted, because the open tree learns of the new topic through
  // the notifier that is cleared at the end of this test.
  registerKeyWordWindows();
  auto* tree = new TopicTreeWindow;
  tree->open();
  qt::deliverPending();
  EXPECT_EQ(tree->list->topLevelItemCount(), 0);
  OP_CLOSE(OpenShared, {FileNo::Codes});
  {
    // The request and the cleared record with its type are set before the form is built, so that
    // accepting it adds a new topic.
    GlobalRequest = 1;
    Codes().clear();
    Codes().rec().TYPE = TopicCode;
    UpdateCodesForm form;
    form.text = "Hardware";
    ASSERT_EQ(form.accept(), UpdateCodesForm::Outcome::Completed);
  }
  OP_CLOSE(CloseCounted, {FileNo::Codes});
  // Pending events are run before the tree is read, so that a posted refresh has reached it.
  qt::deliverPending();
  ASSERT_EQ(tree->list->topLevelItemCount(), 1);
  EXPECT_EQ(tree->list->topLevelItem(0)->text(0).toStdString(), "Hardware");
  qt::post(tree->thread(), qt::EventCloseWindow);
  qt::deliverPending();
  // The notifier is global and would otherwise stay in place for the tests that follow.
  setCodesChangedNotifier({});
}

TEST_F(WindowsTest, CodeListsKeepTheirColumnWidthsAndLocateTypedText) {
  OP_CLOSE(OpenShared, {FileNo::Codes});
  uint32_t id = 0;
  for (const char* word : {"apple", "Banana", "cherry"}) {
    auto& c = Codes();
    c.clear();
    c.rec().TYPE = KeyWordCode;
    setField(c.rec().INDEX, word);
    c.rec().ID = ++id;
    ASSERT_EQ(c.add(), 0);
  }
  OP_CLOSE(CloseCounted, {FileNo::Codes});
  int width = 0;
  {
    auto* w = new CodeListWindow(KeyWordCode);
    EXPECT_EQ(w->columnList(), 9);
    resetLocator();
    ASSERT_TRUE(w->typeAhead('B'));
    EXPECT_EQ(w->list->currentItem()->text(0).toStdString(), "Banana");
    ASSERT_TRUE(w->typeAhead('Z'));  // "BZ": nothing at or after it in view stays put
    // Widened by 80 pixels so that a kept width can be told from the one a new window starts with.
    w->list->header()->resizeSection(0, w->list->header()->sectionSize(0) + 80);
    // Read back instead of computed, as the header may not give exactly the size asked for.
    width = w->list->header()->sectionSize(0);
    w->open();
    qt::post(w->thread(), qt::EventCloseWindow);
    qt::deliverPending();
  }
  CodeListWindow again(KeyWordCode);
  // The tolerance of 8 pixels allows for rounding between pixels and dialogue units, yet is far
  // below the 80 added, so a lost width still fails.
  EXPECT_NEAR(again.list->header()->sectionSize(0), width, 8);  // kept in dialogue units
  again.closeDown();
}

}  // namespace
}  // namespace vm::keywords::test
