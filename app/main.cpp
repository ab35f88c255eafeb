// velmar32: the message archiver's main program. The current directory is
// the program directory (VELLUMAR_HOME, when set, names it instead; it is
// created when missing). There is no command line.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/frame/program.h"
#include "lib/files/file_layer.h"
#include "platform/core/messages.h"
#include "platform/qt/event_trace.h"
#include "platform/qt/halt_handler.h"
#include "platform/qt/message_presenter.h"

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
  int rc = vm::ProgramMain();
  vm::closeAllFiles();
  vm::setMessagePresenter(nullptr);
  return rc;
}
