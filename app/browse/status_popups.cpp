/*
 * Applies a status choice to one record and keeps the caller's copy in step with the file. A
 * choice comes from the preset or the menu, is split into a status value and a record group, and
 * goes through writeStatus; settle then decides what the caller sees.
 */
#include "app/browse/status_popups.h"

#include "app/browse/popup_menu.h"
#include "app/frame/current_db.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"

namespace vm {
namespace {

// Holds the record by its key (the caller has set the key fields), sets
// the byte and writes it back; false when the hold or the put failed (the
// standard boxes have been shown).
template <class File, class Setter>
bool writeStatus(File& file, int key, uint8_t value, Setter set) {
  // The status goes in after the hold, not before it, since the callers have cleared the buffer
  // and set nothing but the key.
  if (!HoldRec(file, key, true)) return false;
  set(file.rec(), value);
  return UppDat(file, OpPut, ReportMode);
}

// The database's own status.
bool setDatabaseStatus(uint8_t value) {
  auto& f = Forums();
  f.clear();
  f.rec().ID = Mem.ForumNumber;
  // CurrentDbStatus changes only after the write succeeded, so it cannot run ahead of the stored
  // byte.
  if (!writeStatus(f, FOR::ForumKey, value, [](auto& r, uint8_t v) { r.DUMMY = v; })) return false;
  CurrentDbStatus = value;
  return true;
}

// The choice from the preset or the menu.
int chooseItem(int preset, const char* items) {
  return preset != 0 ? preset : showPopupMenu(items);
}

// The caller's byte takes the value, and its old value back on failure.
int settle(int choice, bool written, uint8_t old, uint8_t& status) {
  if (written) return choice;
  status = old;
  return 0;
}

}  // namespace

int MailStatusPopup(int preset, uint32_t mailId, uint32_t partnerId, uint8_t& status) {
  const int choice = chooseItem(preset, kMailStatusItems);
  // Stops a closed menu (0) and presets out of range before the status is touched.
  if (choice < 1 || choice > 9) return 0;
  // Choice 6 gives (6 - 1) % 3 = 2, delete, and (6 - 1) / 3 = 1, the partner. The old value is
  // kept for settle.
  const uint8_t value = static_cast<uint8_t>((choice - 1) % 3), old = status;
  status = value;
  bool written = false;
  switch ((choice - 1) / 3) {
    case 0:
      written = setDatabaseStatus(value);
      break;
    case 1: {
      auto& f = Person();
      f.clear();
      f.rec().PERSONID = partnerId;
      written = writeStatus(f, PER::PersonKey, value, [](auto& r, uint8_t v) { r.DUMMY = v; });
      break;
    }
    // Choices 7 to 9 give group 2, the single mail.
    default: {
      auto& f = Mail();
      f.clear();
      f.rec().MAILID = mailId;
      written = writeStatus(f, MAI::IdKey, value, [](auto& r, uint8_t v) { r.DUMMY = v; });
      break;
    }
  }
  return settle(choice, written, old, status);
}

int ForumStatusPopup(int preset, uint32_t msgNumber, uint32_t threadNumber, uint32_t sectionId,
                     uint8_t& status) {
  const int choice = chooseItem(preset, kForumStatusItems);
  // Twelve items here, as forums have a thread group that mail lacks; the separators are not
  // counted.
  if (choice < 1 || choice > 12) return 0;
  const uint8_t value = static_cast<uint8_t>((choice - 1) % 3), old = status;
  status = value;
  bool written = false;
  // One generic setter serves the three record types below, each of which has the same status
  // field.
  auto dummy = [](auto& r, uint8_t v) { r.DUMMY = v; };
  // Choice 12 gives 11 / 3 = 3, the message, with value 11 % 3 = 2, delete. The order of the cases
  // must follow the groups in kForumStatusItems.
  switch ((choice - 1) / 3) {
    case 0:
      written = setDatabaseStatus(value);
      break;
    case 1: {
      auto& f = Sections();
      f.clear();
      f.rec().SECSYSID = sectionId;
      written = writeStatus(f, SEC::SysIdKey, value, dummy);
      break;
    }
    case 2: {
      auto& f = Threads();
      f.clear();
      f.rec().THREADNUMBER = threadNumber;
      written = writeStatus(f, THR::ThreadKey, value, dummy);
      break;
    }
    default: {
      auto& f = MsgNmbr();
      f.clear();
      f.rec().MSGNUMBER = msgNumber;
      written = writeStatus(f, MSG::IdKey, value, dummy);
      break;
    }
  }
  // On failure the caller's byte goes back to its old value and the result is 0, the same as for a
  // closed menu.
  return settle(choice, written, old, status);
}

bool ConfirmDatabaseDeletion() {
  // Tested before the box is built, so an unattended run never waits for an answer.
  if (unattended()) return false;
  return message(
             "Do you really want to delete all messages in this database? If you do, the entire "
             "database directory will be removed.",
             " Database marked for deletion!", Icon::Question, BtnOk | BtnCancel,
             BtnCancel) == BtnOk;
}

}  // namespace vm
