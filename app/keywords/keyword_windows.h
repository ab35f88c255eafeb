#pragma once
// The windows of key words, topics and the word index's lists, each on a
// logical thread of its own: the key word and topic lists (BROWSECODES,
// BROWSETOPICS), the topic tree beside the message browse (CLASSIFY), the
// word list with its deletion marks (starter code 217) and the stop list
// (starter code 211). Their logic is in code_lists.h, word_marks.h and
// keyword_codes.h; these show it.
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/keywords/code_lists.h"
#include "lib/wordindex/word_marks.h"
#include "platform/qt/child_window.h"
#include "platform/qt/list_engine.h"
#include "platform/qt/list_view.h"

class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace vm::keywords {

class CodeListWindow : public qt::ChildWindow {
 public:
  explicit CodeListWindow(uint8_t type);
  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;
  QPushButton* update = nullptr;  // topics only
  QPushButton* remove = nullptr;
  uint32_t counter() const { return counter_; }
  void fill();
  void runForm(int request);

 protected:
  bool onEvent(int event, int control) override;

 private:
  void showTitle();
  uint8_t type_;
  uint32_t counter_ = 0;
};

class TopicTreeWindow : public qt::ChildWindow {
 public:
  TopicTreeWindow();
  QTreeWidget* list = nullptr;
  TopicTree& tree() { return tree_; }
  void followBrowse();
  void show();
  void toggle(int row);

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  TopicTree tree_;
};

class WordListWindow : public qt::ChildWindow {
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
  bool typeAhead(int keyCode);
  // The page's row (0-based) is a marked word.
  bool rowMarked(int row) const;

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void keepLayout();
  DeletionMarks marks_;
  ListEngine engine_;
  int sort_ = 1;
  std::string locator_;
  bool placed_ = false, kept_ = false, filesOpen_ = false;
};

class StopListWindow : public qt::ChildWindow {
 public:
  StopListWindow();
  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;
  QPushButton* change = nullptr;
  QPushButton* remove = nullptr;
  uint32_t counter() const { return counter_; }
  void fill();
  // The insert form's accept: true when the word was added.
  bool insertWord(const std::string& word);
  void removeCurrent();

 protected:
  bool closeRequested() override;

 private:
  void showTitle();
  uint32_t counter_ = 0;
};

// Plugs the windows into the procedure registry and the procedure starter.
void registerKeyWordWindows();

}  // namespace vm::keywords
