/*
 * Builds the identity record from the Forums buffer, compares it with the first stored one and
 * adds or updates only on a difference. The file is opened and closed around this.
 */
#include "lib/files/upd_ref.h"

#include <cstring>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The identity record for the Forums record in the buffer.
DbIdentRecord identityOf(const ForumsRecord& db) {
  // Starts from a cleared buffer, as the later comparison covers every byte, including fields not
  // set here.
  DbIdent().clear();
  DbIdentRecord r = DbIdent().rec();
  r.TYPE = db.TYPE;
  std::memcpy(r.DESCRIPTION, db.DESCRIPTION, sizeof r.DESCRIPTION);
  if (db.TYPE == 2) {
    r.PERSONID = static_cast<int32_t>(db.PERSONID);
    std::memcpy(r.MAILADDRESS, db.MAILADDRESS, sizeof r.MAILADDRESS);
    // Stops at the first blank address; later ones stay cleared.
    for (int i = 0; i < 10 && !fieldBlank(db.ALTADDRESS[i]); ++i)
      std::memcpy(r.ALTADDRESS[i], db.ALTADDRESS[i], sizeof r.ALTADDRESS[i]);
  }
  return r;
}

// Writes the record unless the stored one is equal.
bool writeIdentity(const DbIdentRecord& built, int mode) {
  auto& file = DbIdent();
  if (file.records() == 0) {
    file.rec() = built;
    return UppDat(file, OpAdd, mode);
  }
  file.set();
  // Reading overwrites the file's buffer, which is why the new record is passed in as a copy.
  if (file.next() != store::Ok) return true;
  if (std::memcmp(&file.rec(), &built, sizeof built) == 0) return true;
  file.rec() = built;
  return UppDat(file, OpPut, mode);
}

}  // namespace

bool UpdREF(int mode) {
  OP_CLOSE(OpenShared, {FileNo::DbIdent});
  bool ok = writeIdentity(identityOf(Forums().rec()), mode);
  OP_CLOSE(CloseCounted, {FileNo::DbIdent});
  return ok;
}

}  // namespace vm
