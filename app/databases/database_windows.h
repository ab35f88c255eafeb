#pragma once
// The windows of the database list that the main window's commands open:
// the database selection (CHANGEFORUM), the mailbox list (BROWSEBOX) and
// the choice of the search and indexing engine (SETINDEX).
#include <QDialog>
#include <cstdint>
#include <string>

#include "lib/files/ui/window_place.h"
#include "platform/qt/child_window.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTreeWidget;

namespace vm {

class DatabaseSelectionWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "ChangeForum";
  static constexpr PlaceTable kPlaceTable = PlaceTable::First;
  static constexpr int kPlaceSlot = 7;
  DatabaseSelectionWindow();

  QRadioButton* byName = nullptr;
  QRadioButton* byDirectory = nullptr;
  QTreeWidget* list = nullptr;

  void fill();
  // The row's database becomes the current one; the window closes.
  void activateCurrent();
  void setStatus(uint8_t status);
  void setImport(bool allow);
  // Renames the current row's database (its name was lost).
  void renameCurrent();
  // The type-ahead locator: the key joins the typed text (up to 10
  // characters) and the list moves to the first name at or after it, or in
  // directory order to the directory number ("F7" or "7"). False for a key
  // that is no locator key.
  bool locate(int keyCode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool closeRequested() override;

 private:
  int response_ = 2;
  std::string typed_;
};

// NEWDBNAME: the rename form for the database of the id; true when the
// new name was stored.
class RenameDatabaseDialog : public QDialog {
 public:
  RenameDatabaseDialog(uint32_t id, const std::string& name, QWidget* parent = nullptr);
  QLineEdit* name = nullptr;
  QPushButton* ok = nullptr;

 private:
  uint32_t id_;
};
bool NEWDBNAME(uint32_t id);

class MailboxListWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "BrowseBox";
  static constexpr PlaceTable kPlaceTable = PlaceTable::Second;
  static constexpr int kPlaceSlot = 1;
  MailboxListWindow();

  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;
  QPushButton* update = nullptr;
  uint32_t nextDir() const { return nextDir_; }

  void fill();
  void insertPressed();
  void updatePressed();
  // The type-ahead locator (up to 100 characters): the list moves to the
  // first owner name at or after the typed text. False for a key that is
  // no locator key.
  bool locate(int keyCode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool closeRequested() override;

 private:
  uint32_t nextDir_ = 1;
  std::string typed_;
};

class IndexEngineWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "SetIndex";
  static constexpr PlaceTable kPlaceTable = PlaceTable::Second;
  static constexpr int kPlaceSlot = 11;
  IndexEngineWindow();
  ~IndexEngineWindow() override;

  QTextEdit* instructions = nullptr;
  QRadioButton* standard = nullptr;
  QRadioButton* professional = nullptr;
  QPushButton* ok = nullptr;

 protected:
  bool closeRequested() override;

 private:
  void okPressed();
  int remembered_ = 0;
  bool stored_ = false;
};

// Plugs the three windows into the dispatcher's procedures.
void registerDatabaseWindows();

}  // namespace vm
