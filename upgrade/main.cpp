// vmupg32: the upgrade utility. Started in the program directory of an
// installation of an older version, it converts its files to the current
// layouts. VELLUMAR_HOME, when set, names the program directory instead of
// the current directory. There is no command line.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/messages.h"
#include "platform/qt/halt_handler.h"
#include "platform/qt/message_presenter.h"
#include "upgrade/file_table.h"
#include "upgrade/ui/conversion_window.h"

int main(int argc, char* argv[]) {
  if (const char* home = std::getenv("VELLUMAR_HOME"); home && *home) {
    std::error_code ec;
    std::filesystem::current_path(home, ec);
    if (ec) {
      std::fprintf(stderr, "vmupg32: cannot enter the program directory %s\n", home);
      return 1;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vellumar"));
  vm::qt::QtMessagePresenter presenter;
  vm::setMessagePresenter(&presenter);
  vm::qt::installProgramHaltHandler([] { vm::upg::closeAllFiles(); });
  int rc = vm::upg::upgradeMain();
  vm::setMessagePresenter(nullptr);
  return rc;
}
