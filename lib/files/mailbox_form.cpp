// The mailbox form's completions: insert a mailbox, change its addresses.
#include "lib/files/mailbox_form.h"

#include <filesystem>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/upd_ref.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// The numbers by which OP_CLOSE knows the files used here.
constexpr int kForums = 2, kPerson = 5, kControl = 8, kDbIdent = 22;

// Writes all ten slots, blanks included, so a shorter list also erases the addresses that stood in
// the later ones.
void copyAddresses(ForumsRecord& r,
                   const std::array<std::string, kAlternativeAddresses>& addresses) {
  auto compact = compactAddresses(addresses);
  for (int i = 0; i < kAlternativeAddresses; ++i) setField(r.ALTADDRESS[i], compact[i]);
}

}  // namespace

std::string mailboxEntryProblem(const MailboxEntry& entry) {
  const std::string_view owner = trim(entry.owner);
  if (owner.empty()) return "The MailBox owner name is missing.";
  if (trim(entry.address).empty()) return "The MailBox address is missing.";
  // Measured after trimming: 40 characters with blanks around them pass, 41 do not.
  if (owner.size() > kMailboxOwnerLength)
    return "The MailBox owner name may hold at most " + std::to_string(kMailboxOwnerLength) +
           " characters.";
  return {};
}

std::array<std::string, kAlternativeAddresses> compactAddresses(
    const std::array<std::string, kAlternativeAddresses>& addresses) {
  std::array<std::string, kAlternativeAddresses> out;
  int n = 0;
  for (const auto& a : addresses) {
    std::string_view t = trim(a);
    // Input and output have the same size, so n cannot run past the end. The list "", "a", " ",
    // "b" becomes "a", "b" and eight blanks; longer addresses are cut to 60 characters, and
    // duplicates stay.
    if (!t.empty()) out[n++] = std::string(t.substr(0, kMailAddressLength));
  }
  return out;
}

bool insertMailbox(const MailboxEntry& entry, uint32_t& nextDir) {
  if (!mailboxEntryProblem(entry).empty()) return false;
  const std::string owner(trim(entry.owner));
  const std::string address(trim(entry.address));
  // A directory left over on disk is never adopted.
  const uint32_t dirNumber = makeNewDatabaseDirectory(nextDir, "MailBox");
  if (dirNumber == 0) return false;
  const std::string dirName = databaseDirectory(dirNumber);
  const fs::path dir = fs::path(Mem.FileDir) / dirName;
  std::error_code ec;
  const std::string previousDir = Mem.Dirnamn;
  // Must be set before the files are opened below, so that Person and DbIdent are those of the new
  // directory. After success it stays on the new mailbox.
  Mem.Dirnamn = dirName;
  bool ok = false;
  {
    OP_CLOSE(OpenShared, {kForums, kControl, kPerson, kDbIdent});
    store::Transaction tx;
    tx.begin({&Forums(), &DbIdent(), &Person()}, 5);
    // AddPers returns 0 on success and leaves the owner's record in the Person buffer, from which
    // the id is read next.
    if (!CheckTransaction(tx) && AddPers(address, owner) == 0) {
      const uint32_t personId = Person().rec().PERSONID;
      const uint32_t id = NextNr();
      if (id != 0) {
        auto& forums = Forums();
        forums.clear();
        ForumsRecord& r = forums.rec();
        r.ID = id;
        setField(r.DESCRIPTION, owner);
        setField(r.MAILADDRESS, address);
        copyAddresses(r, entry.alternatives);
        r.DIRNUMBER = dirNumber;
        r.TYPE = 2;
        r.CREATED = today();
        r.PERSONID = personId;
        r.WORDLISTINDEXNEEDSUPDATE = 1;
        // The commit is reached only when both the list record and the identity record were
        // written; the first failure skips the rest.
        ok = UppDat(forums, OpAdd, TransactionMode) && UpdREF(TransactionMode) &&
             tx.commit() == store::Ok;
      }
    }
    // Undone while the files are still open; the block then closes them before the directory is
    // removed below.
    if (tx.active()) tx.rollback();
    OP_CLOSE(CloseCounted, {kDbIdent, kPerson, kControl, kForums});
  }
  if (!ok) {
    // Removes only the directory made by this call. The error code overload keeps a failed removal
    // from throwing.
    fs::remove_all(dir, ec);
    Mem.Dirnamn = previousDir;
    return false;
  }
  // Counts on from the number actually used, which may lie beyond the one passed in: directory 7
  // leaves 8.
  nextDir = dirNumber + 1;
  return true;
}

bool changeMailboxAddresses(uint32_t id,
                            const std::array<std::string, kAlternativeAddresses>& addresses) {
  OP_CLOSE(OpenShared, {kForums});
  auto& forums = Forums();
  forums.clear();
  forums.rec().ID = id;
  bool ok = false;
  // TYPE 2 is what insertMailbox stores; a record of another type, or one whose directory is gone,
  // is left untouched and gives false.
  if (forums.get(FOR::ForumKey) == store::Ok && forums.rec().TYPE == 2 &&
      databaseDirectoryPresent(forums.rec().DIRNUMBER)) {
    const std::string previousDir = Mem.Dirnamn;
    Mem.Dirnamn = databaseDirectory(forums.rec().DIRNUMBER);
    OP_CLOSE(OpenShared, {kDbIdent});
    store::Transaction tx;
    tx.begin({&forums, &DbIdent()}, 5);
    if (!CheckTransaction(tx) && HoldRec(forums, FOR::ForumKey, true)) {
      // Has to follow HoldRec, which reads the record again and would overwrite addresses set
      // earlier.
      copyAddresses(forums.rec(), addresses);
      ok = UppDat(forums, OpPut, TransactionMode) && UpdREF(TransactionMode) &&
           tx.commit() == store::Ok;
    }
    if (tx.active()) tx.rollback();
    OP_CLOSE(CloseCounted, {kDbIdent});
    // Only a failure restores the former directory; after success the changed mailbox stays the
    // current one.
    if (!ok) Mem.Dirnamn = previousDir;
  }
  // Outside the condition, so the opening of Forums is matched when no mailbox was found as well.
  OP_CLOSE(CloseCounted, {kForums});
  return ok;
}

}  // namespace vm
