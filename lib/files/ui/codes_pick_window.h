#pragma once
// The pick list of the key words or topics of the current database
// (GP_CODES) and the small form that adds, changes or deletes one
// (UPDATECODES): modal dialogs on the caller's thread. The look-up by the
// beginning of a text falls back on the pick list once it is installed.
#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/core/export.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vm {

class UpdateCodesForm;

class VM_API CodesPickDialog : public QDialog {
 public:
  CodesPickDialog(uint8_t type, bool insertAllowed, const std::string& current,
                  QWidget* parent = nullptr);

  QTreeWidget* list = nullptr;
  QPushButton* insert = nullptr;

  // The chosen entry once accepted.
  uint32_t chosenId = 0;
  std::string chosenText;
  uint32_t chosenCount = 0;

  void fill(const std::string& current = {});
  void choose();
  void insertPressed();
  // Moves to the first entry at or after the typed beginning.
  void locate(const std::string& typed);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The list's own keys: Enter chooses, the others feed the locator.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showTitle();

  uint8_t type_;
  uint32_t count_ = 0;
  std::string typed_;  // the type-ahead locator's text
};

class VM_API UpdateCodesDialog : public QDialog {
 public:
  explicit UpdateCodesDialog(UpdateCodesForm& form, QWidget* parent = nullptr);
  QLineEdit* entry = nullptr;
  QPushButton* ok = nullptr;

 private:
  UpdateCodesForm& form_;
};

// UPDATECODES: GlobalRequest 1 insert, 2 change, 3 delete of the Codes
// record in the buffer; GlobalResponse 1 when the form completed, else 2.
VM_API void UPDATECODES();

// Installs the pick list as the window of GP_CODES, and UPDATECODES as the
// procedure starter's code 210.
VM_API void registerCodesPickWindow();

}  // namespace vm
