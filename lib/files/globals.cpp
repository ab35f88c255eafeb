/*
 * Defines the shared globals with their start values; resetGlobals assigns the same values again,
 * so a new global needs both places.
 */
#include "lib/files/globals.h"

namespace vm {

MemGlobals Mem;
std::string MasIdxPath;
std::string FileName;
std::string FileTmpName;
int GlobalRequest = 0;
int GlobalResponse = 0;
int IndexingInProgress = 0;

void resetGlobals() {
  Mem = MemGlobals{};
  MasIdxPath.clear();
  FileName.clear();
  FileTmpName.clear();
  GlobalRequest = 0;
  GlobalResponse = 0;
  IndexingInProgress = 0;
}

}  // namespace vm
