#include "app/frame/current_db.h"

#include <string>

#include "app/upkeep/upkeep_marker.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {

uint8_t CurrentDbStatus = 0;

void setCurrentDatabase(const ForumsRecord& f) {
  Mem.Description = fieldText(f.DESCRIPTION);
  Mem.Dirnamn = "F" + std::to_string(f.DIRNUMBER);
  Mem.ForumNumber = f.ID;
  CurrentDbStatus = f.DUMMY;
  Mem.ForumType = f.TYPE;
  Mem.IndexType = f.INDEXTYPE;
  Mem.PersonID = f.PERSONID;
  Mem.WordListIndexNeedsUpdate = f.WORDLISTINDEXNEEDSUPDATE;
  // Clean-up that a stopped run left is done before anything reads the
  // database.
  (void)upkeep::MendUpkeep();
}

}  // namespace vm
