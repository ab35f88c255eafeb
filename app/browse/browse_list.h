#pragma once
// The rows of the mail browse's list: what each row shows (date, time,
// subject, sender, receiver) and keeps (ids, statuses), its person texts
// and its colour from the stored statuses of the mail, its partner and the
// database.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vm {

struct PersonRecord;

// One row of the list.
struct MailListRow {
  int32_t date = 0;
  int32_t time = 0;
  std::string subject;   // 50
  std::string sender;    // 95
  std::string receiver;  // 95
  std::string recipType;
  uint32_t mailId = 0, fromId = 0, toId = 0, pairId = 0;
  uint8_t mailStatus = 0;
  uint8_t partnerStatus = 0;
  uint8_t ccr = 0;
  int colour = -1;  // text and selected-background colour; -1 the list's own
};

// The number of a display setting; the fallback when it is not set.
int32_t displaySetting(int xType, int32_t fallback);

// Reads a person by id into the Person buffer; a cleared one when missing.
const PersonRecord& readPerson(uint32_t id);

// Status bytes.
enum RecordStatus : uint8_t { StatusNormal = 0, StatusKeep = 1, StatusDelete = 2 };

// The text of a sender or receiver column: the address alone without a
// last name; "Last address" without a first name; else "Last,First address".
std::string mailPersonText(const PersonRecord& person);

// The colour of a row from the statuses that bear on it, the row's own
// first and the widest (the database's) last: the first one marked keep or
// delete decides (a keep shields the row from a delete further out); -1
// when none is marked.
int statusColour(std::initializer_list<uint8_t> innermostFirst, int keepColour, int deleteColour);

// The row colour: delete when the mail is marked delete, or its partner is
// and the mail is not marked keep, or the database is and neither is
// marked keep; else keep when any of the three is; else -1.
int mailRowColour(uint8_t mailStatus, uint8_t partnerStatus, uint8_t databaseStatus, int keepColour,
                  int deleteColour);

// Builds the row of the mail in the Mail buffer, reading its partner,
// sender and receiver (a person that cannot be read gives an empty text).
// The Person buffer is left as read last; Mail's is untouched.
MailListRow buildMailRow(uint8_t databaseStatus, int keepColour, int deleteColour);

// The five cells the list shows, with the date and time pictures.
std::vector<std::string> mailRowCells(const MailListRow& row, const std::string& datePicture,
                                      const std::string& timePicture);

}  // namespace vm
