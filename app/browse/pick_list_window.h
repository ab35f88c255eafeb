#pragma once
// The pick lists of the browse's look-ups: a modal list over a record file
// along a key, opened at the record in the file's buffer. Enter or a double
// click chooses the highlighted row (the record is read again by its
// position), Esc closes without a choice, letters, digits and the space bar
// feed the type-ahead, which moves the list to the first record at or after
// the typed text.
//
//   GP_ANS       persons along the name key, " <db> Mail Partners [n]"
//   GP_WORDLIST  indexed words, " <db> Indexed Words [n]"
//   key words    the key words or topics of the database,
//                " <db> Key Words [n]" / " <db> Topics [n]"
//
// installMailPickers() plugs them into the look-ups of pick_list.h.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/list_engine.h"

class QTabBar;

namespace vm {

namespace qt {
class ListView;
}

class PickListDialog : public QDialog {
 public:
  struct Layout {
    std::string title;
    std::vector<std::string> headers;
    store::RecordFile* file = nullptr;
    int key = 0;
    ListRange range;
    // Formats the record in the buffer into the row's cells.
    std::function<std::vector<std::string>()> format;
    // Positions the file's buffer for a typed text (the type-ahead) along
    // the key of the tab on show.
    std::function<void(const std::string& typed, int tab)> seek;
    // Sort tabs (text, tool tip, key); none for a single order.
    struct Tab {
      std::string text, tip;
      int key = 0;
    };
    std::vector<Tab> tabs;
    int highlightColour = -1;  // the chosen tab's caption
    std::size_t typeAheadSize = 10;
    int minimumWidth = 0, minimumHeight = 0;  // dialogue units
  };

  PickListDialog(Layout l, QWidget* parent = nullptr);

  // Runs modal on the current logical thread; true when a row was chosen
  // (its record is then in the file's buffer).
  bool choose();

  qt::ListView* listView() const { return view_; }
  QTabBar* tabs() const { return tabs_; }
  ListEngine& engine() { return engine_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fill();
  void sortBy(int tab);

  Layout layout_;
  ListEngine engine_;
  qt::ListView* view_ = nullptr;
  QTabBar* tabs_ = nullptr;
  int tab_ = 0;
  int thread_ = 0;
  bool chosen_ = false;
  bool shown_ = false;
  store::Position start_ = 0;  // the row the list opened at
};

// Installs the person, word and key-word pick lists for the look-ups.
void installMailPickers();

}  // namespace vm
