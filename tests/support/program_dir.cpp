/*
 * Gives a test its own directory tree, with the current directory and the file layer's globals
 * pointing into it, and undoes this at destruction. Halt messages gather in one list for the whole
 * process. Two live objects would therefore disturb each other: making the second clears the first
 * one's messages, and destroying either resets the handler and the globals for both.
 */
#include "tests/support/program_dir.h"

#include <cstdlib>
#include <random>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/halt.h"

namespace vm::test {
namespace {
std::vector<std::string> g_halts;
}

ProgramDir::ProgramDir() {
  std::random_device rd;
  root_ = std::filesystem::temp_directory_path() /
          ("vellumar-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(root_ / "CFG");
  std::filesystem::create_directories(root_ / "TEMP");
  previousCwd_ = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  resetGlobals();
  Mem.Net = root_.string();
  Mem.TempDir = (root_ / "TEMP").string();
  Mem.FileDir = root_.string();
  MasIdxPath = root_.string();
  g_halts.clear();
  closeAllFiles();
  setHaltHandler([](const std::string& m) { g_halts.push_back(m); });
}

ProgramDir::~ProgramDir() {
  // Files bound into this directory are closed before it goes.
  closeAllFiles();
  setDiskFreeSource({});
  setHaltHandler({});
  resetGlobals();
  std::error_code ec;
  // The process leaves root_ before it is deleted; the error code keeps a failure here from
  // throwing out of the destructor.
  std::filesystem::current_path(previousCwd_, ec);
  std::filesystem::remove_all(root_, ec);
}

const std::vector<std::string>& ProgramDir::halts() const { return g_halts; }

std::filesystem::path dataFile(const std::string& relative) {
  const char* base = std::getenv("VELLUMAR_TEST_DATA");
  std::filesystem::path root = base ? base : VELLUMAR_TEST_DATA_DIR;
  return root / relative;
}

}  // namespace vm::test
