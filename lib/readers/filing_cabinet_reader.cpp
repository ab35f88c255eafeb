#include "lib/readers/filing_cabinet_reader.h"

#include <algorithm>

#include "lib/readers/mail_staging.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::string_view kSignature = "FCAB";
constexpr std::string_view kMarker = "~CS~FCR~";
// A record is read when its end minus its start is more than this.
constexpr int64_t kShortestRecord = 120;
constexpr std::size_t kNameSize = 40;

// The packed date and time: low 16 bits the time (seconds / 2, minutes,
// hours), high 16 bits the date (day, month, years since 1970).
int32_t packedDate(uint32_t v) {
  const uint32_t d = v >> 16;
  return dayNumber(1970 + static_cast<int>(d >> 9), static_cast<int>((d >> 5) & 0x0F),
                   static_cast<int>(d & 0x1F));
}
int32_t packedTime(uint32_t v) {
  const uint32_t t = v & 0xFFFF;
  const int hours = static_cast<int>(t >> 11), minutes = static_cast<int>((t >> 5) & 0x3F),
            seconds = static_cast<int>(t & 0x1F) * 2;
  if (hours > 23 || minutes > 59 || seconds > 59) return 0;
  return clockValue(hours, minutes, seconds);
}

}  // namespace

StepResult FilingCabinetReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  source_ = source.bytes;
  size_ = source.size;
  records_.clear();
  next_ = 0;
  recordOpen_ = false;
  scanning_ = false;
  endMet_ = false;
  if (source_ == nullptr || !window_.load(*source_, size_) || !window_.holds(kSignature) ||
      !startAfterSignature())
    return StepResult::Skipped;
  scanning_ = true;
  return StepResult::More;
}

// The scan and the conversion start after the file's first 8 bytes: byte 9
// is current, so the first marker can be found at byte 10.
bool FilingCabinetReader::startAfterSignature() { return advance(8); }

StepResult FilingCabinetReader::step(int32_t) { return scanning_ ? scan() : convert(); }

bool FilingCabinetReader::advance(int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (!window_.NextByte()) {
      endMet_ = true;
      return false;
    }
  return true;
}

uint8_t FilingCabinetReader::getByte() {
  if (!advance(1)) return 0;
  return static_cast<uint8_t>(window_.peek(0));
}

uint32_t FilingCabinetReader::getLong() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(getByte()) << (8 * i);
  return endMet_ ? 0 : v;
}

std::string FilingCabinetReader::getString(std::size_t keep) {
  const uint8_t n = getByte();
  std::string s;
  for (uint8_t i = 0; i < n && !endMet_; ++i) {
    const char c = static_cast<char>(getByte());
    if (s.size() < keep) s.push_back(c);
  }
  return endMet_ ? std::string() : s;
}

void FilingCabinetReader::closeRecord(int64_t end) {
  if (recordOpen_ && end - openStart_ > kShortestRecord) records_.push_back({openStart_, end});
  recordOpen_ = false;
}

// One call of the scan: markers up to the call's budget. At the end of the
// file the last record is closed and the window loaded again from the start.
StepResult FilingCabinetReader::scan() {
  const int64_t size = static_cast<int64_t>(window_.size());
  const int64_t budget = std::max<int64_t>(
      1, std::min<int64_t>(static_cast<int64_t>(size_ / 10), kCs3ScanBytesPerStep));
  int64_t advanced = 0;
  bool atEnd = false;
  while (!atEnd) {
    if (window_.count() + 9 >= size) break;
    if (advanced >= budget) return StepResult::More;
    if (!advance(1)) break;
    ++advanced;
    if (!window_.holds(kMarker)) continue;
    closeRecord(window_.count() - 1);
    recordOpen_ = true;
    openStart_ = window_.count();
    atEnd = !advance(7);
    advanced += 7;
  }
  closeRecord(size);
  scanning_ = false;
  endMet_ = false;
  if (records_.empty()) return StepResult::More;  // the conversion's first call ends it
  if (!source_->restart() || !window_.load(*source_, size_) || !startAfterSignature()) {
    records_.clear();
    return StepResult::FileDone;
  }
  return StepResult::More;
}

// One call of the conversion: up to nine queued records.
StepResult FilingCabinetReader::convert() {
  const int64_t first = window_.count();
  int taken = 0;
  while (next_ < records_.size()) {
    if (taken == kCs3RecordsPerStep || window_.count() - first >= kCs3BytesPerStep)
      return StepResult::More;
    const Record r = records_[next_];
    while (window_.count() < r.start) {
      if (window_.count() - first >= kCs3BytesPerStep) return StepResult::More;
      if (!advance(1)) {
        records_.clear();
        return StepResult::FileDone;
      }
    }
    ++next_;
    ++taken;
    // A record that the one before ran into is read from its start when the
    // window still holds it, else passed over.
    if (window_.count() > r.start && !window_.backTo(r.start)) continue;
    if (!advance(7)) break;
    record_ = r;
    if (!readRecord()) break;
  }
  records_.clear();
  return StepResult::FileDone;
}

// Reads the record whose byte 8 is current; false when the file ended.
bool FilingCabinetReader::readRecord() {
  clearStaged(m_);
  recipients_.clear();
  if (record_.end - at(19) < 113 || record_.end - at(126) < 51) return true;
  if (!advance(11)) return false;  // byte 19
  if (window_.peek(0) != 0) return true;
  if (!advance(95)) return false;  // byte 114
  const int kind = window_.peek(0);
  if (kind != 9 && kind != 2) return true;
  if (!advance(4)) return false;
  const uint32_t stamp = getLong();  // bytes 119-122
  if (!advance(4)) return false;     // byte 126
  m_.rec.DATE = packedDate(stamp);
  m_.rec.TIME = packedTime(stamp);

  const std::string subject = getString();
  setField(m_.rec.S_NAME, getString());
  const std::string address = getString();
  const std::string section = getString();
  const std::string forum = getString();
  getString(1);
  getString(1);
  if (endMet_) return false;
  setField(m_.rec.HEADING, subject);
  if (kind == 9) {
    setField(m_.rec.HEADING, withoutCopyOf(subject));
    readMail(address);
  } else {
    readForum(address, section, forum);
  }
  return !endMet_;
}

// The T bytes after the current one when a length is there and its text
// ends within the record; else the short text (mail) or nothing (forum).
std::string FilingCabinetReader::readText(const std::string& shortText) {
  if (following() <= 4) return shortText;
  const uint32_t length = getLong() & 0xFFFF;
  if (endMet_ || static_cast<int64_t>(length) > following()) return shortText;
  std::string text;
  text.reserve(length);
  for (uint32_t i = 0; i < length && !endMet_; ++i) {
    const char c = static_cast<char>(getByte());
    if (text.size() < kMaxMessageText) text.push_back(c);
  }
  if (endMet_) return shortText;
  cleanCisText(kind_, text);
  return text;
}

void FilingCabinetReader::readForum(const std::string& address, const std::string& section,
                                    const std::string& forum) {
  const ImportRunContext& o = services_->options();
  if (!o.ImpForumWanted) {
    services_->countSkipped();
    return;
  }
  setField(m_.rec.S_CISADRESS, address);
  setField(m_.rec.SEC_DESCRIPTION, section);
  const std::string name = withoutCisPrefix(clip(forum));
  if (name.empty()) {
    services_->countSkipped();  // no database to file it in
    return;
  }
  setField(m_.rec.FOR_DESCRIPTION, name);
  kind_ = 1;
  const bool taken = targetDatabase(*services_, name, m_.rec, kind_);
  target_ = m_.rec.INTERNAL;
  if (!taken) {
    services_->countSkipped();
    return;
  }
  advance(2);
  getString();
  m_.rec.SECTIONNUMBER = getByte();
  advance(4);
  setField(m_.rec.R_NAME, getString());
  setField(m_.rec.R_CISADRESS, getString());
  advance(4);
  m_.rec.MSGNUMBER = getLong();
  m_.rec.REFNUMBER = getLong();
  advance(10);
  if (endMet_) return;
  if (!o.ImpReimport && services_->InSaveFile(target_, m_.rec.MSGNUMBER)) {
    services_->countSkipped();
    return;
  }
  m_.text = readText(std::string());
  if (endMet_) return;
  services_->stage(m_);
}

void FilingCabinetReader::readMail(const std::string& address) {
  const ImportRunContext& o = services_->options();
  if (!o.ImpMailWanted) {
    services_->countSkipped();
    return;
  }
  const std::string mailbox(
      clip(std::string_view(o.ImpOwnName).substr(0, std::min(o.ImpOwnName.size(), kNameSize))));
  setField(m_.rec.FOR_DESCRIPTION, mailbox);
  kind_ = 2;
  const bool taken = targetDatabase(*services_, mailbox, m_.rec, kind_);
  target_ = m_.rec.INTERNAL;
  if (!taken) {
    services_->countSkipped();
    return;
  }
  m_.rec.MSGNUMBER = m_.rec.REFNUMBER = services_->takeNumber();

  uint8_t direction = MailSent;
  std::string from(clip(address));
  std::string name = fieldText(m_.rec.S_NAME);
  if (from.empty()) {
    name = mailbox;
    from = o.ImpOwnAddress;
  } else {
    if (from.size() >= 9 && upper(from.substr(0, 9)) == "INTERNET:") from.erase(0, 9);
    std::string other;
    direction = services_->OwnAddress(3, target_, from, other);
    if (direction == MailSent) {
      name = mailbox;
    } else {
      cleanCisPerson(name, from);
    }
  }
  m_.rec.MAILTYPE = direction;
  setField(m_.rec.S_NAME, name);
  setField(m_.rec.S_CISADRESS, from);

  // The rest of the mail; a mail too short for it is passed over.
  if (following() <= 50) return;
  advance(2);
  getString();
  const uint8_t copies = getByte();
  advance(6);
  getString();
  const std::string shortText = getString(60);
  const uint8_t marker = getByte();
  if (endMet_ || following() <= 20) return;
  if (copies > 1) {
    if (clip(shortText).empty()) {
      advance(10);
    } else {
      for (int i = 1; i < copies && !endMet_; ++i) {
        advance(6);
        getString();
        advance(1);
      }
    }
  }
  getString();
  advance(12);
  getString();
  getString();
  advance(3);
  if (endMet_ || following() <= 20) return;
  const uint8_t count = getByte();
  advance(1);
  for (int i = 0; i < count && !endMet_; ++i) {
    CisRecipient r;
    r.name = getString();
    r.address = getString();
    advance(3);
    if (endMet_) return;
    r.type = "TO";
    r.direction = direction;
    recipients_.push_back(std::move(r));
    if (following() <= 20) break;
  }
  if (endMet_) return;
  m_.text = marker == 3 ? shortText : readText(shortText);
  if (endMet_) return;
  stageCisMail(*services_, m_, recipients_, CarbonCopyType::AlwaysCC);
}

}  // namespace vm
