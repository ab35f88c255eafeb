/*
 * Edits one person and saves it with whatever depends on its name. The constructor copies the
 * record twice: snapshot_ is what the file should still contain, working_ is what gets written.
 * save() compares, writes and re-points inside one transaction, and moves the snapshot forward
 * only after the commit.
 */
#include "app/persons/person_edit.h"

#include <cstring>

#include "app/persons/person_refs.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/upd_ref.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::persons {

// The Person buffer must hold the person to edit. Its position is kept because save() reads the
// record again by position.
PersonEdit::PersonEdit()
    : snapshot_(Person().rec()),
      working_(Person().rec()),
      position_(Person().position()),
      oldLastName_(fieldView(Person().rec().LASTNAME)) {
  busy_.raise();
}

std::string PersonEdit::title() const {
  if (Mem.ForumType == 2) return " Update Mail Partner name";
  if (Mem.ForumType == 3) return " Update Newsgroup Participant name";
  return " Update Forum Member name";
}

PersonEdit::Save PersonEdit::save() {
  const bool mail = mailDatabase();
  store::RecordFile& refs =
      mail ? static_cast<store::RecordFile&>(Mail()) : static_cast<store::RecordFile&>(MsgNmbr());
  std::vector<store::RecordFile*> files{&refs, &Person()};
  if (mail) files.push_back(&Forums());
  store::Transaction t;
  t.begin(files, 5);
  if (CheckTransaction(t)) return Save::NotBegun;
  auto& p = Person();
  PersonRecord onFile{};
  if (p.getByPosition(position_) == store::Ok) {
    onFile = p.rec();
  } else {
    // A record that is gone is compared as a cleared one, so it differs from the snapshot and is
    // reported as changed.
    p.clear();
    onFile = p.rec();
  }
  if (std::memcmp(&onFile, &snapshot_, sizeof onFile) != 0) {
    message(kChangedByOther, "Warning!", Icon::None, BtnOk);
    // The file's version replaces the edited values, so the entered changes are dropped and the
    // next save compares against what is on file now.
    snapshot_ = onFile;
    working_ = onFile;
    oldLastName_ = std::string(fieldView(onFile.LASTNAME));
    t.rollback();
    return Save::ChangedByOther;
  }
  p.rec() = working_;
  if (!UppDat(p, OpPut, TransactionMode)) return Save::WriteFailed;
  std::string description;
  const bool owner = mail && working_.PERSONID == Mem.PersonID;
  if (owner) {
    auto& f = Forums();
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    if (f.get(FOR::ForumKey) == store::Ok) {
      description =
          clipped(fieldView(working_.FIRSTNAME)) + " " + std::string(fieldView(working_.LASTNAME));
      setField(f.rec().DESCRIPTION, description);
      if (!UppDat(f, OpPut, TransactionMode)) return Save::WriteFailed;
      // Read back from the record, so the name kept in memory is what the field really holds.
      description = clipped(fieldView(f.rec().DESCRIPTION));
    }
  }
  const std::string newLast(fieldView(working_.LASTNAME));
  // The second test catches differences that the padded comparison treats as equal.
  if (comparePadded(newLast, oldLastName_) != 0 || newLast != oldLastName_) {
    if (!repointReferences(working_.PERSONID, oldLastName_, working_.PERSONID, newLast))
      return Save::WriteFailed;
  }
  if (t.commit() != store::Ok) {
    CheckTransactionError(t.lastError(), t.lastErrorText());
    return Save::WriteFailed;
  }
  // The mailbox's name and identity file follow only what was committed.
  if (owner && !description.empty()) {
    Mem.Description = description;
    UpdREF(7);
  }
  snapshot_ = working_;
  oldLastName_ = newLast;
  return Save::Saved;
}

}  // namespace vm::persons
