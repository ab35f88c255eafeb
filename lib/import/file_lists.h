#pragma once
// The file masks or file names of a predefined import procedure, kept one
// per record in FileList under the procedure's id. The selection method of
// the procedure says which of the two the records hold: masks for methods
// 0 and 1 (ImpMasks of the import definition), file names for method 2
// (ImpFileList).
#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// The pieces of a ";"-separated list, in order, without blank pieces and
// without repeats (compared without case), each cut to the 100 characters
// of a record.
std::vector<std::string> fileListPieces(const std::string& list);
// The same for file names, which repeat only as they stand: on this
// system "Inbox" and "INBOX" are two files.
std::vector<std::string> fileNamePieces(const std::string& list);

// Writes the masks (methods 0, 1) or file names (method 2) of the import
// definition under the procedure id, in one transaction, and builds the
// keys. The caller has FileList open and the id has no records yet. Any
// other method writes nothing. True when everything was written; a list
// without a piece writes nothing and is true as well.
bool SaveFileList(int method, uint32_t procedureId);

// Reads the procedure's records back, in key order (sorted), into ImpMasks
// (methods 0, 1; cut to 254 characters) or ImpFileList (method 2),
// separated by ";". False when the procedure has no record.
bool LoadFileList(int method, uint32_t procedureId);

}  // namespace vm
