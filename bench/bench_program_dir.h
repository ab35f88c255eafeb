// The program directory a benchmark works in: one database, made current.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"

namespace vm::bench {

// Makes `root` the program directory (CFG, TEMP and the database's
// directory F<forumNumber> below it, created when missing) and the database
// of that number current, of the given type and description, with every
// global and setting back at its start value.
inline void setUpProgramDir(const std::filesystem::path& root, uint32_t forumNumber, int forumType,
                            const char* description) {
  namespace fs = std::filesystem;
  std::string dir = std::to_string(forumNumber);
  dir.insert(0, 1, 'F');
  fs::create_directories(root / "CFG");
  fs::create_directories(root / "TEMP");
  fs::create_directories(root / dir);
  fs::current_path(root);
  vm::resetGlobals();
  vm::resetSettings();
  vm::resetLocator();
  vm::Mem.Net = root.string();
  vm::Mem.TempDir = (root / "TEMP").string();
  vm::Mem.FileDir = root.string();
  vm::MasIdxPath = root.string();
  vm::Mem.ForumNumber = forumNumber;
  vm::Mem.Dirnamn = dir;
  vm::Mem.ForumType = forumType;
  vm::Mem.IndexType = 0;
  vm::Mem.Description = description;
}

// Runs the benchmarks the command line names, every file closed after.
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vm::closeAllFiles();
  return 0;
}

// A fresh program directory of this process, <tmp>/<prefix><pid>, with
// database F1 made current; closed and removed again at the end.
struct ScratchDir {
  std::filesystem::path root;
  explicit ScratchDir(const std::string& prefix) {
    namespace fs = std::filesystem;
    root = fs::temp_directory_path() / prefix;
    root += std::to_string(::getpid());
    fs::remove_all(root);
    fs::create_directories(root / "F1");
    fs::create_directories(root / "CFG");
    fs::create_directories(root / "TEMP");
    vm::Mem.Net = vm::Mem.FileDir = vm::MasIdxPath = root.string();
    vm::Mem.TempDir = (root / "TEMP").string();
    vm::Mem.Dirnamn = "F1";
  }
  ~ScratchDir() {
    vm::closeAllFiles();
    std::filesystem::remove_all(root);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace vm::bench
