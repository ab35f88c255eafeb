#pragma once
// The person form's logic (UPDATEPERSON): the snapshot taken at opening,
// the change check on Save, the rewrite of the sort fields of the person's
// messages or mail when the last name changed, and the mailbox's name when
// the owner is renamed. While the form is open it holds the busy count, so
// that no scheduled task (a purge or a merge of this database among them)
// starts under it.
#include <cstdint>
#include <string>

#include "lib/files/busy.h"
#include "lib/files/records.h"

namespace vm::persons {

inline constexpr const char* kChangedByOther =
    "The record has just been changed by another user!\r\nTry again!";

class PersonEdit {
 public:
  // Takes the person in the Person buffer (read from the file) and raises
  // the busy count; it is lowered when the form ends.
  PersonEdit();

  // The title by the kind of the current database.
  std::string title() const;
  // The record as the form shows and edits it.
  PersonRecord& working() { return working_; }

  enum class Save { Saved, ChangedByOther, WriteFailed, NotBegun };
  // Saved: GlobalResponse 1, the form closes. ChangedByOther: the form
  // shows the other user's record. WriteFailed: rolled back, the form
  // stays. NotBegun: the transaction could not begin, the form closes.
  Save save();

 private:
  PersonRecord snapshot_{};
  PersonRecord working_{};
  store::Position position_ = 0;
  std::string oldLastName_;
  BusyHold busy_;
};

}  // namespace vm::persons
