/*
 * Builds the mailbox form, checks its input and writes the mailbox, either as a new record or as
 * changed alternative addresses of an existing one. UpDateBox takes the request from
 * GlobalRequest, runs the dialog and reports through GlobalResponse. The constructor reads the
 * Forums buffer, so the record to change must be loaded before the form opens. okPressed gathers
 * the fields into a MailboxEntry and closes the dialog after a successful write; otherwise the
 * form stays open for correction.
 */
#include "lib/files/ui/mailbox_form_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "lib/files/busy.h"
#include "lib/files/globals.h"
#include "lib/files/help_texts.h"
#include "lib/files/mailbox_form.h"
#include "lib/files/records.h"
#include "lib/files/ui/display_settings.h"
#include "lib/files/ui/window_place.h"
#include "platform/core/text.h"
#include "platform/qt/child_window.h"

namespace vm {
namespace {

// One Latin-1 byte is one character, so a field's maximum length in characters is also its length
// in bytes.
QString q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}
std::string text(const QLineEdit* e) { return e->text().toLatin1().toStdString(); }

}  // namespace

// nextDir is held by reference for the insert, so the caller's variable has to outlive the dialog.
MailboxFormDialog::MailboxFormDialog(int request, uint32_t& nextDir, QWidget* parent)
    : QDialog(parent), request_(request), nextDir_(nextDir) {
  const bool insert = request_ == 1;
  setWindowTitle(insert ? QStringLiteral("Add New MailBox")
                        : QStringLiteral("Update alternative addresses"));
  auto* layout = new QVBoxLayout(this);
  auto* help = new QGroupBox(QStringLiteral(" Instructions"), this);
  auto* hl = new QVBoxLayout(help);
  instructions = new QTextEdit(help);
  instructions->setReadOnly(true);
  instructions->setPlainText(q(GetMenuText(9)));
  hl->addWidget(instructions);
  layout->addWidget(help);

  ownerGroup = new QGroupBox(QStringLiteral(" Mailbox owner name "), this);
  auto* ol = new QVBoxLayout(ownerGroup);
  owner = new QLineEdit(ownerGroup);
  owner->setMaxLength(static_cast<int>(kMailboxOwnerLength));
  owner->setToolTip(QStringLiteral("MailBox owner name"));
  ol->addWidget(owner);
  layout->addWidget(ownerGroup);

  addressGroup = new QGroupBox(QStringLiteral(" Default mail address "), this);
  auto* al = new QVBoxLayout(addressGroup);
  address = new QLineEdit(addressGroup);
  address->setMaxLength(static_cast<int>(kMailAddressLength));
  address->setToolTip(QStringLiteral("MailBox address"));
  al->addWidget(address);
  layout->addWidget(addressGroup);

  auto* altGroup = new QGroupBox(QStringLiteral(" Alternative mail addresses "), this);
  auto* grid = new QGridLayout(altGroup);
  // Two fields to a row: index 5 lands in row 2, column 1. kAlternativeAddresses must not exceed
  // the ten places of the array.
  for (int i = 0; i < kAlternativeAddresses; ++i) {
    alternatives[i] = new QLineEdit(altGroup);
    alternatives[i]->setMaxLength(static_cast<int>(kMailAddressLength));
    alternatives[i]->setToolTip(QStringLiteral("Alternative mail address"));
    grid->addWidget(alternatives[i], i / 2, i % 2);
  }
  layout->addWidget(altGroup);

  ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setToolTip(insert ? QStringLiteral("Accept new MailBox")
                        : QStringLiteral("Accept updated MailBox"));
  ok->setDefault(true);
  // Cancel does what Esc does: the form closes and nothing is written.
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { okPressed(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  applyReadOnlyColour(instructions);
  applyFont(owner, kEntryFont);
  applyFont(address, kEntryFont);
  for (QLineEdit* e : alternatives) applyFont(e, kEntryFont);
  // The record to change is in the buffer; an insert starts from the
  // cleared buffer the caller left.
  const ForumsRecord& r = Forums().rec();
  // Kept now, so that OK names the record shown at opening even if the shared buffer has moved on
  // by then.
  id_ = r.ID;
  if (!insert) {
    owner->setText(q(fieldText(r.DESCRIPTION)));
    address->setText(q(fieldText(r.MAILADDRESS)));
    // A change writes the alternative addresses alone, so owner and address are shown but locked.
    ownerGroup->setEnabled(false);
    addressGroup->setEnabled(false);
    for (int i = 0; i < kAlternativeAddresses; ++i)
      alternatives[i]->setText(q(fieldText(r.ALTADDRESS[i])));
  }
  owner->setFocus();
}

void MailboxFormDialog::okPressed() {
  MailboxEntry entry;
  entry.owner = text(owner);
  entry.address = text(address);
  for (int i = 0; i < kAlternativeAddresses; ++i) entry.alternatives[i] = text(alternatives[i]);
  // The whole entry is checked for an insert and a change alike, before anything is written.
  if (!mailboxEntryProblem(entry).empty()) {
    QApplication::beep();
    owner->setFocus();
    return;
  }
  // A failed write keeps the form open with the typed text.
  const bool done = request_ == 1 ? insertMailbox(entry, nextDir_)
                                  : changeMailboxAddresses(id_, entry.alternatives);
  if (!done) {
    owner->setFocus();
    return;
  }
  accept();
}

void UpDateBox(uint32_t& nextDir) {
  NextTask(BusyRaise);
  // Copied first because the next line resets it; the dialog works with the copy.
  const int request = GlobalRequest;
  GlobalRequest = 0;
  GlobalResponse = 0;
  int result = QDialog::Rejected;
  {
    MailboxFormDialog dialog(request, nextDir);
    restorePlace(&dialog, PlaceTable::Second, 2);
    result = qt::execModal(dialog);
    // Read while the dialog still exists; the block then destroys it before the busy count drops.
    keepPlace(&dialog, PlaceTable::Second, 2);
  }
  NextTask(BusyLower);
  GlobalResponse = result == QDialog::Accepted ? 1 : 2;
}

}  // namespace vm
