#pragma once
// The utility's numbered files: every record file it reads or writes, by the
// number of the file table (records.h), under the disk name built from the
// directories of the installation; the opening and closing by number; the
// utility's six file operations.
#include <string>

#include "platform/store/record_file.h"
#include "upgrade/records.h"

namespace vm::upg {

// The directories every numbered file's name is built from.
struct Directories {
  std::string program;   // the current directory at start
  std::string temp;      // the temporary import directory
  std::string data;      // the base of the database directories
  std::string database;  // the directory below `data` the steps work on
};
Directories& dirs();

// The record file of a number; an undefined number shows "Program Failure!"
// and halts.
store::RecordFile& fileNo(int number);
template <class Record>
Record& rec(int number) {
  return *reinterpret_cast<Record*>(fileNo(number).buffer());
}

// The full disk name of a numbered file (the name variable of the file
// layer, at most 100 characters); an unusable name shows "Invalid File Name
// Error" and halts.
std::string fileNameOf(int number);

// Opens the file for reading and writing, nobody else sharing it. A missing
// file is created empty; a file that exists is never created again. Keys
// found damaged are rebuilt (with a box saying so). 0, or the driver's error
// after its box. A file only read in file order (`fileOrderOnly`) whose keys
// cannot be built again (two records under one unique key) is read without
// them.
int openFileNo(int number, bool fileOrderOnly = false);
// Closes the file when open.
void closeFileNo(int number);
// Closes every numbered file.
void closeAllFiles();

// Test open: true when the file at its name opens with its declared layout;
// false and `formatMismatch()` set when its stored layout differs. Any other
// outcome (a missing or damaged file) answers true and leaves the flag
// clear, as the program's test open does; the caller opens it later.
bool testOpen(int number);
bool& formatMismatch();

// The six file operations:
// 1 copy `third` to `second`; 2 copy every file matching the mask `third`
// from directory `second` to directory `first`; 3 remove `third`; 4 remove
// every file matching the mask `third` from directory `second`; 5 whether
// a file or directory matches `third`; 6 rename `third` to `second`.
// Copies never overwrite a file that exists, and are made whole or not at
// all.
bool dosFunc(int operation, const std::string& first, const std::string& second,
             const std::string& third);

// Makes an empty marker file and its directory entry durable: a run that
// changes several files marks itself so before its first change and
// removes the marker (operation 3) after its last, so that a run that was
// killed partway is known at the next start.
bool makeMarker(const std::string& path);
// Removes a marker (one already gone counts as removed), durably.
bool removeMarker(const std::string& path);
// Makes a new directory (false when it exists already), durably; with
// `ownerOnly` its owner alone may use it.
bool makeDirectory(const std::string& path, bool ownerOnly = false);
// Removes a record file and the journal beside it, when present, durably.
bool removeRecordFile(const std::string& path);

// The path joined with a name.
std::string joinPath(const std::string& dir, const std::string& name);

}  // namespace vm::upg
