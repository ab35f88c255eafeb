#pragma once
// The list engine: fills a list page by page from a record file along a
// key. A window calls it in a fill loop after every event of its list: one
// step, then it reads the state (property 1) and acts on it.
//
// States (property 1 after a step):
//   1  a record is in the record buffer: the window tests it (reject with
//      property 18 := 1) or formats its row in row(); the next step keeps
//      the row unless it was rejected
//   3, 4, 5  insert, change, delete requested (events 1026, 1027, 1028)
//   6  a row was chosen in selection mode
//   9  the list became active
//   12 done for now: leave the loop
//   2  step again
//
// Rows are anchored by record position and by the key values they were
// read with: when the anchor record has been deleted meanwhile, a fill goes
// on from the nearest surviving key value in its direction.
//
// Transitions: a restart (property 1 := 0, or after TC_INITBROWSE) fills
// the page from the top, from the key values in the record buffer when
// property 15 is 1, or again from the page's first row otherwise; scroll
// events 3 to 8 move the selection and read the rows before or after the
// page. A fill reads one record per step (state 1) until the page holds
// property 13 rows or the key (or its range) ends, then answers 12.
//
// Plain C++: the Qt model of list_model.h shows the page.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/store/record_file.h"

namespace vm {

// States of property 1.
enum ListState : int {
  ListRestart = 0,
  ListRecord = 1,
  ListStepAgain = 2,
  ListInsert = 3,
  ListChange = 4,
  ListDelete = 5,
  ListChosen = 6,
  ListActive = 9,
  ListDone = 12
};

// Properties of TC_PROP_BRW.
enum ListProp : int {
  PropState = 1,
  PropCurrentRow = 3,
  PropDateView = 4,
  PropKeepSelected = 5,
  PropInitialised = 10,
  PropVisibleRows = 13,
  PropSelectRow = 14,
  PropLocate = 15,
  PropRefill = 16,
  PropSelectionMode = 17,
  PropReject = 18,
  PropCount = 20
};

// Events posted to the list.
enum ListEvent : int {
  ScrollUp = 3,
  ScrollDown = 4,
  PageUp = 5,
  PageDown = 6,
  ScrollTop = 7,
  ScrollBottom = 8,
  ListRequestInsert = 1026,
  ListRequestChange = 1027,
  ListRequestDelete = 1028,
  ListChoose = 1,
  ListFocus = 9
};

// One row of the page: the cells the window formatted and the record's
// file position.
struct ListRow {
  std::vector<std::string> cells;
  store::Position position = 0;
  int64_t tag = 0;  // free for the window (an id, a colour)
  // The record as read: its key values place the row along the key even
  // after the record itself was deleted.
  std::vector<uint8_t> record;
};

// A restriction to records whose first key component (and, optionally, a
// second) has one value; values are the raw bytes of the field.
struct ListRange {
  int field = -1;
  std::string value;
  uint8_t option = 0;
  int field2 = -1;
  std::string value2;
  bool active() const { return field >= 0; }
};

class VM_API ListEngine {
 public:
  ListEngine();

  // TC_INITBROWSE: binds the list to its window's thread; false when the
  // list cannot be used.
  [[nodiscard]] bool init(int thread, bool selectionMode);
  // TC_BROWSE: one step over the file along the key.
  void step(store::RecordFile& file, int key, const ListRange& range = {});

  int prop(int property) const;
  void setProp(int property, int value);
  // Posts a list event (scroll 3 to 8, 1026 to 1028, choose, focus).
  void post(int event);

  // The row the window formats in state 1.
  ListRow& row() { return row_; }
  // The page shown; the selected row is property 3 (1-based, 0 none).
  const std::vector<ListRow>& page() const { return page_; }
  const ListRow* selected() const;
  // The user selected a row of the page (1-based).
  void setCurrentRow(int row) { select(row); }
  int thread() const { return thread_; }

  // Called when a fill has changed the page or the selection.
  std::function<void()> onChange;

 private:
  enum class Read { None, Forward, Backward };
  enum class Merge { Replace, Append, Prepend, PageForward, PageBackward, Locate };
  struct Fill {
    Read read = Read::None;
    Merge merge = Merge::Replace;
    int want = 0;
    bool positioned = false;
    bool anchorInclusive = false;       // the anchor is read as the first row
    bool fromEnd = false;               // backward from the end of the key
    bool fromStart = false;             // forward from the start of the key
    bool fromBuffer = false;            // forward from the key values in the buffer
    store::Position anchor = 0;         // read after (forward) or before (backward)
    std::vector<uint8_t> anchorRecord;  // the anchor's record as the page read it
    std::vector<ListRow> got;
    bool secondPass = false;  // a locate topping up backward
  };

  void restart();
  void startScroll(int event);
  void startFill(Read read, Merge merge, int want);
  void anchorOn(const ListRow& row);
  [[nodiscard]] bool position(store::RecordFile& file, int key, const ListRange& range);
  int readNext(store::RecordFile& file, const ListRange& range);
  bool inRange(const store::RecordFile& file, const ListRange& range) const;
  void keepRow();
  bool takeEvent();
  void startSecondPass();
  void finishFill();
  void select(int row);
  int visible() const;

  int props_[PropCount + 1] = {};
  int thread_ = 0;
  std::vector<ListRow> page_;
  std::vector<ListRow> located_;  // rows of a locate's forward pass
  ListRow row_;
  Fill fill_;
  std::vector<int> events_;
};

// The runtime's calls by their names.
[[nodiscard]] VM_API bool TC_INITBROWSE(ListEngine& list, int thread, int unused = 0, int mode = 1);
VM_API void TC_BROWSE(ListEngine& list, store::RecordFile& file, int key,
                      const ListRange& range = {});
VM_API int TC_PROP_BRW(ListEngine& list, int property, int value, bool read);

// $TC:BRW:ExtVScrollDef and $TC:BRW:ActiveList.
extern VM_API int TC_BRW_ExtVScrollDef;
extern int TC_BRW_ActiveList;

}  // namespace vm
