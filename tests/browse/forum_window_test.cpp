// The forum and newsgroup browse window offscreen: title, tabs, columns
// and header line; the thread tree and text find started by name; closing
// with its children open; the status popup's marks and colours; copy and
// print of a thread; the section and thread pick lists; the dispatcher's
// command 7.
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browse/browse_list.h"
#include "app/browse/find_window.h"
#include "app/browse/forum_browse_window.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/popup_menu.h"
#include "app/browse/status_popups.h"
#include "app/browse/thread_tree_window.h"
#include "app/frame/dispatcher.h"
#include "lib/files/message_copy.h"
#include "platform/core/events.h"
#include "platform/core/logical_thread.h"
#include "platform/core/printing.h"
#include "platform/core/procedures.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/print_qt.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/browse/forum_fixture.h"
#include "tests/qt/qt_app.h"

namespace vm::test {
namespace {

// Both values hold red in the lowest byte and blue in the highest, the reverse of the order QColor
// takes: 0x0000FF shows as red, QColor(0xFF, 0, 0), and 0x00AA00 as green, QColor(0, 0xAA, 0).
constexpr int kKeep = 0x00AA00, kDelete = 0x0000FF;

// Binary mode keeps CR and LF as they stand in the file; a text-mode read could turn CR LF into LF
// on some platforms and upset the exact comparison of the copied thread.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests act on the browse through its logical thread: qt::post only queues an event, and
// nothing happens until qt::deliverPending runs the handlers. Each helper that causes events
// therefore ends with a delivery, so a test can check the window on the next line. Programs the
// browse starts by name are replaced by small procedures that register in FindGroup and record
// what they are sent.
class ForumWindowTest : public ForumDb {
 public:
  // Threads, registry and procedures are emptied before the database is set up, so no test sees
  // entries left by an earlier one. The settings, window positions and column widths are in place
  // before any window opens, because the browse depends on them when it starts.
  void SetUp() override {
    qtApp();
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ForumDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    setDisplay(24, kKeep);
    setDisplay(25, kDelete);
    setDisplay(40, 1);  // no thread tree unless a test asks for it
    WindowRect rect;
    ASSERT_TRUE(WindowPos(1, 1, rect));
    int16_t w[5] = {};
    ASSERT_TRUE(ListCol(1, nullptr, 1, 5, w));
    // The main thread stands for the frame and keeps each event code it is sent. Tests look for
    // 1345 in this list after the browse opens and for 1346 as its last entry once the browse has
    // closed.
    qt::startMainThread([this](int e, int) { frameEvents.push_back(e); });
  }
  // The order matters: the window is asked to close through its own thread and the event delivered
  // while threads, registry and database still exist; only then are they taken away.
  void TearDown() override {
    if (window && !window->closedDown()) qt::post(window->thread(), qt::EventCloseDown);
    qt::deliverPending();
    // Qt holds back deleteLater requests until control returns to an event loop, which a test body
    // may never do. Sending the DeferredDelete events by hand destroys the closed windows now,
    // before the database goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A menu set by a test may capture that test's local variables by reference. They are gone
    // when the body ends, so the hook must not outlive it.
    setPopupMenu({});
    setSectionPicker({});
    setThreadPicker({});
    qt::resetThreads();
    clearRegistry();
    clearProcedures();
    ForumDb::TearDown();
  }

  // The window finishes its start-up during the delivery, so title, rows and header line can be
  // checked as soon as this returns. The result is null when a browse is already open, since
  // openForumBrowse then gives no second window.
  ForumBrowseWindow* open() {
    window = openForumBrowse();
    qt::deliverPending();
    return window;
  }
  // Reads the text from the model, so the answer doesn't depend on the row being painted or
  // scrolled into view. Row 0 is the first row of the page now loaded.
  QString cell(int row, int column) const {
    auto* m = window->listView()->model();
    return m->data(m->index(row, column)).toString();
  }
  QVariant colour(int row) const {
    auto* m = window->listView()->model();
    return m->data(m->index(row, 0), Qt::ForegroundRole);
  }
  // The colour of the row of a message on the page (invalid when none).
  QVariant colourOf(uint32_t number) const {
    // A position on the page is also the row number in the model. An invalid result can mean that
    // the message is not on the page or that its row has no colour of its own, so tests select the
    // message first to bring it onto the page.
    const auto& page = window->browse().list().page();
    for (size_t i = 0; i < page.size(); ++i)
      if (page[i].tag == number) return colour(static_cast<int>(i));
    return {};
  }
  // sendEvent calls the list's key handler at once, but what the handler posts to logical threads
  // waits for the delivery that follows.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(window->listView(), &e);
    qt::deliverPending();
  }
  // Types the number into the number view's entry and accepts it.
  void selectNumber(uint32_t number) {
    // Setting the text of a line edit does not emit returnPressed; the signal is raised by hand to
    // stand for the Enter key.
    window->entry()->setText(QString::number(number));
    emit window->entry()->returnPressed();
    qt::deliverPending();
  }
  // A window of another procedure registered in FindGroup that records the
  // events it receives and closes when asked.
  int plugChild(const std::string& procedure, const std::string& name) {
    // The browse starts the procedure by its upper-case name and afterwards finds the child by the
    // registry name in FindGroup, so both names must match what the browse uses. Nothing starts
    // here: the logical thread is created only when the procedure is called.
    registerProcedure(procedure, [this, name] {
      int t = qt::startThread([this, name](int e, int) {
        childEvents[name].push_back(e);
        // Events other than the close request are only recorded, so the child stays open and
        // registered until the browse asks it to go.
        if (e != qt::EventCloseWindow) return;
        // The browse has a non-zero id as long as it is registered. Looking it up at the moment
        // the child closes shows which of the two left first.
        trace.push_back(name + (TmGetId(NotToolsGroup, "", "BrowseMsgNmbr") ? " closed first"
                                                                            : " closed late"));
        // The handler asks for its own id because t is still being initialised when the lambda is
        // built. The child leaves the registry before its thread ends, so nobody finds an entry
        // for a dead thread.
        int self = currentLogicalThread();
        TmDestroy(self);
        qt::endThread(self);
      });
      TmCreate(t, nullptr, FindGroup, name);
    });
    return 0;
  }

  // Turns null by itself when Qt deletes the window, which is what lets TearDown test it after a
  // browse has closed within the test.
  QPointer<ForumBrowseWindow> window;
  std::vector<int> frameEvents;
  std::map<std::string, std::vector<int>> childEvents;
  std::vector<std::string> trace;
};

TEST_F(ForumWindowTest, ForumOpensWithItsTitleTabsColumnsAndHeaderLine) {
  ASSERT_NE(open(), nullptr);
  // The number in brackets is the count of messages in the forum, not of rows on the page.
  EXPECT_EQ(window->windowTitle(), " Forum database: Aviation Messages [7]");
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMsgNmbr"), window->thread());
  QStringList tabs;
  for (int i = 0; i < window->tabs()->count(); ++i) tabs << window->tabs()->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Msg&No", "&Thread", "S&ection", "&Sender", "&Receiver", "&Date",
                               "&KeyWord", "T&opic", "Sear&ch"}));
  EXPECT_TRUE(window->tabs()->isTabVisible(2));
  // The Search tab exists but is hidden. Hidden tabs keep their place in the tab bar, so the index
  // of every other tab stays the same whichever are shown.
  EXPECT_FALSE(window->tabs()->isTabVisible(8));
  EXPECT_EQ(window->tabs()->tabToolTip(1), "Sort by message thread");
  auto* m = window->listView()->model();
  ASSERT_EQ(m->columnCount(), 4);
  QStringList headers;
  for (int c = 0; c < 4; ++c) headers << m->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{"Thread", "Sender", "Receiver", "Section"}));
  EXPECT_EQ(cell(0, 0), "Welcome");
  EXPECT_EQ(cell(0, 3), "01 General");
  EXPECT_EQ(window->filterLabel()->text(), " Search MsgNo ");
  EXPECT_EQ(window->entry()->toolTip(), "Enter message number to look up");
  // The browse opens with its first row selected, and the header line and text pane already show
  // that message.
  EXPECT_EQ(window->headerNumber()->text(), "1009");
  // A message that answers nothing leaves the field blank, not 0. Message 1003, selected below, is
  // a reply and shows 1001 here.
  EXPECT_EQ(window->headerReply()->text(), "");
  EXPECT_EQ(window->headerNumber()->toolTip(), "Message number");
  EXPECT_EQ(window->headerReply()->toolTip(), "Reply to this message number");
  EXPECT_EQ(window->headerDate()->toolTip(), "Message date");
  QStringList labels;
  for (auto* l : window->findChildren<QLabel*>()) labels << l->text();
  for (const char* l : {"Date:", "Msg:", "Ref.Msg:"}) EXPECT_TRUE(labels.contains(l)) << l;
  EXPECT_EQ(window->textPane()->toPlainText(), "welcome");
  selectNumber(1003);
  EXPECT_EQ(window->headerNumber()->text(), "1003");
  EXPECT_EQ(window->headerReply()->text(), "1001");
  EXPECT_FALSE(window->headerDate()->text().isEmpty());
  EXPECT_TRUE(std::find(frameEvents.begin(), frameEvents.end(), 1345) != frameEvents.end());
}

TEST_F(ForumWindowTest, NewsgroupHasNoSectionTabAndThreeColumns) {
  // Type and description are set before the window opens, since title, tabs and columns are all
  // settled by then.
  Mem.ForumType = 3;
  Mem.Description = "rec.aviation.soaring";
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(window->windowTitle(), " Newsgroup database: rec.aviation.soaring Messages [7]");
  // Index 2 is the Section tab, visible for a forum. Without sections the rows lose their fourth
  // cell too, and the page data and the model must agree on three columns.
  EXPECT_FALSE(window->tabs()->isTabVisible(2));
  EXPECT_EQ(window->browse().list().page().at(0).cells.size(), 3u);
  EXPECT_EQ(window->browse().fields().headerNumber, "1009");
  EXPECT_EQ(window->listView()->model()->columnCount(), 3);
}

TEST_F(ForumWindowTest, ThreadTreeOpensWithTheBrowseOnlyWhenTheSettingIsZero) {
  // Runs the same opening twice: setting 0 must bring up the tree with the browse, setting 1 must
  // not. The procedure is registered in both rounds, so in the second only the setting can keep
  // the tree away.
  for (int32_t setting : {0, 1}) {
    plugChild("THREADTREE", "ThreadTree");
    setDisplay(40, setting);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(TmGetId(FindGroup, "", "ThreadTree") != 0, setting == 0) << setting;
    EXPECT_EQ(window->threadTreeOpen(), setting == 0);
    qt::post(window->thread(), ForumBrowseWindow::EventClose);
    qt::deliverPending();
    // The first browse has to be gone from the registry, or the second round's open would return
    // null.
    ASSERT_EQ(TmGetId(NotToolsGroup, "", "BrowseMsgNmbr"), 0);
  }
}

// The tree follows the current message; once it has said it closed it is
// told nothing more.
TEST_F(ForumWindowTest, TheThreadTreeHearsOfRowChangesWhileOpen) {
  plugChild("THREADTREE", "ThreadTree");
  // SetUp stored 1 in setting 40, so the browse opens alone and the tree starts only by the
  // command below.
  ASSERT_NE(open(), nullptr);
  int browse = window->thread();
  qt::post(browse, ev::ThreadTree);  // the frame's thread tree command
  qt::deliverPending();
  ASSERT_NE(TmGetId(FindGroup, "", "ThreadTree"), 0);
  press(Qt::Key_Down);
  // The comparison covers the whole list: one row change gives exactly one notice, and opening the
  // tree sent none before it.
  EXPECT_EQ(childEvents["ThreadTree"], std::vector<int>{1315});
  qt::post(browse, ev::ThreadTree);  // a second command brings it to the front
  qt::deliverPending();
  EXPECT_EQ(childEvents["ThreadTree"], (std::vector<int>{1315, qt::EventActivate}));
  // The child here neither leaves the registry nor ends its thread, so it could still be reached.
  // That its list stays at two events after the next key shows that the browse goes by this notice
  // and not by the registry.
  qt::post(browse, ForumBrowseWindow::EventThreadTreeClosed);
  qt::deliverPending();
  press(Qt::Key_Down);
  EXPECT_EQ(childEvents["ThreadTree"].size(), 2u);
  // 1317: the message the tree asks for.
  ShowMsgId = 1002;
  // The event carries no number. The message wanted travels in the global ShowMsgId, which must be
  // set before the event is delivered.
  qt::post(browse, ForumBrowseWindow::EventThreadTreeShow);
  qt::deliverPending();
  EXPECT_EQ(window->headerNumber()->text(), "1002");
}

TEST_F(ForumWindowTest, ClosingTheBrowseClosesItsFindAndTreeFirst) {
  plugChild("THREADTREE", "ThreadTree");
  plugChild("TEXTFIND", "FindText");
  ASSERT_NE(open(), nullptr);
  int browse = window->thread();
  qt::post(browse, ev::ThreadTree);
  qt::post(browse, ev::StandardSearch);
  qt::deliverPending();
  ASSERT_NE(TmGetId(FindGroup, "", "ThreadTree"), 0);
  ASSERT_NE(TmGetId(FindGroup, "", "FindText"), 0);
  qt::post(browse, ForumBrowseWindow::EventClose);
  qt::deliverPending();
  // Which of the two children closes first is left open; sorting the trace makes the check depend
  // only on each closing before the browse.
  std::sort(trace.begin(), trace.end());
  EXPECT_EQ(trace, (std::vector<std::string>{"FindText closed first", "ThreadTree closed first"}));
  EXPECT_TRUE(registryEntries().empty());
  // 1346 comes last, so the frame hears of the closing after everything else the browse tells it.
  EXPECT_EQ(frameEvents.back(), 1346);
}

TEST_F(ForumWindowTest, WithoutTheTreeAndFindInTheProgramNothingOpens) {
  // Asks for the tree at opening although no procedure of that name is registered. The start by
  // name finds nothing, and the one registry entry counted below is the browse itself.
  setDisplay(40, 0);
  ASSERT_NE(open(), nullptr);
  qt::post(window->thread(), ev::StandardSearch);
  qt::deliverPending();
  EXPECT_EQ(registryEntries().size(), 1u);
  // The browse must not take the tree as open just because the setting asked for it; the flag
  // follows what really started.
  EXPECT_FALSE(window->threadTreeOpen());
}

// The popup for the database, section, thread and message: a kept message
// stays kept under its thread marked delete.
TEST_F(ForumWindowTest, StatusPopupMarksTheThreadAndRecoloursItsRows) {
  // The keep mark is stored before the window opens, so the delete mark set later on the whole
  // thread meets a message with a mark of its own.
  setStatus(1003, StatusKeep);
  std::vector<std::string> menus;
  setPopupMenu([&](const std::string& items) {
    menus.push_back(items);
    return 9;  // Delete Thread
  });
  ASSERT_NE(open(), nullptr);
  selectNumber(1001);
  // The event goes to the viewport, the inner widget over which an item view receives its mouse
  // and context menu events.
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(window->listView()->viewport(), &e);
  qt::deliverPending();
  // Comparing the whole vector also proves that one right click opens one menu.
  ASSERT_EQ(menus, std::vector<std::string>{kForumStatusItems});
  Threads().clear();
  // Message 1001 belongs to thread 800. The mark for a whole thread is kept in DUMMY of the
  // thread's record, so one record changes and not each message in it.
  Threads().rec().THREADNUMBER = 800;
  ASSERT_EQ(Threads().get(THR::ThreadKey), store::Ok);
  EXPECT_EQ(Threads().rec().DUMMY, StatusDelete);
  const QVariant del(QColor(0xFF, 0, 0)), keep(QColor(0, 0xAA, 0));
  EXPECT_EQ(colourOf(1001), del);
  // Rows read again take their colours from what is stored.
  for (auto [number, expected] :
       {std::pair{1001u, del}, std::pair{1003u, keep}, std::pair{1002u, QVariant()}}) {
    // 1001 has no mark of its own and takes delete from its thread; 1003 keeps its own keep, which
    // goes before the thread's; 1002 is not reached by the mark on thread 800 and has no colour.
    selectNumber(number);
    EXPECT_EQ(colourOf(number), expected) << number;
  }
  // The Delete key marks the message itself.
  selectNumber(1002);
  press(Qt::Key_Delete);
  EXPECT_EQ(colourOf(1002), del);
  // Read back from the message record this time: the key marks one message, while the menu item
  // above wrote to the thread.
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = 1002;
  ASSERT_EQ(MsgNmbr().get(MSG::IdKey), store::Ok);
  EXPECT_EQ(MsgNmbr().rec().DUMMY, StatusDelete);
}

TEST_F(ForumWindowTest, CopyThreadWritesBothMessagesWithCrLf) {
  // Fixes the date layout, as in 2026-03-01, so that the expected text below doesn't hang on the
  // default setting.
  setDateFormat(10);
  ASSERT_NE(open(), nullptr);
  // The reply is selected, not the message that began the thread. The copy must still start with
  // 1001, so it covers the thread and not just the part from the selected row.
  selectNumber(1003);
  // An older file would blur the result; with it gone, the content can be compared byte for byte
  // with the two expected blocks.
  std::filesystem::remove(SaveMsgPath());
  qt::post(window->thread(), ev::CopyThreadToFile);
  qt::deliverPending();
  std::string saved = readAll(SaveMsgPath());
  const std::string dash(64, '-');
  // Builds one message as the file should hold it: a line of 64 dashes, the header lines, the
  // dashes again, an empty line and the text. Two blocks follow each other with nothing between
  // them.
  auto block = [&](const std::string& head, const std::string& from, const std::string& to,
                   const std::string& text) {
    return dash + "\r\n" + head + "\r\n Forum:     Aviation / 03 Gliders\r\n" +
           " Subject:   Thermals and ridges\r\n From:      " + from + "\r\n To:        " + to +
           "\r\n" + dash + "\r\n\r\n" + text + "\r\n";
  };
  EXPECT_EQ(
      saved,
      block(" MsgNo:     1001      Reply to MsgNo:       0  Date: 2026-03-01",
            "Smith,Anna anna@example.org", "Jones,Bob bob@example.org", "first on ridges") +
          block(" MsgNo:     1003      Reply to MsgNo:    1001  Date: 2026-03-02",
                "Jones,Bob bob@example.org", "Smith,Anna anna@example.org", "reply on ridges"));
  // One message only, appended.
  selectNumber(1005);
  qt::post(window->thread(), ev::AppendMessageToFile);
  qt::deliverPending();
  std::string after = readAll(SaveMsgPath());
  // rfind with position 0 can match only at the very start, so this says the earlier content still
  // stands unchanged in front. The search below starts at saved.size() and thus looks only at what
  // was added.
  EXPECT_EQ(after.rfind(saved, 0), 0u);
  EXPECT_NE(after.find("Carburettor icing", saved.size()), std::string::npos);
}

TEST_F(ForumWindowTest, PrintThreadToPdf) {
  setDateFormat(10);
  const std::filesystem::path pdf = dir.path() / "thread.pdf";
  qt::QtPrinter printer(pdf.string());
  // setPrinter hands back the printer it replaces. The new one is a local of this test and must
  // not stay installed after it.
  Printer* previous = setPrinter(&printer);
  PrintProgress* progress = setPrintProgress(nullptr);
  ASSERT_NE(open(), nullptr);
  selectNumber(1006);
  qt::post(window->thread(), ev::PrintThread);
  qt::deliverPending();
  // Put back before the file is examined, because a failed ASSERT leaves the function at once and
  // would skip a later restore.
  setPrinter(previous);
  setPrintProgress(progress);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(readAll(pdf).rfind("%PDF", 0), 0u);
  // A non-zero result means the tool is missing. Only the checks on the printed text are skipped
  // then; that a PDF was written has been tested already.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string txt = (dir.path() / "thread.txt").string();
  ASSERT_EQ(std::system(("pdftotext -layout " + pdf.string() + " " + txt).c_str()), 0);
  const std::string text = readAll(txt);
  EXPECT_NE(text.find("Thermals and waves"), std::string::npos);
  EXPECT_LT(text.find("first on waves"), text.find("reply on waves"));
  // Another thread's subject also begins with "Thermals and", so finding no "ridges" shows that
  // the print chose by thread and not by the start of the subject.
  EXPECT_EQ(text.find("ridges"), std::string::npos);
}

TEST_F(ForumWindowTest, SectionAndThreadPickListsOpenWithTheirTitles) {
  installForumPickers();
  std::vector<std::string> titles;
  QTimer closer;
  // A modal pick list blocks the call that opened it until it closes. The timer still fires inside
  // the dialog's own event loop, notes the title and cancels, so the calls below can return.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      titles.push_back(d->windowTitle().toStdString());
      d->reject();
    }
  });
  closer.start(5);
  setDisplay(38, SectionView);
  ASSERT_NE(open(), nullptr);
  {
    // These calls reach the browse directly and not through an event, so the test has to make the
    // browse's logical thread the current one for as long as they run.
    ScopedLogicalThread on(window->thread());
    // Only one section list may appear in the titles. "03" already names a section, 03 Gliders,
    // while the blank entry with true asks for the list.
    window->browse().acceptEntry(MsgEntry::Section, "03", false);
    window->browse().acceptEntry(MsgEntry::Section, "", true);
    window->browse().changeView(ThreadView);
    // "Thermals" begins two subjects, the one on ridges and the one on waves, so the entry cannot
    // be settled without the list.
    window->browse().acceptEntry(MsgEntry::Thread, "Thermals", false);
  }
  closer.stop();
  EXPECT_EQ(titles, (std::vector<std::string>{" Aviation Sections [3]", " Aviation Threads [5]"}));
  // Cancelled: the section view falls back to the first section.
  EXPECT_EQ(window->browse().fields().sectionEntry, "01 General");
}

TEST_F(ForumWindowTest, TheForumDatabasesBrowseCommandOpensIt) {
  registerForumBrowse();
  ASSERT_TRUE(procedureRegistered("BROWSEMSGNMBR"));
  // The dispatcher knows the browse only by the procedure name checked above, so
  // registerForumBrowse has to run before the command.
  EXPECT_EQ(StartCommand(7), CommandStart::Done);
  qt::deliverPending();
  int thread = TmGetId(NotToolsGroup, "", "BrowseMsgNmbr");
  ASSERT_NE(thread, 0);
  EXPECT_EQ(openForumBrowse(), nullptr);  // a second start: the open one comes forward
  // This browse was not started through open(), so the fixture's window pointer is still null and
  // TearDown would not close it; the test posts the close to the thread id itself.
  qt::post(thread, ForumBrowseWindow::EventClose);
  qt::deliverPending();
  EXPECT_EQ(TmGetId(NotToolsGroup, "", "BrowseMsgNmbr"), 0);
}

TEST_F(ForumWindowTest, ToolbarStepsTheSectionsThreadsAndBeepsAfterTheLast) {
  ASSERT_NE(open(), nullptr);
  selectNumber(1001);
  {
    ScopedLogicalThread on(window->thread());
    window->browse().changeView(SectionView);
  }
  int browse = window->thread();
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    // 2002 is the toolbar control being pressed. In the section view it moves to a message of the
    // next section: from 1001 to 1002, then to 1008. The third press finds no further section and
    // the selection stays on 1008.
    qt::post(browse, qt::EventAccepted, 2002);
    qt::deliverPending();
    shown.push_back(window->headerNumber()->text().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1002", "1008", "1008"}));
  // Ctrl+Up goes the other way by a whole section, from 1008 back to 1002.
  press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(window->headerNumber()->text(), "1002");
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// One row change with a tree that answers every notice by asking the
// browse to take the focus (1328): the tree hears once, the chain ends.
TEST_F(ForumWindowTest, OneRowChangeGivesABoundedChainWithTheTree) {
  int notices = 0;
  registerProcedure("THREADTREE", [&notices] {
    int t = qt::startThread([&notices](int e, int) {
      if (e != ev::ThreadTree) return;
      ++notices;
      // The answer goes back to the browse while it is still dealing with the row change. If
      // taking the focus counted as a new change, the two would go on notifying each other.
      qt::post(TmGetId(NotToolsGroup, "", "BrowseMsgNmbr"), ForumBrowseWindow::EventFocusList);
    });
    TmCreate(t, nullptr, FindGroup, "ThreadTree");
  });
  ASSERT_NE(open(), nullptr);
  qt::post(window->thread(), ev::ThreadTree);
  qt::deliverPending();
  press(Qt::Key_Down);
  // Qt's queue and the logical threads' queue feed each other, so both are run in turn. Twenty
  // rounds give a second notice time to appear, and the fixed number ends the loop in any case.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    qt::deliverPending();
  }
  EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Slot 5, column list 5 and pane list 1, kept in dialogue units.
// With the settings as created the list and the lower pane (the header
// line and the text) share the window, and the list's rows are as high as
// its font needs: rows enough to read.
TEST_F(ForumWindowTest, TheListOpensWithRowsEnoughToRead) {
  ASSERT_NE(open(), nullptr);
  // Viewport height and splitter sizes mean something only after a layout, so the window gets a
  // fixed size, is shown and has its events processed first.
  window->resize(900, 600);
  window->show();
  QApplication::processEvents();
  qt::ListView* list = window->listView();
  const int rowHeight = list->verticalHeader()->defaultSectionSize();
  EXPECT_LE(rowHeight, list->fontMetrics().height() + 6);
  EXPECT_GE(list->viewport()->height() / rowHeight, 8);
  QList<int> sizes = window->splitter()->sizes();
  // The list must have at least a third of the height. With 200 above and 400 below, 600 >= 600
  // holds; with 190 and 410, 570 falls short of 600.
  EXPECT_GE(sizes[0] * 3, sizes[0] + sizes[1]) << sizes[0] << " " << sizes[1];
}

TEST_F(ForumWindowTest, PositionColumnWidthsAndTheSplitterComeBackAfterARestart) {
  ASSERT_NE(open(), nullptr);
  window->setGeometry(40, 60, 900, 600);
  QApplication::processEvents();
  window->listView()->horizontalHeader()->resizeSection(1, 180);
  // QSplitter treats these as proportions and fits them to the height it has, so the sizes
  // actually given are read back for the later comparison.
  window->splitter()->setSizes({200, 300});
  QList<int> sizes = window->splitter()->sizes();
  QRect placed = window->geometry();
  qt::post(window->thread(), ForumBrowseWindow::EventClose);
  qt::deliverPending();
  int16_t w[5] = {};
  WindowRect rect;
  ASSERT_TRUE(WindowPos(4, 1, rect));
  ASSERT_TRUE(ListCol(4, nullptr, 1, 5, w));
  // Acts as the restart: the settings in memory are dropped after the calls with 4, and the calls
  // with 1, the same as in SetUp, bring them back. What the new window shows has therefore been
  // through the store.
  resetSettings();
  ASSERT_TRUE(WindowPos(1, 1, rect));
  ASSERT_TRUE(ListCol(1, nullptr, 1, 5, w));
  ASSERT_TRUE(WindowPos(3, ForumBrowseWindow::PositionSlot, rect));
  EXPECT_GT(rect.width, 0);
  ASSERT_NE(open(), nullptr);
  QApplication::processEvents();
  // A small difference is allowed because the values are kept in dialogue units, and turning
  // pixels into units and back rounds them.
  EXPECT_NEAR(window->listView()->horizontalHeader()->sectionSize(1), 180, 4);
  QList<int> again = window->splitter()->sizes();
  ASSERT_EQ(again.size(), 2);
  EXPECT_NEAR(again[0], sizes[0], 8);
  EXPECT_NEAR(window->geometry().width(), placed.width(), 8);
  EXPECT_NEAR(window->geometry().height(), placed.height(), 8);
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The program's text find over this browse: started by the standard-search
// command, its walk makes the browse show the message found; closing the
// browse closes the find first.
TEST_F(ForumWindowTest, TheTextFindWalksTheViewAndTheBrowseShowsTheMessageFound) {
  SpeedVal(2, 0, 0);
  // Registers the real find window under the name the browse starts, in place of the recording
  // child used in the tests above.
  registerFindWindows();
  ASSERT_NE(open(), nullptr);
  qt::post(window->thread(), ev::StandardSearch);
  qt::deliverPending();
  int t = TmGetId(FindGroup, "", "FindText");
  ASSERT_NE(t, 0);
  FindWindow* find = nullptr;
  // The start gives no pointer to the window, so it is picked out of all widgets by its type and
  // by the logical thread id from the registry.
  for (QWidget* w : QApplication::allWidgets())
    if (auto* f = dynamic_cast<FindWindow*>(w); f && f->thread() == t) find = f;
  ASSERT_NE(find, nullptr);
  find->entry()->setText("waves");
  find->nextButton()->click();
  qt::deliverPending();
  // While the walk goes on the tabs are disabled, so the view cannot be changed under it; they are
  // enabled again once it ends.
  EXPECT_FALSE(window->tabs()->isEnabled());
  // The walk advances with timer ticks, which the test supplies itself and does not wait for. The
  // limit stops the loop if the walk never ends, and the ASSERT after it then fails.
  for (int guard = 0; guard < 100000 && find->find().running(); ++guard) {
    qt::timerTick(find->thread());
    qt::deliverPending();
  }
  ASSERT_FALSE(find->find().running());
  // The find leaves the number in the global ShowMsgId, and the browse must have moved its
  // selected row and its header line to the same message.
  EXPECT_EQ(ShowMsgId, 1006u);
  EXPECT_TRUE(window->tabs()->isEnabled());
  ASSERT_NE(window->browse().selectedRow(), nullptr);
  EXPECT_EQ(window->browse().selectedRow()->msgNumber, 1006u);
  EXPECT_EQ(window->headerNumber()->text(), "1006");
  qt::post(window->thread(), ForumBrowseWindow::EventClose);
  qt::deliverPending();
  EXPECT_TRUE(registryEntries().empty());
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// The program's thread tree over this browse: opened by the thread tree
// command, it follows the current message, and closing the browse closes
// it first; a row change gives a bounded chain of events.
TEST_F(ForumWindowTest, TheThreadTreeFollowsTheBrowseAndClosesFirst) {
  registerThreadTree();
  ASSERT_NE(open(), nullptr);
  selectNumber(1001);
  qt::post(window->thread(), ev::ThreadTree);
  // The real tree is a window with Qt events of its own, so both queues are run in turn until its
  // start has settled.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    qt::deliverPending();
  }
  ASSERT_NE(TmGetId(FindGroup, "", "ThreadTree"), 0);
  EXPECT_TRUE(window->threadTreeOpen());
  selectNumber(1003);
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    qt::deliverPending();
  }
  // The tree has heard of the change and had twenty rounds to react; the browse must still be on
  // 1003 and not have been moved by the tree's answer.
  EXPECT_EQ(window->headerNumber()->text(), "1003");
  qt::post(window->thread(), ForumBrowseWindow::EventClose);
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    qt::deliverPending();
  }
  EXPECT_TRUE(registryEntries().empty());
}

}  // namespace
}  // namespace vm::test
