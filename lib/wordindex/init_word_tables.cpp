// Start-up of the word index (procedure starter code 216).
#include "lib/files/records.h"
#include "lib/wordindex/word_tables.h"

namespace vm {

// The driver option first, then the tables.
void InitWordTables() {
  MasIdx().sendOption("FULLBUILD=OFF");
  FillWordTables();
}

}  // namespace vm
