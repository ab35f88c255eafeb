// The CIM reader's steps, by record type:
//   mail (1)           header, recipient lists, text -> stageCisMail
//   forum message (2)  header block of length H, block of length L, numbers,
//                      section and forum, text       -> one record
//   forum thread (3)   thread header, then message records up to the end of
//                      the file, each with its text length T
// The staging record is cleared once per file: thread messages share the
// forum, section and subject of the thread header.
#include "lib/readers/cim_reader.h"

#include <algorithm>

#include "lib/readers/mail_staging.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

// ---- CimCursor --------------------------------------------------------------

void CimCursor::reset(ByteSource* source, uint64_t size) {
  source_ = source;
  record_.clear();
  pos_ = 0;
  consumed_ = 0;
  size_ = source ? size : 0;
  endMet_ = false;
}

// The next record of the source; a short or missing record ends the file
// where it ends, so a source shorter than its announced size never yields
// stale bytes.
bool CimCursor::load() {
  pos_ = 0;
  if (source_->readRecord(record_) != SourceStatus::Ok || record_.empty()) {
    record_.clear();
    size_ = consumed_;
    return false;
  }
  if (record_.size() < kSourceRecordSize) size_ = std::min(size_, consumed_ + record_.size());
  return consumed_ < size_;
}

bool CimCursor::next(uint8_t& b) {
  b = 0;
  if (consumed_ >= size_ || (pos_ >= record_.size() && !load())) {
    endMet_ = true;
    return false;
  }
  b = static_cast<uint8_t>(record_[pos_++]);
  ++consumed_;
  return true;
}

uint8_t CimCursor::byte() {
  uint8_t b = 0;
  next(b);
  return b;
}

uint16_t CimCursor::u16() {
  uint8_t lo = 0, hi = 0;
  if (!next(lo) || !next(hi)) return 0;
  return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t CimCursor::u32() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!next(b)) return 0;
    v |= static_cast<uint32_t>(b) << (8 * i);
  }
  return v;
}

std::string CimCursor::str(std::size_t keep) {
  uint8_t n = 0;
  if (!next(n)) return {};
  std::string s = take(n, keep);
  if (endMet_) return {};
  return s;
}

void CimCursor::skip(uint64_t n) {
  if (n > remaining()) {
    endMet_ = true;
    n = remaining();
  }
  while (n > 0) {
    if (pos_ >= record_.size() && !load()) {
      endMet_ = true;
      return;
    }
    uint64_t step = std::min<uint64_t>(n, record_.size() - pos_);
    step = std::min(step, remaining());
    pos_ += static_cast<std::size_t>(step);
    consumed_ += step;
    n -= step;
  }
}

std::string CimCursor::take(uint64_t n, std::size_t keep) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min<uint64_t>({n, keep, remaining()})));
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (!next(b)) break;
    if (out.size() < keep) out.push_back(static_cast<char>(b));
  }
  return out;
}

// ---- CimReader --------------------------------------------------------------

namespace {

constexpr std::string_view kSignature = "VIS000\x1A";
constexpr std::size_t kNameSize = 40;

// A DATE3 or the date of a STAMP7: day, month, years since 1970.
int32_t dateOf(uint8_t day, uint8_t month, uint8_t years) {
  return dayNumber(1970 + years, month, day);
}

// A mail's date goes through its text form "dd-Mon-yy", which keeps two
// year digits; they are read back as 1970 to 2069.
int32_t mailDateOf(uint8_t day, uint8_t month, uint8_t years) {
  if (month < 1 || month > 12) return 0;
  int yy = (1970 + years) % 100;
  return dayNumber(yy >= 70 ? 1900 + yy : 2000 + yy, month, day);
}

// A TIME3 (seconds, minutes, hours) as a clock value; 0 when it is no time
// of day.
int32_t timeOf(uint8_t seconds, uint8_t minutes, uint8_t hours) {
  if (hours > 23 || minutes > 59 || seconds > 59) return 0;
  return clockValue(hours, minutes, seconds);
}

}  // namespace

StepResult CimReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  cursor_.reset(source.bytes, source.size);
  clearStaged(m_);
  recipients_.clear();
  phase_ = Phase::Start;
  return source.bytes && source.size > 0 ? StepResult::More : StepResult::FileDone;
}

StepResult CimReader::step(int32_t) {
  const uint64_t start = cursor_.consumed();
  if (phase_ == Phase::Start) return readFile();
  while (phase_ == Phase::ThreadMessages && cursor_.remaining() > 0) {
    if (cursor_.consumed() - start >= kCimBytesPerStep) return StepResult::More;
    readThreadMessage();
  }
  phase_ = Phase::Done;
  return StepResult::FileDone;
}

StepResult CimReader::readFile() {
  phase_ = Phase::Done;
  if (cursor_.take(kSignature.size(), kSignature.size()) != kSignature) return StepResult::FileDone;
  headerLength_ = cursor_.u16();
  uint8_t type = cursor_.byte();
  if (cursor_.endMet()) return StepResult::FileDone;
  switch (type) {
    case 1:
      readMail();
      break;
    case 2:
      readForumMessage();
      break;
    case 3:
      if (readThreadHeader()) {
        phase_ = Phase::ThreadMessages;
        return step(0);
      }
      break;
    default:
      break;
  }
  return StepResult::FileDone;
}

// ImpForum operation 5 with the kind; false when the database takes no
// imports or the run only creates databases.
bool CimReader::takesMessages(const std::string& name, uint8_t& kind) {
  const bool taken = targetDatabase(*services_, name, m_.rec, kind);
  target_ = m_.rec.INTERNAL;
  return taken;
}

void CimReader::readRecipients(std::size_t count, const char* type, uint8_t direction) {
  for (std::size_t i = 0; i < count && !cursor_.endMet(); ++i) {
    CisRecipient r;
    r.name = cursor_.str();
    r.address = cursor_.str();
    cursor_.skip(4);
    r.type = type;
    r.direction = direction;
    if (!cursor_.endMet()) recipients_.push_back(std::move(r));
  }
}

// The text from the current byte: `length` bytes, of which kCimMaxText are
// kept, cleaned in the mode of the target's kind.
std::string CimReader::readText(uint64_t length) {
  std::string text = cursor_.take(length, kCimMaxText);
  cleanCisText(kind_, text);
  return text;
}

void CimReader::readMail() {
  const ImportRunContext& o = services_->options();
  if (!o.ImpMailWanted) {
    services_->countSkipped();
    return;
  }
  std::string mailbox(
      clip(std::string_view(o.ImpOwnName).substr(0, std::min(o.ImpOwnName.size(), kNameSize))));
  kind_ = 2;
  if (!takesMessages(mailbox, kind_)) {
    services_->countSkipped();
    return;
  }
  setField(m_.rec.FOR_DESCRIPTION, mailbox);

  CimCursor& c = cursor_;
  c.skip(16);
  for (int i = 0; i < 4; ++i) c.str();
  c.u16();
  uint8_t seconds = c.byte(), minutes = c.byte(), hours = c.byte();
  uint8_t day = c.byte(), month = c.byte(), years = c.byte();
  c.skip(6);
  setField(m_.rec.HEADING, withoutCopyOf(c.str()));
  m_.rec.DATE = mailDateOf(day, month, years);
  m_.rec.TIME = timeOf(seconds, minutes, hours);

  std::string name = c.str(), address = c.str();
  cleanCisPerson(name, address);
  std::string other;
  uint8_t direction = services_->OwnAddress(3, target_, address, other);
  m_.rec.MAILTYPE = direction;
  if (direction == MailSent) name = mailbox;
  setField(m_.rec.S_NAME, name);
  setField(m_.rec.S_CISADRESS, address);

  recipients_.clear();
  readRecipients(c.byte(), "TO", direction);
  c.skip(2);
  readRecipients(c.u16(), "TO", direction);
  c.u16();
  if (c.byte() == 4) {
    services_->countSkipped();
    return;
  }
  readRecipients(c.byte(), "CC", direction);
  readRecipients(c.byte(), "BC", direction);
  c.str();
  c.skip(17);
  c.str();
  for (uint8_t groups = c.byte(); groups > 0 && !c.endMet(); --groups) {
    c.skip(1);
    c.u32();
    c.str();
    c.str();
    c.byte();
    c.skip(4);
    c.str();
  }
  c.skip(1);
  readRecipients(c.u16(), "CC", direction);
  readRecipients(c.u16(), "BC", direction);
  if (c.endMet() || c.remaining() == 0) {
    services_->countSkipped();
    return;
  }

  m_.rec.MSGNUMBER = m_.rec.REFNUMBER = services_->takeNumber();
  m_.text = readText(std::min<uint64_t>(c.remaining(), kCimMaxText));
  if (stageCisMail(*services_, m_, recipients_, CarbonCopyType::EntryType) == 0)
    services_->countSkipped();
}

void CimReader::readForumMessage() {
  const ImportRunContext& o = services_->options();
  if (!o.ImpForumWanted) return;
  CimCursor& c = cursor_;
  c.skip(headerLength_ > 0 ? headerLength_ - 1u : 0u);

  const uint16_t blockLength = c.u16();
  const uint64_t blockStart = c.consumed();
  c.skip(4);
  uint8_t day = c.byte(), month = c.byte(), years = c.byte();
  m_.rec.DATE = dateOf(day, month, years);
  c.skip(6);
  setField(m_.rec.HEADING, c.str());
  setField(m_.rec.S_NAME, c.str());
  setField(m_.rec.S_CISADRESS, c.str());
  c.skip(1);
  setField(m_.rec.R_NAME, c.str());
  setField(m_.rec.R_CISADRESS, c.str());
  c.skip(4);
  const uint64_t used = c.consumed() - blockStart;
  if (used < blockLength) c.skip(blockLength - used);

  c.skip(2);
  m_.rec.MSGNUMBER = c.u32();
  m_.rec.REFNUMBER = c.u32();
  c.skip(9);
  m_.rec.SECTIONNUMBER = c.byte();
  setField(m_.rec.SEC_DESCRIPTION, c.str());
  const std::string forum = withoutCisPrefix(clip(c.str()));
  if (c.endMet()) return;  // cut inside its header: nothing staged
  if (forum.empty()) {
    services_->countSkipped();  // no database to file it in
    return;
  }
  setField(m_.rec.FOR_DESCRIPTION, forum);
  kind_ = 1;
  if (!takesMessages(forum, kind_)) {
    services_->countSkipped();
    return;
  }
  if (!o.ImpReimport && services_->InSaveFile(target_, m_.rec.MSGNUMBER)) {
    services_->countSkipped();
    return;
  }
  c.skip(1);
  c.u32();
  c.u32();
  c.skip(c.byte());
  if (c.endMet() || c.remaining() == 0) return;
  m_.text = readText(std::min<uint64_t>(c.remaining(), kCimMaxText));
  services_->stage(m_);
}

bool CimReader::readThreadHeader() {
  if (!services_->options().ImpForumWanted) return false;
  CimCursor& c = cursor_;
  c.skip(headerLength_ > 0 ? headerLength_ - 1u : 0u);
  c.skip(2);
  const uint8_t section = c.byte();
  const std::string forum = withoutCisPrefix(clip(c.str()));
  c.u32();
  const std::string sectionName = c.str();
  c.skip(c.byte());
  c.u16();
  const std::string subject = c.str();
  c.skip(4);
  if (c.endMet()) return false;
  if (forum.empty()) {
    services_->countSkipped();
    return false;
  }
  setField(m_.rec.FOR_DESCRIPTION, forum);
  kind_ = 1;
  if (!takesMessages(forum, kind_)) {
    services_->countSkipped();
    return false;
  }
  m_.rec.SECTIONNUMBER = section;
  setField(m_.rec.SEC_DESCRIPTION, sectionName);
  setField(m_.rec.HEADING, subject);
  return true;
}

void CimReader::readThreadMessage() {
  CimCursor& c = cursor_;
  c.skip(2);
  m_.rec.MSGNUMBER = c.u32();
  m_.rec.REFNUMBER = c.u32();
  c.skip(9);
  c.skip(4);
  uint8_t day = c.byte(), month = c.byte(), years = c.byte();
  m_.rec.DATE = dateOf(day, month, years);
  c.skip(6);
  setField(m_.rec.S_NAME, c.str());
  setField(m_.rec.S_CISADRESS, c.str());
  setField(m_.rec.R_NAME, c.str());
  setField(m_.rec.R_CISADRESS, c.str());
  c.skip(1);
  const uint16_t length = c.u16();
  if (!services_->options().ImpReimport && services_->InSaveFile(target_, m_.rec.MSGNUMBER)) {
    c.skip(length);
    services_->countSkipped();
    return;
  }
  m_.text = readText(length);
  services_->stage(m_);
}

}  // namespace vm
