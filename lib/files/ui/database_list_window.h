#pragma once
// The selection list of the database look-up (GP_FORUM) and the small form
// that adds a forum database (ADDFORUM), both modal dialogs on the
// caller's thread.
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/core/export.h"

class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace vm {

class VM_API DatabaseListDialog : public QDialog {
 public:
  DatabaseListDialog(int mode, uint8_t type, const std::string& shownName,
                     QWidget* parent = nullptr);

  QTabBar* tabs = nullptr;
  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;

  // The chosen database once accepted.
  uint32_t chosenId = 0;
  std::string chosenName;
  uint8_t chosenType = 0;

  void fill(const std::string& current = {});
  void choose();
  void toggleImport(bool allow);
  void insertPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The list's own keys: Enter chooses, the others feed the locator.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int mode_;
  uint8_t type_;
  std::string typed_;  // the type-ahead locator's text
  int currentTab_ = 0;
};

class AddForumDialog : public QDialog {
 public:
  explicit AddForumDialog(QWidget* parent = nullptr);
  QLineEdit* name = nullptr;
  QPushButton* ok = nullptr;
};

// ADDFORUM: GlobalResponse 1 when a forum database was added, else 2.
VM_API void ADDFORUM();

// Installs the selection list as the look-up's window.
VM_API void registerDatabaseListWindow();

}  // namespace vm
