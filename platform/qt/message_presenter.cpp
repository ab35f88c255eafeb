/*
 * Shows a runtime message request as a Qt message box and translates both ways through one table:
 * request bits pick the Qt buttons, and the Qt result is mapped back to a bit. A box ended by a
 * close request, or with a result that is not in the table, is answered by cancelAnswer instead.
 */
#include "platform/qt/message_presenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "platform/qt/thread_hub.h"

namespace vm::qt {
namespace {

// The runtime's buttons and Qt's, in the order a box shows them.
const std::vector<std::pair<unsigned, QMessageBox::StandardButton>>& buttonMap() {
  static const std::vector<std::pair<unsigned, QMessageBox::StandardButton>> map = {
      {BtnOk, QMessageBox::Ok},        {BtnYes, QMessageBox::Yes},
      {BtnNo, QMessageBox::No},        {BtnAbort, QMessageBox::Abort},
      {BtnRetry, QMessageBox::Retry},  {BtnIgnore, QMessageBox::Ignore},
      {BtnCancel, QMessageBox::Cancel}};
  return map;
}

QMessageBox::Icon qtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Stop:
      return QMessageBox::Critical;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

// A lone "\r" is kept as it is. "a\r\nb|c" comes out as three lines: a, b and c.
std::string boxText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|') {
      out += '\n';
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A box with Yes and No answers No; one with only Ok has no refusing button, so the default passed
// in is the answer.
unsigned cancelAnswer(unsigned buttons, unsigned defaultButton) {
  if (buttons & BtnCancel) return BtnCancel;
  if (buttons & BtnNo) return BtnNo;
  return defaultButton;
}

unsigned QtMessagePresenter::show(const MessageBoxRequest& r) {
  QMessageBox box(qtIcon(r.icon), QString::fromStdString(toUtf8(r.title)),
                  QString::fromStdString(toUtf8(boxText(r.text))), QMessageBox::NoButton,
                  QApplication::activeWindow());
  for (const auto& [ours, theirs] : buttonMap())
    if (r.buttons & ours) {
      auto* b = box.addButton(theirs);
      if (ours == r.defaultButton) box.setDefaultButton(b);
    }
  // Declared after the box so that it goes away first, as the cancel action holds a reference to
  // the box. The code -1 is no button's value, which keeps a cancel apart from a click.
  ModalScope modal([&box] { box.done(-1); });
  int result = box.exec();
  if (modal.cancelled() || result == -1) return cancelAnswer(r.buttons, r.defaultButton);
  for (const auto& [ours, theirs] : buttonMap())
    if (result == theirs) return ours;
  return cancelAnswer(r.buttons, r.defaultButton);
}

}  // namespace vm::qt
