// The program directory the import benchmarks take mail into: a Control
// row and one mailbox database (F1, the corpus's list address as its own),
// with the settings loaded as the program loads them at its start; and the
// import run they set up.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/import_run.h"
#include "lib/import/own_address.h"
#include "platform/core/text.h"

namespace vm::bench {

// A fresh directory named <prefix><random> under VELLUMAR_BENCH_DIR (or the
// temporary directory).
inline std::filesystem::path freshMailboxProgramDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  const char* base = std::getenv("VELLUMAR_BENCH_DIR");
  fs::path root = (base ? fs::path(base) : fs::temp_directory_path()) /
                  (prefix + std::to_string(std::random_device{}()));
  fs::create_directories(root / "CFG");
  fs::create_directories(root / "TEMP");
  fs::create_directories(root / "F1");
  vm::closeAllFiles();
  vm::resetGlobals();
  vm::Mem.Net = root.string();
  vm::Mem.TempDir = (root / "TEMP").string();
  vm::Mem.FileDir = root.string();
  vm::MasIdxPath = root.string();
  vm::OP_CLOSE(vm::OpenShared, {8, 2});
  auto& c = vm::Control();
  c.clear();
  c.rec().ID = 1;
  c.rec().NEXTNUMBER = 250000;
  c.add();
  auto& f = vm::Forums();
  f.clear();
  f.rec().ID = 240000;
  vm::setField(f.rec().DESCRIPTION, "linux-mips");
  f.rec().DIRNUMBER = 1;
  f.rec().TYPE = 2;
  vm::setField(f.rec().MAILADDRESS, "linux-mips@linux-mips.org");
  f.add();
  vm::OP_CLOSE(vm::CloseCounted, {8, 2});
  // The batch sizes per timer tick follow the default speed levels.
  int32_t value = 0;
  std::string text;
  if (!vm::Konfig(1, 0, value, text) || !vm::Konfig(6, 0, value, text))
    std::cerr << "settings not loaded\n";
  vm::SpeedVal(2, 0, 0);
  return root;
}

// Sets an import run up for one Netscape Mail file of a folder, into the
// mailbox database of freshMailboxProgramDir().
inline void prepareNetscapeImport(const std::filesystem::path& dir, const std::string& file) {
  vm::resetImportRunContext();
  vm::ImportRun.ImpTypeName = "Netscape Mail";
  vm::ImportRun.ImpMethod = 2;
  vm::ImportRun.ImpPath = dir.string();
  vm::ImportRun.ImpFileList = file;
  vm::ImportRun.ImpMailWanted = 1;
  vm::ImportRun.ImpTargetKind = 2;
  vm::ImportRun.ImpFilter = 1;
  uint8_t r = 0;
  std::string a, b;
  vm::OwnAddress(vm::OwnLoad, 240000, r, a, b);
}

}  // namespace vm::bench
