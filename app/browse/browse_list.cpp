/*
 * Turns the mail in the shared Mail buffer into a finished list row and its display cells.
 * buildMailRow copies the mail's own fields, reads partner, sender and receiver one after another
 * through the shared Person buffer, and lets three status bytes pick the colour. Because that
 * buffer is reused, whatever is needed of one person must be taken before the next is read.
 */
#include "app/browse/browse_list.h"

#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {
int32_t displaySetting(int xType, int32_t fallback) {
  int32_t value = 0;
  std::string text;
  return Konfig(8, xType, value, text) ? value : fallback;
}

const PersonRecord& readPerson(uint32_t id) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = id;
  // The id was put into the buffer as the key, so a failed read clears it again and the caller
  // sees a blank record.
  if (p.get(PER::PersonKey) != 0) p.clear();
  return p.rec();
}

std::string mailPersonText(const PersonRecord& person) {
  std::string last = fieldText(person.LASTNAME), first = fieldText(person.FIRSTNAME);
  std::string address = fieldText(person.ADDRESS);
  std::string text;
  if (last.empty())
    text = address;
  else if (first.empty())
    text = last + " " + address;
  else
    text = last + "," + first + " " + address;
  // The cut comes before the clip, so blanks left at the cut are clipped too.
  return std::string(clip(std::string_view(text).substr(0, 95)));
}

int statusColour(std::initializer_list<uint8_t> innermostFirst, int keepColour, int deleteColour) {
  for (uint8_t status : innermostFirst) {
    // With mail 0, partner 1 and database 2 the loop passes the 0 and stops at the partner's keep;
    // the database's delete is not reached.
    if (status == StatusDelete) return deleteColour;
    if (status == StatusKeep) return keepColour;
  }
  return -1;
}

int mailRowColour(uint8_t mailStatus, uint8_t partnerStatus, uint8_t databaseStatus, int keepColour,
                  int deleteColour) {
  return statusColour({mailStatus, partnerStatus, databaseStatus}, keepColour, deleteColour);
}

MailListRow buildMailRow(uint8_t databaseStatus, int keepColour, int deleteColour) {
  const auto& m = Mail().rec();
  MailListRow row;
  row.date = m.DATE;
  row.time = m.TIME;
  row.subject = fieldText(m.SUBJECT);
  row.mailId = m.MAILID;
  row.fromId = m.FROMID;
  row.toId = m.TOID;
  row.pairId = m.PAIRID;
  row.recipType = fieldText(m.RECIPTYPE);
  row.mailStatus = m.DUMMY;
  row.ccr = m.CCR;
  row.partnerStatus = readPerson(row.pairId).DUMMY;
  row.sender = mailPersonText(readPerson(row.fromId));
  row.receiver = mailPersonText(readPerson(row.toId));
  row.colour =
      mailRowColour(row.mailStatus, row.partnerStatus, databaseStatus, keepColour, deleteColour);
  return row;
}

std::vector<std::string> mailRowCells(const MailListRow& row, const std::string& datePicture,
                                      const std::string& timePicture) {
  return {formatDate(row.date, datePicture), formatTime(row.time, timePicture), row.subject,
          row.sender, row.receiver};
}

}  // namespace vm
