// libFuzzer target: the read-only xBase table reader, and the CISCOMM and
// NavCIS table readers over the xBase driver, on an arbitrary table and
// memo file.
//
// Input: one layout byte, the table's length (4 bytes, little-endian; cut
// to what follows), the table, then the memo file. The layout byte's low two
// bits choose the reader (0 CISCOMM forum, 1 CISCOMM mail, 2 NavCIS 1.6x,
// 3 NavCIS 1.7x-), bit 2 names the memo file .FPT instead of .DBT, bit 3
// writes its name in lower case. Both files are written to a scratch folder
// and read from there, as the import run reads them. Seeds: the table
// fixtures of tests/data/tables (see README.md).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_services.h"
#include "lib/files/records.h"
#include "lib/readers/import_context.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader_services.h"
#include "lib/readers/table_readers.h"
#include "platform/store/xbase/xbase_table.h"

namespace {

// The table run's rules: a forum target "FUZZ" or the mailbox, no empty
// or overlong database name, every seventh number in the save file.
void useTableRules(vm::fuzz::FuzzServices& s, uint8_t targetKind) {
  s.ctx.ImpTargetName = targetKind == 2 ? "Fuzz Mailbox" : "FUZZ";
  s.ctx.ImpTargetKind = targetKind;
  s.ctx.ImpForumWanted = s.ctx.ImpMailWanted = 1;
  s.ctx.ImpFilter = 1;
  s.nameRule = [](const std::string& name) { return !name.empty() && name.size() <= 100; };
  s.saved = [](uint32_t number) { return number % 7 == 0; };
}

// In memory where there is a RAM file system: rewriting a file on a disk
// may wait for the disk on every input. The folder is removed at exit (its
// name is kept in a plain array, which outlives every destructor).
char scratchDir[64];

void removeScratch() {
  for (const char* name : {"/T.DBF", "/T.FPT", "/T.DBT", "/t.fpt", "/t.dbt"})
    ::unlink((std::string(scratchDir) + name).c_str());
  ::rmdir(scratchDir);
}

std::string scratch() {
  if (scratchDir[0] == 0) {
    std::snprintf(scratchDir, sizeof scratchDir, "%s",
                  ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/vm-fuzz-xbase-XXXXXX"
                                                  : "/tmp/vm-fuzz-xbase-XXXXXX");
    if (::mkdtemp(scratchDir) == nullptr) std::abort();
    std::atexit(removeScratch);
  }
  return scratchDir;
}

void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// Every field of every record through the table reader itself.
void readTable(const std::string& path) {
  vm::xbase::Table t;
  if (t.open(path) != vm::xbase::Status::Ok) return;
  if (t.recordCount() > t.headerCount()) std::abort();
  for (uint32_t r = 1; r <= t.recordCount(); ++r) {
    if (t.read(r) != vm::xbase::Status::Ok) continue;
    for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) {
      if (t.raw(f).size() != t.fields()[static_cast<std::size_t>(f)].width) std::abort();
      int64_t n = 0;
      int y = 0, m = 0, d = 0;
      (void)t.number(f, n);
      (void)t.date(f, y, m, d);
      std::string memo;
      (void)t.memo(f, memo, 70000);
      if (memo.size() > 70000) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const uint8_t layout = data[0];
  std::size_t tableSize = data[1] | (data[2] << 8) | (data[3] << 16) | (std::size_t{data[4]} << 24);
  data += 5;
  size -= 5;
  if (tableSize > size) tableSize = size;
  const std::string table = scratch() + "/T.DBF";
  std::string memoName = (layout & 4) ? "T.FPT" : "T.DBT";
  if (layout & 8) memoName = (layout & 4) ? "t.fpt" : "t.dbt";
  for (const char* old : {"/T.FPT", "/T.DBT", "/t.fpt", "/t.dbt"})
    ::unlink((scratch() + old).c_str());
  writeFile(table, data, tableSize);
  writeFile(scratch() + "/" + memoName, data + tableSize, size - tableSize);

  readTable(table);

  const int kind = layout & 3;
  vm::fuzz::FuzzServices services({}, kind < 2    ? "CISCOMM"
                                      : kind == 2 ? "NavCIS 1.6x"
                                                  : "NavCIS 1.7x-");
  useTableRules(services, kind == 1 ? 2 : 1);
  vm::store::RecordFile& file = kind == 0   ? static_cast<vm::store::RecordFile&>(vm::DbfForumMsg())
                                : kind == 1 ? static_cast<vm::store::RecordFile&>(vm::DbfMailMsg())
                                            : static_cast<vm::store::RecordFile&>(vm::DbfNavMsg());
  file.close();
  file.setName(table);
  if (file.open(vm::store::Access::ReadOnlyDenyAll) != 0) return 0;
  vm::CiscommReader ciscomm;
  vm::NavCisTableReader navcis;
  vm::Reader& reader = kind < 2 ? static_cast<vm::Reader&>(ciscomm) : navcis;
  vm::ReaderSource source{table, tableSize, nullptr, kind == 2 ? 62 : 76};
  const int64_t count = file.records();
  int64_t read = 0;
  if (reader.open(source, services) == vm::StepResult::More) {
    file.set();
    for (;;) {
      int err = file.next();
      if (err == 0) {
        ++read;
        if (reader.step(1) != vm::StepResult::More) break;
      } else if (err != vm::store::NotAvailable && read < count) {
        ++read;
        services.countSkipped();
      } else {
        break;
      }
      if (read > count) std::abort();  // more records than the table holds
    }
  }
  file.close();
  if (services.staged + static_cast<std::size_t>(services.skipped) >
      static_cast<std::size_t>(count))
    std::abort();
  return 0;
}
