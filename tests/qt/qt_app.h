#pragma once
// One QApplication for the whole test program (offscreen platform).
#include <QApplication>
#include <cstdlib>

namespace vm::test {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "test_qt";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace vm::test
