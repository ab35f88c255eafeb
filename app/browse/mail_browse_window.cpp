#include "app/browse/mail_browse_window.h"

#include <QLineEdit>

#include "app/browse/find_window.h"
#include "app/browse/pick_list_window.h"
#include "app/frame/dispatcher.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"

namespace vm {

MailBrowseWindow::MailBrowseWindow() { build(); }

QStringList MailBrowseWindow::columns() const {
  return {"Date", "Time", "Subject", "Sender", "Receiver"};
}

// Ctrl+F: restrict to the row's person.
bool MailBrowseWindow::filterKey() {
  browse().filterByRowPerson();
  afterFill();
  return true;
}

// The frame's filter button: the date locator takes the focus in the date
// view; other views restrict to the row's person.
bool MailBrowseWindow::filterButton() {
  if (browse().view().view == DateView)
    entry()->setFocus();
  else
    browse().filterByRowPerson();
  return true;
}

// Over its find window.
void MailBrowseWindow::toFront() { qt::post(thread(), qt::EventActivate); }

MailBrowseWindow* openMailBrowse() { return openBrowseWindow<MailBrowseWindow>(); }

void BROWSEMAIL() { openMailBrowse(); }

void registerMailBrowse() {
  installMailPickers();
  registerFindWindows();
  registerProcedure("BROWSEMAIL", [] { BROWSEMAIL(); });
}

}  // namespace vm
