#pragma once
// Deleting the active database once every database file is closed: its
// files are removed by pattern from its directory, the directory itself,
// and the database leaves the predefined imports, the task items and the
// database list.
//
// The removal acts only on a directory that is surely the database's own:
// the database id must be set, the directory name must be "F" followed by
// the database's directory number, and the base directory an absolute
// path. Anything else (an empty or foreign name would point the patterns at
// the data directory itself) removes nothing.
//
// Beside the patterns' files, the files the record drivers leave beside
// theirs after a kill (journals, hubs, super-journals, files being made,
// lock files) are removed before the directory; a directory that stays is
// reported, never taken for a deletion.
#include <string>

namespace vm {

enum class DeleteResult {
  Deleted,         // files, directory and list entry removed
  FilesKept,       // a pattern failed after the first: list entry removed
  DirectoryKept,   // every file pattern done, the directory stays: list entry removed
  NothingRemoved,  // the "*.TPS" pattern failed: the database stays listed
  Refused,         // not a database directory: nothing touched
};

// Deletes the database of the current-database globals; in every case the
// active database is forgotten (Mem.ForumNumber := 0).
DeleteResult DeleteActiveDatabase();

// Says in a box what a deletion left behind (its directory with files that
// are not the database's, or files and directory, or the whole database);
// nothing for a whole deletion or a refusal, and no box in an unattended
// run. `directory` is the database directory that was to go.
void reportDeletion(DeleteResult result, const std::string& directory);

}  // namespace vm
