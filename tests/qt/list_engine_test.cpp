// The list engine over a record file along a key: pages from the top, the
// bottom and a located record, scrolling, rejected records, ranges and the
// request states. Every answer is checked against the ids in key order.
#include "platform/qt/list_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/store/record_file.h"
#include "platform/store/transaction.h"

// ID and SEC are the key components. The tests never fill NAME.
#define VM_TESTLIST_FIELDS(U8, I16, I32, U32, STR, U8A, STRA) U32(ID) U32(SEC) STR(NAME, 10)
VM_RECORD(TestListRecord, VM_TESTLIST_FIELDS)

namespace vm {
namespace {

// Positions in the key list given to file_ below; both must keep the same order.
constexpr int IdKey = 0, SecKey = 1;

class ListEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps test runs going on at the same time out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("vellumar-list-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    file_.setName((dir_ / "LIST.TPS").string());
    ASSERT_EQ(file_.create(), 0);
    ASSERT_EQ(file_.open(), 0);
    // Ids 1..57 added in a scrambled order; section = id % 3.
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= 57; ++i) ids.push_back(i);
    // Adding out of order makes file order differ from key order, so a list that read the file in
    // stored order would fail. The fixed seed repeats the same shuffle on each run.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    store::Transaction t;
    ASSERT_EQ(t.begin({&file_}), 0);
    for (uint32_t id : ids) {
      file_.clear();
      file_.rec().ID = id;
      file_.rec().SEC = id % 3;
      ASSERT_EQ(file_.add(), 0);
    }
    ASSERT_EQ(t.commit(), 0);
    EXPECT_TRUE(engine_.init(1, false));
    // The page lengths expected below rest on these ten rows.
    engine_.setProp(PropVisibleRows, 10);
  }
  void TearDown() override {
    // Closed before its directory is removed. One test also calls TearDown and SetUp itself to
    // start over, so the two must work as a repeatable pair.
    file_.close();
    std::filesystem::remove_all(dir_);
  }

  // The window's fill loop: steps until the engine is done or asks for
  // something; formats each row as its id, rejecting what reject says.
  int fill(int key = IdKey, const ListRange& range = {}) {
    for (;;) {
      // One step does a small part of the work and leaves its outcome in PropState. On ListRecord
      // the file buffer holds a candidate row, which has to be rejected or given its cells before
      // the next step.
      engine_.step(file_, key, range);
      int state = engine_.prop(PropState);
      if (state == ListRecord) {
        uint32_t id = file_.rec().ID;
        if (reject && reject(id))
          engine_.setProp(PropReject, 1);
        else
          engine_.row().cells = {std::to_string(id)};
      } else if (state != ListStepAgain) {
        // Either ListDone or a request such as ListInsert, which the caller has to answer.
        return state;
      }
    }
  }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& r : engine_.page()) out.push_back(std::stoi(r.cells.at(0)));
    return out;
  }
  // 0 can stand for no selection because the ids start at 1.
  int selectedId() const {
    return engine_.selected() ? std::stoi(engine_.selected()->cells[0]) : 0;
  }
  // Both ends are included, and a negative step counts down. The step must not be 0, or the loop
  // would not end. For example, range(1, 19, 2) gives the ten odd ids from 1 to 19.
  static std::vector<int> range(int from, int to, int by = 1) {
    std::vector<int> v;
    for (int i = from; by > 0 ? i <= to : i >= to; i += by) v.push_back(i);
    return v;
  }

  std::filesystem::path dir_;
  // SecKey sorts by SEC and then by ID, so the 19 ids of one section lie together in rising order,
  // such as 1, 4, ..., 55 for section 1.
  store::TypedFile<TestListRecord> file_{store::declFor<TestListRecord>(
      "TestList", "TST", store::Driver::Tps,
      {{"IdKey", "+ID", store::Unique}, {"SecKey", "+SEC +ID", store::Dups}})};
  ListEngine engine_;
  // While empty, fill() keeps each record it is offered.
  std::function<bool(uint32_t)> reject;
};

TEST_F(ListEngineTest, FirstFillShowsTheTopPage) {
  EXPECT_EQ(fill(), ListDone);
  EXPECT_EQ(ids(), range(1, 10));
  EXPECT_EQ(selectedId(), 1);
  EXPECT_EQ(fill(), ListDone);  // nothing more to do
  EXPECT_EQ(ids(), range(1, 10));
}

TEST_F(ListEngineTest, LastShowsTheBottomPageInKeyOrder) {
  fill();
  engine_.post(ScrollBottom);
  fill();
  EXPECT_EQ(ids(), range(48, 57));
  EXPECT_EQ(selectedId(), 57);
  engine_.post(ScrollTop);
  fill();
  EXPECT_EQ(ids(), range(1, 10));
}

TEST_F(ListEngineTest, LocateStartsThePageAtTheKeyValue) {
  struct Case {
    uint32_t at;
    std::vector<int> page;
    int selected;
  };
  // From 53 only five records are left, so the page is filled backwards to 48 while the selection
  // stays on 53. A value past the end (99) selects the last record, and one before the start (0)
  // the first.
  for (const auto& c : {Case{30, range(30, 39), 30}, Case{53, range(48, 57), 53},
                        Case{99, range(48, 57), 57}, Case{0, range(1, 10), 1}}) {
    file_.clear();
    // The value to locate is taken from the record buffer, so it must be in place before fill()
    // takes its first step.
    file_.rec().ID = c.at;
    engine_.setProp(PropState, ListRestart);
    engine_.setProp(PropLocate, 1);
    fill();
    EXPECT_EQ(ids(), c.page) << c.at;
    EXPECT_EQ(selectedId(), c.selected) << c.at;
  }
}

TEST_F(ListEngineTest, RowAndPageMovesReadBeyondThePage) {
  fill();
  // Nine moves take the selection from row 1 to row 10 without moving the page. Only the tenth has
  // to read a new record and shift the page by one.
  for (int i = 0; i < 9; ++i) engine_.post(ScrollDown);
  fill();
  EXPECT_EQ(selectedId(), 10);
  EXPECT_EQ(ids(), range(1, 10));
  engine_.post(ScrollDown);
  fill();
  EXPECT_EQ(ids(), range(2, 11));
  EXPECT_EQ(selectedId(), 11);
  engine_.post(PageDown);
  fill();
  EXPECT_EQ(ids(), range(12, 21));
  // The first three give 22..31, 32..41 and 42..51. The fourth finds only six records left and
  // settles on the full page 48..57, where the fifth changes nothing.
  for (int i = 0; i < 5; ++i) engine_.post(PageDown);
  fill();
  EXPECT_EQ(ids(), range(48, 57));
  EXPECT_EQ(selectedId(), 57);
  engine_.post(ScrollDown);  // at the end: nothing moves
  fill();
  EXPECT_EQ(ids(), range(48, 57));
  engine_.post(PageUp);
  fill();
  EXPECT_EQ(ids(), range(38, 47));
  // After the page up the selection is still on the bottom row, id 47. Nine moves reach 38 at the
  // top, and the tenth brings in 37.
  for (int i = 0; i < 9; ++i) engine_.post(ScrollUp);
  engine_.post(ScrollUp);
  fill();
  EXPECT_EQ(ids(), range(37, 46));
  EXPECT_EQ(selectedId(), 37);
}

TEST_F(ListEngineTest, RejectedRecordsAreSkippedEverywhere) {
  reject = [](uint32_t id) { return id % 2 == 0; };
  fill();
  // Rejected records take up no row: to show ten odd ids the engine has to read on to 19. Going
  // backwards, the same holds for the last page and the page before it.
  EXPECT_EQ(ids(), range(1, 19, 2));
  engine_.post(ScrollBottom);
  fill();
  EXPECT_EQ(ids(), range(39, 57, 2));
  engine_.post(PageUp);
  fill();
  EXPECT_EQ(ids(), range(19, 37, 2));
}

TEST_F(ListEngineTest, RangeKeepsToOneValueOfTheFirstComponent) {
  ListRange r;
  r.field = file_.decl().fieldIndex("SEC");
  uint32_t sec = 1;
  // The value is the field's raw bytes as they lie in memory, so the variable must have the type
  // of SEC, a 32-bit unsigned integer.
  r.value.assign(reinterpret_cast<const char*>(&sec), sizeof sec);
  fill(SecKey, r);
  EXPECT_EQ(ids(), range(1, 28, 3));
  engine_.post(ScrollBottom);
  fill(SecKey, r);
  // Section 1 has 19 ids, one fewer than two full pages, so 28 ends the first page and starts the
  // last. The page down that follows must not run on into section 2.
  EXPECT_EQ(ids(), range(28, 55, 3));
  engine_.post(PageDown);
  fill(SecKey, r);
  EXPECT_EQ(ids(), range(28, 55, 3));
}

TEST_F(ListEngineTest, RestartRefillsFromThePagesFirstRow) {
  fill();
  engine_.post(PageDown);
  fill();
  engine_.setProp(PropVisibleRows, 4);  // a resize
  engine_.setProp(PropState, ListRestart);
  engine_.setProp(PropRefill, 3);
  fill();
  // The page was 11..20. The restart keeps 11 as its first row and shows only as many rows as are
  // now visible.
  EXPECT_EQ(ids(), range(11, 14));
  engine_.setProp(PropSelectRow, 3);
  // Row 3 counts from 1, so it is id 13 on the page 11..14. The selection has to be on 13 again
  // after the page is refilled.
  engine_.setProp(PropKeepSelected, 1);
  engine_.setProp(PropState, ListRestart);
  fill();
  EXPECT_EQ(selectedId(), 13);
}

// Rows deleted from the file while the page shows them: every move goes on
// from the nearest surviving key value in its direction.
TEST_F(ListEngineTest, MovesGoOnWhenThePagesRowsAreDeleted) {
  struct Move {
    int event;
    int selectRow;
  };  // event 0: a restart
  struct Case {
    const char* what;
    int deleted;
    Move move;
    std::vector<int> page;
    int selected;
  };
  const int restart = 0;
  // Each case starts from page 11..20. A restart reads the rows again, so the deleted id
  // disappears and the next one fills the gap. A row move shifts the rows already held: after 11
  // is deleted, row up gives 10..19 with 11 still listed, and row down likewise still lists 20.
  const Case cases[] = {
      {"top, restart", 11, {restart, 1}, range(12, 21), 12},
      {"top, page up", 11, {PageUp, 1}, range(1, 10), 1},
      {"top, row up", 11, {ScrollUp, 1}, range(10, 19), 10},
      {"bottom, restart", 20, {restart, 1}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 21}, 11},
      {"bottom, page down", 20, {PageDown, 10}, range(21, 30), 30},
      {"bottom, row down", 20, {ScrollDown, 10}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, 21},
      {"middle, restart", 15, {restart, 1}, {11, 12, 13, 14, 16, 17, 18, 19, 20, 21}, 11},
      {"middle, page up", 15, {PageUp, 1}, range(1, 10), 1},
      {"middle, page down", 15, {PageDown, 10}, range(21, 30), 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // Replaced before SetUp, which initialises the engine and sets its visible rows. The old
    // engine would carry the page and selection of the previous case into the next.
    engine_ = ListEngine();
    SetUp();
    fill();
    engine_.post(PageDown);
    fill();
    ASSERT_EQ(ids(), range(11, 20));
    file_.clear();
    file_.rec().ID = static_cast<uint32_t>(c.deleted);
    // The record is read first because erase() works on the current record.
    ASSERT_EQ(file_.get(IdKey), 0);
    ASSERT_EQ(file_.erase(), 0);
    // Row up leaves the page only from row 1 and row down only from row 10, so the current row has
    // to be set before the event is posted.
    engine_.setCurrentRow(c.move.selectRow);
    if (c.move.event == restart)
      engine_.setProp(PropState, ListRestart);
    else
      engine_.post(c.move.event);
    fill();
    EXPECT_EQ(ids(), c.page);
    EXPECT_EQ(selectedId(), c.selected);
  }
}

// The same along a key with duplicates inside a range: the row's position
// breaks the tie between equal key values.
TEST_F(ListEngineTest, RestartInARangeGoesOnAfterADeletedTopRow) {
  ListRange r;
  r.field = file_.decl().fieldIndex("SEC");
  uint32_t sec = 1;
  r.value.assign(reinterpret_cast<const char*>(&sec), sizeof sec);
  fill(SecKey, r);
  engine_.post(PageDown);
  fill(SecKey, r);
  // Only nine ids follow 28 in the section, so the page down steps back to a full page that starts
  // with 28 again.
  ASSERT_EQ(ids(), range(28, 55, 3));
  file_.clear();
  file_.rec().ID = 28;
  ASSERT_EQ(file_.get(IdKey), 0);
  ASSERT_EQ(file_.erase(), 0);
  engine_.setProp(PropState, ListRestart);
  fill(SecKey, r);
  // After 28 is gone, nine rows from 31 on remain, so 25 is fetched from before them to fill the
  // page. The selection goes to 31, the next survivor, and not to the row added above it.
  EXPECT_EQ(ids(), (std::vector<int>{25, 31, 34, 37, 40, 43, 46, 49, 52, 55}));
  EXPECT_EQ(selectedId(), 31);
  // The page up starts from 25. Only the eight ids 1..22 lie before it, so 25 and 31 stay to
  // complete the ten rows.
  engine_.setCurrentRow(1);
  engine_.post(PageUp);
  fill(SecKey, r);
  // Fewer rows than a page before it: the page keeps the rows after them.
  EXPECT_EQ(ids(), (std::vector<int>{1, 4, 7, 10, 13, 16, 19, 22, 25, 31}));
}

// A locate inside a range of SEC 1 (ids 1, 4, ..., 55): below the range
// shows its first page, above it its last page.
TEST_F(ListEngineTest, LocateAgainstARange) {
  ListRange r;
  r.field = file_.decl().fieldIndex("SEC");
  uint32_t sec = 1;
  r.value.assign(reinterpret_cast<const char*>(&sec), sizeof sec);
  struct Case {
    const char* what;
    uint32_t sec, id;
    std::vector<int> page;
    int selected;
  };
  // SEC is compared before ID, so id 50 in section 0 still lies below the range. Inside it, 30
  // goes to the next id, 31. Only nine rows follow from there, so the page begins at 28 with the
  // selection on its second row.
  const Case cases[] = {
      {"below", 0, 50, range(1, 28, 3), 1},
      {"below, first id", 0, 0, range(1, 28, 3), 1},
      {"inside", 1, 30, range(28, 55, 3), 31},
      {"inside, on a record", 1, 10, range(10, 37, 3), 10},
      {"inside, past the last", 1, 56, range(28, 55, 3), 55},
      {"above", 2, 0, range(28, 55, 3), 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file_.clear();
    file_.rec().SEC = c.sec;
    file_.rec().ID = c.id;
    engine_.setProp(PropState, ListRestart);
    engine_.setProp(PropLocate, 1);
    fill(SecKey, r);
    EXPECT_EQ(ids(), c.page);
    EXPECT_EQ(selectedId(), c.selected);
  }
}

TEST_F(ListEngineTest, RequestsAnswerTheirStates) {
  fill();
  struct Case {
    int event;
    int state;
  };
  for (auto c : {Case{ListRequestInsert, ListInsert}, Case{ListRequestChange, ListChange},
                 Case{ListRequestDelete, ListDelete}, Case{ListFocus, ListActive}}) {
    engine_.post(c.event);
    // A request ends the fill loop with its own state instead of ListDone. Going straight on to
    // the next case shows that an answered request doesn't block the one after it.
    EXPECT_EQ(fill(), c.state);
  }
  engine_.post(ListChoose);  // not in selection mode: nothing chosen
  EXPECT_EQ(fill(), ListDone);
  engine_.setProp(PropSelectionMode, 1);
  engine_.post(ListChoose);
  // Choosing only reports the state; the selected row stays where it was.
  EXPECT_EQ(fill(), ListChosen);
  EXPECT_EQ(selectedId(), 1);
}

TEST_F(ListEngineTest, AnEmptyFileGivesAnEmptyPage) {
  ASSERT_EQ(file_.empty(), 0);
  fill();
  EXPECT_TRUE(ids().empty());
  EXPECT_EQ(engine_.selected(), nullptr);
  // All three moves are queued before one fill, which must still come to ListDone with no row to
  // start from.
  engine_.post(ScrollBottom);
  engine_.post(PageDown);
  engine_.post(ScrollUp);
  EXPECT_EQ(fill(), ListDone);
  EXPECT_TRUE(ids().empty());
}

}  // namespace
}  // namespace vm

#include "platform/qt/list_model.h"
#include "tests/qt/qt_app.h"

namespace vm {
namespace {

TEST_F(ListEngineTest, ModelShowsThePageInUtf8AndFollowsTheSelection) {
  test::qtApp();
  qt::ListModel model(engine_, {"Id"});
  // Neither a row nor Qt's usual -1 for no row, so a signal that never came would show up in the
  // check.
  int selectedRow = -2;
  QObject::connect(&model, &qt::ListModel::selectedRowChanged, [&](int r) { selectedRow = r; });
  fill();
  EXPECT_EQ(model.rowCount(), 10);
  EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), "3");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Id");
  EXPECT_EQ(selectedRow, 0);
  engine_.post(ScrollBottom);
  fill();
  // Model rows count from 0 within the page, not within the file: id 57 is row 9 of the bottom
  // page.
  EXPECT_EQ(selectedRow, 9);
  EXPECT_EQ(model.data(model.index(9, 0), Qt::DisplayRole).toString(), "57");
}

}  // namespace
}  // namespace vm

#include <QKeyEvent>

#include "platform/qt/list_view.h"

namespace vm {
namespace {

TEST_F(ListEngineTest, ViewKeysPageThroughTheFile) {
  test::qtApp();
  qt::ListView view(engine_, {"Id"});
  // The view needs this loop to answer a key. sendEvent returns only after the key is handled, so
  // the new page must already be there when the next line checks it.
  view.setFillLoop([this] { fill(); });
  fill();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QApplication::sendEvent(&view, &end);
  EXPECT_EQ(ids(), range(48, 57));
  EXPECT_EQ(view.currentIndex().row(), 9);
  QKeyEvent pageUp(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
  QApplication::sendEvent(&view, &pageUp);
  EXPECT_EQ(ids(), range(38, 47));
  EXPECT_EQ(view.listModel().rowCount(), 10);
}

}  // namespace
}  // namespace vm
