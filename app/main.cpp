// velmar32: the message archiver's main program. The current directory is
// the program directory (VELLUMAR_HOME, when set, names it instead; it is
// created when missing). There is no command line.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/browse/popup_menu.h"
#include "app/browse/popup_menu_qt.h"
#include "app/frame/program.h"
#include "lib/files/file_layer.h"
#include "platform/core/messages.h"
#include "platform/qt/event_trace.h"
#include "platform/qt/halt_handler.h"
#include "platform/qt/message_presenter.h"
#include "platform/qt/print_qt.h"

namespace {

// Makes the program directory the current directory; false when it cannot
// be created or entered.
bool enterProgramDirectory() {
  const char* home = std::getenv("VELLUMAR_HOME");
  if (!home || !*home) return true;
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  std::filesystem::current_path(home, ec);
  if (ec) std::fprintf(stderr, "velmar32: cannot use the program directory %s\n", home);
  return !ec;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!enterProgramDirectory()) return 1;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellumar"));
  vm::qt::openTraceFromEnvironment();
  vm::qt::QtMessagePresenter presenter;
  vm::setMessagePresenter(&presenter);
  vm::qt::installProgramHaltHandler([] { vm::closeAllFiles(); });
  // The clipboard, the printer (chosen in the print dialog), the print
  // progress window and the browses' popup menus.
  vm::qt::QtClipboard clipboard;
  vm::qt::QtPrinter printer;
  vm::qt::QtPrintProgress printProgress;
  vm::setClipboard(&clipboard);
  vm::setPrinter(&printer);
  vm::setPrintProgress(&printProgress);
  vm::setPopupMenu(vm::showQtPopupMenu);
  int rc = vm::ProgramMain();
  vm::closeAllFiles();
  vm::setPopupMenu(nullptr);
  vm::setPrintProgress(nullptr);
  vm::setPrinter(nullptr);
  vm::setClipboard(nullptr);
  vm::setMessagePresenter(nullptr);
  return rc;
}
