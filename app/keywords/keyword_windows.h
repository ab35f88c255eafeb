#pragma once
// The windows of key words, topics and the word index's lists, each on a
// logical thread of its own: the key word and topic lists (BROWSECODES,
// BROWSETOPICS), the topic tree beside the message browse (CLASSIFY), the
// word list with its deletion marks (starter code 217) and the stop list
// (starter code 211). Their logic is in code_lists.h, word_marks.h and
// keyword_codes.h; these show it.
#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/keywords/code_lists.h"
#include "lib/files/ui/window_place.h"
#include "lib/wordindex/word_marks.h"
#include "platform/qt/child_window.h"
#include "platform/qt/list_engine.h"
#include "platform/qt/list_view.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace vm::keywords {

// A list window with a type-ahead locator whose place (and column widths)
// are taken when it opens and kept once when it closes, unless minimised.
class ListWindow : public qt::ChildWindow {
 public:
  // The locator: a key code as IncrementStep takes it; true when taken.
  virtual bool typeAhead(int keyCode) = 0;

 protected:
  ListWindow(std::string registryName, std::string group, PlaceTable table, int slot);
  // The list whose typed keys go to the locator.
  void locateOn(QWidget* list);
  void keepLayout();
  virtual void keepColumns() {}
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  std::string locator_;

 private:
  QWidget* located_ = nullptr;
  PlaceTable table_;
  int slot_;
  bool placed_ = false, kept_ = false;
};

struct RowListTraits;

// A list of records, one row each, with its Insert, change and Delete
// buttons and its count in the title; what differs per list is its traits.
class RowListWindow : public ListWindow {
 public:
  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;
  QPushButton* remove = nullptr;
  uint32_t counter() const { return counter_; }
  void fill();
  bool typeAhead(int keyCode) override;

 protected:
  explicit RowListWindow(const RowListTraits& traits);
  struct Row {
    QStringList columns;
    uint64_t position = 0;
  };
  virtual std::vector<Row> rows() = 0;
  virtual std::string title() const = 0;
  // A button's form request (1 insert, 2 change, 3 delete).
  virtual void formRequest(int request) = 0;
  void keepColumns() override;
  void showTitle();
  // A form's request done: the count, the title and the rows follow it.
  void changed(int request);
  uint64_t currentPosition() const;
  QPushButton* edit_ = nullptr;  // the change button, where the list has one
  uint32_t counter_ = 0;

 private:
  const RowListTraits& traits_;
};

class CodeListWindow : public RowListWindow {
 public:
  explicit CodeListWindow(uint8_t type);
  QPushButton* update = nullptr;  // topics only
  void runForm(int request);
  // ListCol list of the column widths: 9 key words (type 1), 18 topics.
  int columnList() const { return type_ == 1 ? 9 : 18; }

 protected:
  bool onEvent(int event, int control) override;

 private:
  std::vector<Row> rows() override;
  std::string title() const override;
  void formRequest(int request) override { runForm(request); }
  uint8_t type_;
};

class TopicTreeWindow : public qt::ChildWindow {
 public:
  TopicTreeWindow();
  QTreeWidget* list = nullptr;
  TopicTree& tree() { return tree_; }
  void followBrowse();
  void show();
  void toggle(int row);
  // A right click hides the row's topic; a right double click brings every
  // topic back.
  void hideRow(int row);
  void reload();
  // Up, Down, Page Up/Down and Ctrl+Page Up/Down move the message browse:
  // the main window's toolbar button (2009 to 2004) is accepted; 0 for any
  // other key.
  static int browseButton(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void browseToFront();
  TopicTree tree_;
  bool placed_ = false;
};

class WordListWindow : public ListWindow {
 public:
  static constexpr int kPositionSlot = 14;  // WindowPos2
  static constexpr int kColumnList = 20;
  WordListWindow();
  ~WordListWindow() override;
  qt::ListView* list = nullptr;
  QRadioButton* byCount = nullptr;
  QRadioButton* byWord = nullptr;
  QPushButton* remove = nullptr;
  DeletionMarks& marks() { return marks_; }
  ListEngine& engine() { return engine_; }
  // The fill loop over WordList along the chosen order.
  void fill();
  void toggleCurrent();
  // 1 by count, 2 by word: the list in the new order at the highlighted word.
  void sortBy(int choice);
  int sortOrder() const { return sort_; }
  // The type-ahead: a key code as IncrementStep takes it; true when taken.
  bool typeAhead(int keyCode) override;
  // The page's row (0-based) is a marked word.
  bool rowMarked(int row) const;

 protected:
  bool closeRequested() override;
  void keepColumns() override;

 private:
  DeletionMarks marks_;
  ListEngine engine_;
  int sort_ = 1;
  bool filesOpen_ = false;
};

// The form of one stop word (1 insert, 2 change, 3 delete), run on the
// list window's thread over the word the list shows at its position.
class StopWordForm : public QDialog {
 public:
  static constexpr int kPositionSlot = 13;  // WindowPos2
  StopWordForm(int request, const std::string& word, uint64_t position, QWidget* parent);
  QLineEdit* entry = nullptr;
  QPushButton* acceptButton = nullptr;
  // The accept button: true when the word was added, changed or deleted
  // (the form then closes with result 1); otherwise it stays open.
  bool complete();
  int result() const { return result_; }

 protected:
  void done(int r) override;
  void showEvent(QShowEvent* event) override;

 private:
  int request_;
  std::string snapshot_;
  uint64_t position_;
  int result_ = 2;
  bool placed_ = false;
};

class StopListWindow : public RowListWindow {
 public:
  StopListWindow();
  QPushButton* change = nullptr;
  // The insert form's accept: true when the word was added.
  bool insertWord(const std::string& word);
  void removeCurrent();
  // The form on a request (1 insert, 2 change, 3 delete) for the
  // highlighted word; true when it made the change. drive, when given,
  // works the form instead of the user (the form is not run modally).
  bool runForm(int request, const std::function<void(StopWordForm&)>& drive = {});

 protected:
  bool closeRequested() override;

 private:
  std::vector<Row> rows() override;
  std::string title() const override;
  void formRequest(int request) override { (void)runForm(request); }
};

// Plugs the windows into the procedure registry and the procedure starter.
void registerKeyWordWindows();

}  // namespace vm::keywords
