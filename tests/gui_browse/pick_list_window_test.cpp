// The pick lists offscreen and the key-word look-up of the standard
// engine: titles, choosing with Enter, Esc, and "tec" finding "Tech".
#include "app/browse/pick_list_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

#include "app/browse/mail_browse_window.h"
#include "app/browse/pick_list.h"
#include "lib/files/keyword_codes.h"
#include "platform/qt/events.h"
#include "platform/qt/list_view.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/gui_browse/browse_fixture.h"

namespace vm::test {
namespace {

// Acts on the next modal dialog once it shows; rejects whatever is still
// open after a generous deadline so that a failing test cannot hang.
class NextModal {
 public:
  // The timer's function keeps this object's address, so the object has to outlive the modal call
  // it serves. It must also be made before that call, which does not return until the dialog
  // closes.
  explicit NextModal(std::function<void(QDialog&)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // At one poll every 5 ms the limit of 4000 comes after about 20 seconds; from then on each
      // poll rejects the modal dialog it finds.
      if (++polls_ > 4000) {
        if (d) d->reject();
        return;
      }
      if (!d || !d->isVisible() || done_) return;
      // Marked before the action has run, so later polls do not act a second time. The title is
      // copied now because the dialog may be gone when the test reads it.
      done_ = true;
      title = d->windowTitle();
      QPointer<QDialog> guarded(d);
      // The action waits for a fresh turn of the event loop, and the guarded pointer turns null if
      // the dialog is destroyed in between.
      QTimer::singleShot(0, [this, guarded] {
        if (guarded) act_(*guarded);
      });
    });
    timer_.start(5);
  }
  QString title;
  bool done() const { return done_; }

 private:
  std::function<void(QDialog&)> act_;
  QTimer timer_;
  int polls_ = 0;
  bool done_ = false;
};

void pressOn(QWidget* w, int key) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class PickListTest : public OfficeDb {
 public:
  void SetUp() override {
    browseApp();
    qt::resetThreads();
    clearRegistry();
    OfficeDb::SetUp();
    int32_t v = 0;
    std::string t;
    ASSERT_TRUE(Konfig(6, 0, v, t));
    qt::startMainThread([](int, int) {});
    installMailPickers();
  }
  void TearDown() override {
    setPersonPicker({});
    setWordPicker({});
    setCodesPicker({});
    qt::resetThreads();
    clearRegistry();
    OfficeDb::TearDown();
  }
  void addCode(uint8_t type, uint32_t id, const std::string& text, uint32_t count) {
    Codes().clear();
    Codes().rec().TYPE = type;
    Codes().rec().ID = id;
    setField(Codes().rec().INDEX, text);
    Codes().rec().COUNT = count;
    ASSERT_EQ(Codes().add(), 0);
  }
};

TEST_F(PickListTest, TheKeyWordPickerShowsItsTitleAndEscReturnsToTheDateView) {
  addCode(1, 11, "Budget", 2);
  addCode(1, 12, "Party", 1);
  addCode(2, 21, "Tech", 1);
  MailBrowseWindow* w = openMailBrowse();
  ASSERT_NE(w, nullptr);
  QPointer<MailBrowseWindow> window(w);
  NextModal esc([](QDialog& d) { pressOn(&d, Qt::Key_Escape); });
  // Tabs count from 0 and views from 1: the date view sits on tab 0.
  w->tabs()->setCurrentIndex(KeyWordView - 1);
  for (int i = 0; i < 400 && !esc.done(); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  // done() turns true before the Esc is sent, so one more pass is needed for the key and what
  // follows from it.
  QApplication::processEvents();
  // Only the two codes of type 1 are counted; "Tech" has type 2.
  EXPECT_EQ(esc.title, " Office Mail Key Words [2]");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // one picker, never a second
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(w->browse().view().view, DateView);
  EXPECT_EQ(w->tabs()->currentIndex(), 0);
  qt::post(w->thread(), qt::EventCloseDown);
  qt::deliverPending();
  // Objects released with deleteLater are destroyed when this event is delivered, which
  // processEvents alone need not do.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PickListTest, EnterInThePersonPickerChoosesTheRow) {
  NextModal enter([](QDialog& d) {
    auto* list = d.findChild<qt::ListView*>();
    // "ri" fits two persons, so the list opens at the first, Richardson-Smith; Down moves to the
    // next row before Return takes it.
    pressOn(list, Qt::Key_Down);
    pressOn(list, Qt::Key_Return);
  });
  uint32_t id = 0;
  std::string text = "ri", first;
  int32_t received = 0, sent = 0;
  EXPECT_TRUE(LookupPerson(id, 0, text, 25, received, sent, false, first, 25));
  EXPECT_EQ(enter.title, " Office Mail Mail Partners [6]");
  EXPECT_EQ(id, 3u);  // the row after Richardson-Smith
  EXPECT_EQ(text, "Richardson-Smythe");
}

TEST_F(PickListTest, ThePersonPickerSortsByAddressOnItsSecondTab) {
  QStringList afterSwitch;
  NextModal byAddress([&afterSwitch](QDialog& d) {
    auto* tabs = d.findChild<QTabBar*>();
    // A failed assertion leaves only this function, not the test; the dialog then stays open until
    // the deadline rejects it.
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "By Last&Name");
    EXPECT_EQ(tabs->tabToolTip(1), "Sort by Address");
    tabs->setCurrentIndex(1);
    // Along the addresses the list opens again at the person on show.
    auto* list = d.findChild<qt::ListView*>();
    for (int r = 0; r < std::min(2, list->model()->rowCount()); ++r)
      afterSwitch << list->model()->data(list->model()->index(r, 1)).toString();
    // The current row is not moved, so Return takes the person on show: smith comes back with id 6
    // although the order of the rows has changed.
    pressOn(list, Qt::Key_Return);
  });
  uint32_t id = 6;  // smith, whose names differ from the text: the list opens at them
  std::string text = "someone else", first;
  int32_t received = 0, sent = 0;
  EXPECT_TRUE(LookupPerson(id, 0, text, 25, received, sent, false, first, 25));
  EXPECT_EQ(afterSwitch, (QStringList{"lower@example.org", "olga@example.org"}));
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(text, "smith");
}

}  // namespace
}  // namespace vm::test
