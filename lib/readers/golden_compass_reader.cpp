/*
 * Turns a text capture whose messages each begin with "#:" at the start of a line into staged
 * forum messages or mail; open() fixes the kind for the whole file. step() alternates between
 * seeking a marker and queueing lines up to the next marker or the end of the file, then has the
 * queue's header parsed by kind and its text broken at the "@b" and "@l" codes. Both reading loops
 * can pause at a byte limit; the half-read line and message stay in members, so the next call goes
 * on at the same byte.
 */
#include "lib/readers/golden_compass_reader.h"

#include "lib/readers/capture_headers.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace vm {

using capture::cols;
using capture::from;

namespace {

// Length of the line-break code at position p of s, 0 when none starts
// there: "@b" LF "@l", "@b" CR LF, "@l" CR LF, "@b" LF, LF "@l", LF.
std::size_t codeAt(std::string_view s, std::size_t p) {
  if (s[p] != '@' && s[p] != '\n') return 0;
  std::string_view r = s.substr(p);
  // Longer codes are tested before their own prefixes: "@b" LF "@l" also starts with "@b" LF, and
  // taking the 3-byte code there would leave "@l" in the next line.
  if (r.starts_with("@b\n@l")) return 5;
  if (r.starts_with("@b\r\n") || r.starts_with("@l\r\n")) return 4;
  if (r.starts_with("@b\n") || r.starts_with("\n@l")) return 3;
  if (r.starts_with("\n")) return 1;
  return 0;
}

}  // namespace

// Splits one queued line at its embedded break codes after taking off an outer "@l" and a closing
// code. "@lone@b\n@ltwo@b\n" is first cut to "one@b\n@ltwo" and then gives "one" and "two".
std::vector<std::string> GcTextLines(std::string_view s) {
  std::vector<std::string> out;
  if (s.starts_with("@l")) s.remove_prefix(2);
  if (s.size() >= 3) {
    if (s.ends_with("@b\n"))
      s.remove_suffix(3);
    else if (s.ends_with("@b") || s.ends_with("@l"))
      s.remove_suffix(2);
  }
  // A blank line of the message must stay a line, so empty input yields one empty string, not an
  // empty list.
  if (s.empty()) {
    out.emplace_back();
    return out;
  }
  std::size_t start = 0, p = 0;
  while (p < s.size()) {
    std::size_t len = codeAt(s, p);
    if (len == 0) {
      ++p;
      continue;
    }
    // A 5-byte code at the very start counts as two breaks: "@b\n@lx" gives two empty lines and
    // then "x".
    if (p == 0 && len == 5) out.emplace_back();
    out.emplace_back(s.substr(start, p - start));
    p += len;
    start = p;
  }
  // Text that ends in a break code adds no empty line after it.
  if (start < s.size()) out.emplace_back(s.substr(start));
  return out;
}

StepResult GoldenCompassReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  kind_ = services.options().ImpTargetKind == 2 ? 2 : 1;
  queue_.clear();
  line_.clear();
  inMessage_ = false;
  dropping_ = false;
  lineStart_ = true;
  exhausted_ = source.bytes == nullptr || !window_.load(*source.bytes, source.size);
  return exhausted_ ? StepResult::FileDone : StepResult::More;
}

// The end of the file is remembered in exhausted_, which only open() resets; both reading loops
// test it before they look at the current byte.
void GoldenCompassReader::advance() {
  if (!window_.NextByte()) exhausted_ = true;
}

bool GoldenCompassReader::atMarker() const {
  return lineStart_ && !exhausted_ && window_.peek(0) == '#' && window_.peek(1) == ':';
}

// On to the next "#:" at the start of a line.
GoldenCompassReader::Read GoldenCompassReader::seek(uint64_t stopAt) {
  while (!exhausted_ && !atMarker()) {
    if (static_cast<uint64_t>(window_.count()) >= stopAt) return Read::Paused;
    int c = current();
    advance();
    // After the step past an LF, the byte two back is the one before that LF, so only CR LF starts
    // a new line here; a lone LF does not.
    lineStart_ = c == '\n' && window_.peek(-2) == '\r';
  }
  return Read::Whole;
}

void GoldenCompassReader::endLine(bool continued) {
  // Once the queue is full, the rest of the message is still read but no longer stored, so the
  // reader still arrives at the next marker. step() lifts this for each new message.
  if (queue_.size() >= kMessageEntries) dropping_ = true;
  if (!dropping_) queue_.push_back(makeLine(line_, continued));
  line_.clear();
}

// The lines of the message up to the next "#:" at a line start or the end
// of the file; a last line without CR LF is a line too.
GoldenCompassReader::Read GoldenCompassReader::readMessage(uint64_t stopAt) {
  for (;;) {
    if (exhausted_) {
      if (!line_.empty()) endLine(false);
      return Read::Whole;
    }
    // The queue is still empty at the message's own "#:" line, which must be read as its first
    // entry; only a later marker ends the message.
    if (lineStart_ && line_.empty() && atMarker() && !queue_.empty()) return Read::Whole;
    if (static_cast<uint64_t>(window_.count()) >= stopAt) return Read::Paused;
    int c = current();
    if (c == '\r' && window_.peek(1) == '\n') {
      advance();
      advance();
      endLine(false);
      lineStart_ = true;
      continue;
    }
    line_.push_back(static_cast<char>(c));
    lineStart_ = false;
    advance();
    // An overlong line is queued in pieces marked as continued. If it ends exactly at the piece
    // size, the CR LF that follows adds an empty last piece that closes it.
    if (line_.size() >= kLinePieceSize) endLine(true);
  }
}

StepResult GoldenCompassReader::step(int32_t budget) {
  if (services_ == nullptr) return StepResult::FileDone;
  // Mail ignores the caller's budget and uses its own limit; for forum messages a budget below 1
  // counts as 1, so each call can make progress.
  const int32_t limit = kind_ == 2 ? kMailPerCall : (budget < 1 ? 1 : budget);
  const uint64_t stopAt = static_cast<uint64_t>(window_.count()) + kBytesPerCall;
  int32_t staged = 0;
  while (staged < limit) {
    if (!inMessage_) {
      if (seek(stopAt) == Read::Paused) return StepResult::More;
      if (exhausted_) return StepResult::FileDone;
      inMessage_ = true;
      queue_.clear();
      line_.clear();
      dropping_ = false;
    }
    // On a pause inMessage_ stays true, so the next call skips the seek and goes on filling the
    // same queue.
    if (readMessage(stopAt) == Read::Paused) return StepResult::More;
    inMessage_ = false;
    // Processing comes before the test for the end of the file, or the last message would be lost.
    // Skipped messages don't count towards the limit; the byte limit still ends the call.
    if (processMessage()) ++staged;
    if (exhausted_) return StepResult::FileDone;
    if (static_cast<uint64_t>(window_.count()) >= stopAt) break;
  }
  return StepResult::More;
}

// Joins the pieces of a split line from entry i on. The index counts queue entries, and one past
// the end gives an empty string, which then fails the callers' prefix tests.
std::string GoldenCompassReader::lineAt(std::size_t i) const {
  std::string l;
  for (; i < queue_.size(); ++i) {
    l += queue_[i].line;
    if (!queue_[i].continued) break;
  }
  return l;
}

// Header, text, staging; true when the message was staged.
bool GoldenCompassReader::processMessage() {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  StagedMessage m;
  std::size_t textStart = 0;
  // The import switch is tested first, so an unwanted message is counted as skipped without its
  // header being parsed or a mail number taken.
  bool ok = (kind_ == 2 ? o.ImpMailWanted : o.ImpForumWanted) != 0 &&
            (kind_ == 2 ? mailHeader(m, textStart) : forumHeader(m, textStart));
  if (!ok) {
    s.countSkipped();
    queue_.clear();
    return false;
  }
  MsgLineQueue text;
  for (std::size_t i = textStart; i < queue_.size(); ++i)
    for (const std::string& t : GcTextLines(queue_[i].line)) text.push_back(makeLine(t));
  std::size_t first = 0;
  while (first < text.size() && isEmptyLine(text[first])) ++first;
  if (kind_ == 2 && first < text.size() && IsHeaderLine(text[first].line))
    StripHtmlParts(text, first);
  m.text = JoinLines(text, first);
  queue_.clear();
  s.stage(m);
  return true;
}

// Expects number and section in entry 0, the date in 1, then "Sb:", "Fm:" and "To:" in 2 to 4.
// Entry 5 is passed over and the text starts at 6; with only five entries the text is simply
// empty.
bool GoldenCompassReader::forumHeader(StagedMessage& m, std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  if (queue_.size() < 5) return false;
  clearStaged(m);
  const std::string head = lineAt(0);
  std::size_t blank = 0;
  const uint32_t number = capture::forumNumber(head, blank);
  if (number == 0) return false;
  setField(m.rec.FOR_DESCRIPTION, o.ImpTargetName);
  uint8_t kind = 1;
  if (!targetDatabase(s, clipped(o.ImpTargetName), m.rec, kind)) return false;
  // Needs the INTERNAL value that targetDatabase() has just set, so the duplicate test can't move
  // above that call.
  if (!o.ImpReimport && s.InSaveFile(m.rec.INTERNAL, number)) return false;
  m.rec.MSGNUMBER = number;
  capture::section(m.rec,
                   blank ? capture::withoutAtB(from(head, blank + 1)) : std::string_view(head));
  std::size_t end = 0;
  m.rec.DATE = capture::flexibleDate(lineAt(1), end);
  m.rec.TIME = 0;
  const std::string sb = lineAt(2);
  if (!sb.starts_with("Sb:")) return false;
  capture::subjectAndReply(m.rec, sb, number, true);
  const std::string fm = lineAt(3);
  if (!fm.starts_with("Fm:")) return false;
  capture::forumPerson(s, capture::withoutAtB(from(fm, 5)), m.rec.S_CISADRESS, m.rec.S_NAME);
  const std::string to = lineAt(4);
  if (!to.starts_with("To:")) return false;
  capture::forumPerson(s, capture::withoutAtB(from(to, 5)), m.rec.R_CISADRESS, m.rec.R_NAME);
  textStart = 6;
  return true;
}

// "/Outbox" on the "#:" line makes a mail sent; received mail names its
// sender on "Fm:", sent mail its receiver on "To:".
bool GoldenCompassReader::mailHeader(StagedMessage& m, std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  if (queue_.size() < 3) return false;
  clearStaged(m);
  setField(m.rec.FOR_DESCRIPTION, o.ImpOwnName);
  uint8_t kind = 2;
  if (!targetDatabase(s, o.ImpOwnName, m.rec, kind)) return false;
  const bool sent = lineAt(0).find("/Outbox") != std::string::npos;
  const std::string dateLine = lineAt(1);
  std::size_t end = 0;
  m.rec.DATE = capture::flexibleDate(dateLine, end);
  m.rec.TIME = capture::flexibleTime(dateLine, end);
  const std::string sb = lineAt(2);
  if (!sb.starts_with("Sb:")) return false;
  setField(m.rec.HEADING, capture::withoutAtB(from(sb, 5)));
  setField(m.rec.RECIPTYPE, "TO");
  if (sent) {
    // Sent mail has its "To:" in entry 4 and text from 6, received mail its "Fm:" in entry 3 and
    // text from 5, hence the different minimum sizes.
    if (queue_.size() < 5) return false;
    const std::string to = lineAt(4);
    if (!to.starts_with("To:")) return false;
    capture::mailPerson(s, capture::withoutAtB(from(to, 5)), m.rec.R_CISADRESS, m.rec.R_NAME);
    setField(m.rec.S_NAME, o.ImpOwnName);
    setField(m.rec.S_CISADRESS, o.ImpOwnAddress);
    textStart = 6;
  } else {
    if (queue_.size() < 4) return false;
    const std::string fm = lineAt(3);
    if (!fm.starts_with("Fm:")) return false;
    capture::mailPerson(s, capture::withoutAtB(from(fm, 5)), m.rec.S_CISADRESS, m.rec.S_NAME);
    setField(m.rec.R_NAME, o.ImpOwnName);
    setField(m.rec.R_CISADRESS, o.ImpOwnAddress);
    textStart = 5;
  }
  m.rec.MAILTYPE = sent ? MailSent : MailReceived;
  // The number is taken last, after every test that can reject the mail, so a rejected mail uses
  // none up.
  m.rec.MSGNUMBER = s.takeNumber();
  m.rec.REFNUMBER = m.rec.MSGNUMBER;
  return true;
}

}  // namespace vm
