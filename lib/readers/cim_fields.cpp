/*
 * Cleans the names, addresses, subjects and texts of service mail and stages one mail as one
 * record or several. stageCisMail branches on the mail's direction and its recipient count, fills
 * the receiver fields of the caller's record and hands it to the run's services. Number, sender,
 * MAILTYPE and text must be in the record by then, since every record staged from the mail reuses
 * them.
 */
#include "lib/readers/cim_fields.h"

#include <algorithm>

#include "lib/readers/mime_strip.h"
#include "lib/readers/text_cleanup.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::size_t kNameSize = 40;
constexpr std::size_t kAddressSize = 60;

std::string mailboxName(const ReaderServices& s) {
  const std::string& n = s.options().ImpOwnName;
  // CimReader::readMail cuts the own name the same way for FOR_DESCRIPTION, so R_NAME and the
  // mailbox name agree.
  return std::string(clip(std::string_view(n).substr(0, std::min(n.size(), kNameSize))));
}

void setReceiver(StagedMessage& m, std::string_view name, std::string_view address,
                 std::string_view type) {
  setField(m.rec.R_NAME, name);
  setField(m.rec.R_CISADRESS, address);
  setField(m.rec.RECIPTYPE, type);
}

// The entry as the receiver of a sent mail, cleaned as a sender is.
void setCleanedReceiver(StagedMessage& m, const CisRecipient& r) {
  std::string name = r.name, address = r.address;
  cleanCisPerson(name, address);
  setReceiver(m, name, address, r.type);
}

}  // namespace

void cleanCisPerson(std::string& name, std::string& address) {
  std::string n(clip(name));
  // The size test keeps a lone quote, which is both front and back, from making size() - 2 wrap
  // around.
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  std::string_view a = clip(address);
  // Only 40 characters are compared, so a name cut to 40 still matches its 55-character address.
  if (!n.empty() && n == clip(a.substr(0, std::min(a.size(), kNameSize)))) n.clear();
  name = n;
  address = CleanAddress(kAddressSize, a);
}

std::string withoutCisPrefix(std::string_view forum) {
  // A bare "CIS:" comes out empty; CimReader then counts the message or thread as skipped.
  if (forum.size() >= 4 && upper(forum.substr(0, 4)) == "CIS:") forum.remove_prefix(4);
  return std::string(forum);
}

std::string withoutCopyOf(std::string_view subject) {
  // The bound matters for a subject of exactly "Copy of:", 8 characters long, where 9 would
  // overrun.
  if (subject.starts_with("Copy of:"))
    subject.remove_prefix(std::min<std::size_t>(9, subject.size()));
  return std::string(subject);
}

void cleanCisText(uint8_t mode, std::string& text) {
  std::size_t length = text.size();
  if (text.starts_with("@l")) {
    text.erase(0, 2);
    length = text.size();
    if (!ReflowLF(mode, kMaxMessageText, text, length))
      ReflowAt(mode, kMaxMessageText, text, length);
  } else if (!ReflowAt(mode, kMaxMessageText, text, length)) {
    ReflowLF(mode, kMaxMessageText, text, length);
  }
}

int stageCisMail(ReaderServices& s, StagedMessage& m, const std::vector<CisRecipient>& recipients,
                 CarbonCopyType ccType) {
  // Any MAILTYPE other than MailSent takes the received path.
  const bool received = m.rec.MAILTYPE != MailSent;
  const std::string ownName = mailboxName(s);
  const std::string& ownAddress = s.options().ImpOwnAddress;
  if (recipients.empty()) {
    if (!received) return 0;
    setReceiver(m, ownName, ownAddress, "NN");
    s.stage(m);
    return 1;
  }
  if (recipients.size() == 1) {
    const CisRecipient& r = recipients.front();
    if (received) {
      setReceiver(m, ownName, ownAddress, r.type);
    } else {
      setCleanedReceiver(m, r);
    }
    s.stage(m);
    return 1;
  }
  if (received) {
    for (const CisRecipient& r : recipients) {
      CCRTempRecord row{};
      // MAILID ties the row to its mail, so REFNUMBER must be final before this call.
      row.MAILID = m.rec.REFNUMBER;
      setField(row.R_NAME, r.name);
      setField(row.R_CISADRESS, r.address);
      setField(row.RECIPTYPE, ccType == CarbonCopyType::AlwaysCC ? "CC" : r.type);
      s.stageCarbonCopy(row);
    }
    m.rec.MAILTYPE = MailReceived;
    setReceiver(m, ownName, ownAddress,
                ccType == CarbonCopyType::AlwaysCC ? "TO" : recipients.front().type);
    s.stage(m);
    return 1;
  }
  int staged = 0;
  for (const CisRecipient& r : recipients) {
    // The first entry keeps the caller's number: three recipients draw only two new ones.
    if (staged > 0) m.rec.MSGNUMBER = m.rec.REFNUMBER = s.takeNumber();
    setCleanedReceiver(m, r);
    s.stage(m);
    ++staged;
  }
  return staged;
}

}  // namespace vm
