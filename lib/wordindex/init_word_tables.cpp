// Start-up of the word index (procedure starter code 216).
#include "lib/files/records.h"
#include "lib/wordindex/index_journal.h"
#include "lib/wordindex/word_finder.h"
#include "lib/wordindex/word_tables.h"

namespace vm {

// The driver option first, then the tables; from now on what a killed
// indexing run left is mended before a word-index file opens, and the word
// list opened to be read readies the first scan.
void InitWordTables() {
  MasIdx().sendOption("FULLBUILD=OFF");
  FillWordTables();
  MendIndexBeforeOpen();
  ReadyWordScanOnOpen();
}

}  // namespace vm
