// Start-up of the word index (procedure starter code 216).
#include "lib/files/records.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/word_tables.h"

namespace vm {

// The driver option first, then the tables; from now on what a killed
// indexing run left is mended before a word-index file opens.
void InitWordTables() {
  MasIdx().sendOption("FULLBUILD=OFF");
  FillWordTables();
  MendIndexBeforeOpen();
}

}  // namespace vm
