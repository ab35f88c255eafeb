#pragma once
// The records this process writes to its DAT files, kept for the files made
// from a DAT file's records and kept beside it (the word scan's): such a
// file made from the DAT file as it stood at some moment is brought up to
// date by reading again only the records written since, in place of the
// whole file.
//
// An account runs from the file's identity (platform/core/file_identity.h)
// before a write on: each write notes its records before it is made and the
// identity it leaves after. A write that finds the file otherwise than the
// last one left it (another process, a copy put back) starts the account
// anew; a write whose records are not known one by one (a truncation, a
// pack, a rollback) leaves it unknown until a kept file is made again. The
// account lives in the process only: after a kill there is none, and a kept
// file that does not match the file is made again from the whole file.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm::store {

// The positions of the records written to the file at path since it stood
// as since (a file identity), ascending and without repeats, when every
// change since then was a write noted here and the file stands (now, its
// identity as it stands) as the last of them left it; false otherwise.
VM_API bool DatRecordsWrittenSince(const std::string& path, const unsigned char* since,
                                   const unsigned char* now, std::vector<int64_t>& positions);

// A file kept beside the file at path was made from it as it stands (now):
// the account runs from here, when now is where it stands.
VM_API void DatKeptFrom(const std::string& path, const unsigned char* now);

}  // namespace vm::store
