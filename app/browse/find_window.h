#pragma once
// MAILFIND and TEXTFIND: the " Standard Search " window of a browse. The
// entry, "Next" and "Options"; below them, shown by "Options", a sheet of
// four tabs (Search, Start at, Match, Date range); a progress bar under the
// entry while a walk can measure itself. The window shows what its
// StandardFind says and forwards what the user does, each control as an
// accepted event of its own thread, so the walk runs on the window's record
// buffers.
//
// Events of its thread:
//   1      a control was accepted (the control's number below)
//   523    the timer: one slice of the walk
//   546    to the front (any starter)
//   1303   the end of the view: the completion time and the end box
//   513    close (Esc, the title bar): the browse is told with 1303
//
// Geometry in dialogue units: 167 by 40, 98 with the options shown; the
// position is kept in window slot 14, which both finds share.
#include <memory>

#include "app/browse/find_logic.h"
#include "platform/qt/child_window.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vm {

class FindWindow : public qt::ChildWindow {
 public:
  static constexpr int PositionSlot = 14;
  static constexpr int Width = 167, Height = 40, OptionsHeight = 98;
  // The accepted controls.
  enum Control : int {
    NextControl = 10,
    OptionsControl,
    StartAtControl,
    DateFromControl,
    DateToControl,
    TabControl
  };

  // A find over the source's browse; opened by open().
  explicit FindWindow(std::unique_ptr<FindSource> source);
  ~FindWindow() override;

  // Opens the files and the window, at slot 14's position.
  void openFind();

  StandardFind& find() { return *find_; }
  QLineEdit* entry() const { return entry_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* optionsButton() const { return options_; }
  QWidget* panel() const { return panel_; }
  QTabWidget* sheet() const { return sheet_; }
  QRadioButton* searchAll() const { return searchAll_; }
  QRadioButton* subjectOnly() const { return subjectOnly_; }
  QRadioButton* newest() const { return newest_; }
  QRadioButton* oldest() const { return oldest_; }
  QCheckBox* caseBox() const { return case_; }
  QCheckBox* wordBox() const { return word_; }
  QLineEdit* dateFrom() const { return from_; }
  QLineEdit* dateTo() const { return to_; }
  QProgressBar* progress() const { return progress_; }

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void accepted(int control);
  void takeFields();
  void refresh();
  void showDates();
  void resizeTo(int height);
  void keepInside();
  void storePosition();
  QWidget* frameWidget();

  std::unique_ptr<StandardFind> find_;
  QLineEdit* entry_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* options_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* panel_ = nullptr;
  QTabWidget* sheet_ = nullptr;
  QRadioButton* searchAll_ = nullptr;
  QRadioButton* subjectOnly_ = nullptr;
  QRadioButton* newest_ = nullptr;
  QRadioButton* oldest_ = nullptr;
  QCheckBox* case_ = nullptr;
  QCheckBox* word_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  std::string datePicture_;
  int currentTab_ = 0;
  bool closed_ = false;
};

// Opens the find of the mail browse (or of the forum and newsgroup browse),
// or brings the open one to the front with 546.
FindWindow* openMailFind();
FindWindow* openTextFind();
// The procedures the browses start on 1364.
void MAILFIND();
void TEXTFIND();
// Plugs "MAILFIND" and "TEXTFIND" into the procedure starter.
void registerFindWindows();

}  // namespace vm
