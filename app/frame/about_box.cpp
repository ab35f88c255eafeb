/*
 * Builds and opens the about window, one instance at a time. registerAboutBox ties ABOUT to its
 * procedure name, and ABOUT asks the window registry for a running copy before it creates one, so
 * a repeated call only activates what is there.
 */
#include "app/frame/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/frame/dispatcher.h"
#include "lib/files/settings.h"
#include "platform/core/procedures.h"
#include "platform/qt/events.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"

namespace vm {

std::string aboutVersionLine(int32_t setting11) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4.2f", setting11 / 100.0);
  std::string number = buf;
  // The format sets a minimum width, not a maximum: 999 gives "9.99", but 1000 gives "10.00", five
  // characters, and becomes "####".
  if (number.size() > 4) number = "####";
  return "Program version " + number;
}

AboutWindow::AboutWindow() : qt::ChildWindow(kRegistryName, NotToolsGroup) {
  setWindowTitle(AboutTitle);
  QFont f("Arial");
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Vellumar Message Archiver", this));
  layout->addWidget(new QLabel("The archive of your mail, forums and newsgroups", this));
  version = new QLabel(QString::fromStdString(aboutVersionLine(generalSetting(11))), this);
  platform = new QLabel(AboutPlatformLine, this);
  date = new QLabel(AboutDateLine, this);
  layout->addWidget(version);
  layout->addWidget(platform);
  layout->addWidget(date);
  ok = new QPushButton("OK", this);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked,
                   [t = thread()] { qt::post(t, qt::EventCloseWindow); });
}

void ABOUT() {
  // StartCommand turned the wait cursor on for command 20, so it is cleared here before either
  // path.
  setWaitCursor(false);
  if (int open = TmGetId("", "", AboutWindow::kRegistryName)) {
    qt::post(open, qt::EventActivate);
    return;
  }
  auto* w = new AboutWindow;
  w->open();
}

void registerAboutBox() {
  registerProcedure("ABOUT", [] { ABOUT(); });
}

}  // namespace vm
