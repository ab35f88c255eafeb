#pragma once
// A fresh folder per test with the installation's program directory inside
// it, injected as the current directory; free space and box answers are the
// test's.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "tests/support/program_dir.h"
#include "tests/upgrade/old_installation.h"
#include "upgrade/conversion.h"
#include "upgrade/file_table.h"

namespace vm::upg::test {

// A whole run of the utility as its Start button makes it: 0 when the
// conversion finished, 2 when the check refused, 3 when a step stopped.
inline int runConversion() {
  Conversion c;
  if (!c.checkVersion()) return 2;
  return c.runSteps() ? 0 : 3;
}

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qApp) {
      static int argc = 1;
      static char name[] = "test_upgrade";
      static char* argv[] = {name, nullptr};
      static QApplication app(argc, argv);
    }
    saved_ = environment();
    prog = fs::canonical(dir_.path()) / "inst";
    fs::create_directories(prog);
    environment().currentDirectory = [this] { return prog.string(); };
    environment().freeBytes = [this](const std::string&) { return freeBytes; };
    environment().lockWaitSeconds = 1;
  }
  void TearDown() override {
    closeAllFiles();
    environment() = saved_;
  }

  ScriptedMessages& boxes() { return dir_.boxes(); }
  bool sawBox(const std::string& text, const std::string& title) {
    for (const auto& b : dir_.boxes().shown)
      if (b.text == text && b.title == title) return true;
    return false;
  }
  std::string boxTexts() {
    std::string all;
    for (const auto& b : dir_.boxes().shown) all += "[" + b.title + "] " + b.text + "\n";
    return all;
  }

  vm::test::ProgramDir dir_;
  fs::path prog;
  int64_t freeBytes = -1;

 private:
  Environment saved_;
};

}  // namespace vm::upg::test
