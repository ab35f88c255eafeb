#pragma once
// A program directory with one database directory (F1) made current.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/files/globals.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    std::filesystem::create_directories(dir.path() / "F1");
    Mem.Dirnamn = "F1";
  }
  std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
  // Writes a file of the given bytes.
  void writeFile(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ProgramDir dir;
};

}  // namespace vm::test
