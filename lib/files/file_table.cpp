// The table of numbered files: each number's directory class and disk name.
#include <cstdio>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {

DirectoryClass directoryClass(int number) {
  // Numbers without a record file are sorted out first, so the default below is reached only by a
  // defined number.
  if (!fileByNumber(number)) return DirectoryClass::Undefined;
  switch (number) {
    case 2:
    case 8:
    case 18:
    case 26:
    case 27:
    case 30:
    case 34:
    case 35:
      return DirectoryClass::Cfg;
    case 10:
    case 19:
    case 24:
      return DirectoryClass::Temporary;
    case 11:
    case 12:
    case 20:
    case 21:
    case 31:
      // OP_CLOSE relies on this class to keep actions 3, 5 and 6 from emptying, packing or
      // removing the user's file. A source number left out here would fall to Database and lose
      // that protection.
      return DirectoryClass::Source;
    case 28:
    case 29:
    case 32:
    case 33:
      return DirectoryClass::WordIndex;
    default:
      return DirectoryClass::Database;
  }
}

namespace {

// "IDX" + the number in three digits + the driver's extension.
std::string diskName(int number) {
  char buf[16];
  bool dat = number == 22 || number == 28 || number == 33;
  // Number 5 gives IDX005.TPS and number 28 gives IDX028.DAT.
  std::snprintf(buf, sizeof buf, "IDX%03d.%s", number, dat ? "DAT" : "TPS");
  return buf;
}

}  // namespace

std::string fullFileName(int number) {
  switch (directoryClass(number)) {
    case DirectoryClass::Cfg:
      return clipped(Mem.Net) + "/CFG/" + diskName(number);
    case DirectoryClass::Temporary:
      return clipped(Mem.TempDir) + "/" + diskName(number);
    case DirectoryClass::Source:
      // The source file keeps its own name; neither a directory nor an IDX name is added.
      return FileTmpName;
    case DirectoryClass::WordIndex:
      return clipped(MasIdxPath) + "/" + clipped(Mem.Dirnamn) + "/" + diskName(number);
    case DirectoryClass::Database:
      return clipped(Mem.FileDir) + "/" + clipped(Mem.Dirnamn) + "/" + diskName(number);
    case DirectoryClass::Undefined:
      break;
  }
  // ExistPath takes this empty name as no directory to test and returns 0.
  return {};
}

}  // namespace vm
