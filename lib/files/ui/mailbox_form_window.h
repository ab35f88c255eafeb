#pragma once
// The mailbox form UpDateBox: a modal dialog on the caller's thread that
// adds a mailbox (GlobalRequest 1) or changes the alternative addresses of
// the one in the Forums buffer (GlobalRequest 2). GlobalResponse is 1 when
// it completed, 2 when it was cancelled.
#include <QDialog>
#include <array>
#include <cstdint>

#include "platform/core/export.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace vm {

class MailboxFormDialog : public QDialog {
 public:
  MailboxFormDialog(int request, uint32_t& nextDir, QWidget* parent = nullptr);

  QTextEdit* instructions = nullptr;
  QGroupBox* ownerGroup = nullptr;
  QLineEdit* owner = nullptr;
  QGroupBox* addressGroup = nullptr;
  QLineEdit* address = nullptr;
  std::array<QLineEdit*, 10> alternatives{};
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;

 private:
  void okPressed();

  int request_;
  uint32_t& nextDir_;
  uint32_t id_ = 0;
};

VM_API void UpDateBox(uint32_t& nextDir);

}  // namespace vm
