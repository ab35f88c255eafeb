/*
 * Shows help topics in one reused browser window, turning a topic into a file name and falling
 * back to the index when that file does not exist.
 */
#include "platform/qt/help_window.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

#include "platform/qt/resources.h"

namespace vm {

HelpWindow::HelpWindow() {
  setAttribute(Qt::WA_DeleteOnClose);
  setOpenLinks(true);
  setSearchPaths({resourceDir() + "/help"});
  setWindowTitle(QStringLiteral("Vellumar Help"));
  resize(560, 480);
}

QString HelpWindow::topicFile(const QString& topic) {
  if (topic.isEmpty() || topic == "?search") return QStringLiteral("index.html");
  if (topic == "?help") return QStringLiteral("How_to_use_help.html");
  QString name = topic.startsWith('~') ? topic.mid(1) : topic;
  return name + ".html";
}

HelpWindow* HelpWindow::showTopic(const QString& topic) {
  // Closing deletes the window, which clears this pointer, so the next call builds a new one.
  static QPointer<HelpWindow> window;
  if (!window) window = new HelpWindow;
  QString file = topicFile(topic);
  if (!QFile::exists(resourceDir() + "/help/" + file)) file = QStringLiteral("index.html");
  // A relative name, found through the search path set in the constructor.
  window->setSource(QUrl(file));
  window->show();
  window->raise();
  return window;
}

}  // namespace vm
