/*
 * Recognises the kind of a capture, then cuts it into messages and stages them in small steps.
 * open() sniffs the lines, rewinds and leaves the kind that decides which marker starts a message;
 * step() works only after that. Each step first lets readPortion() fill the queue, then lets
 * process() take whole messages off its front, parse their headers and stage them with their text.
 * An unfinished message stays queued for the next step, and a marker line read ahead waits in the
 * carry. The queue code is independent of the header layouts, which the capture reader supplies
 * through marker() and readHeader().
 */
#include "lib/readers/capture_reader.h"

#include "lib/readers/capture_headers.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace vm {

using capture::at;
using capture::cols;
using capture::from;

namespace {

constexpr std::size_t kCarrySize = 3 * kLinePieceSize;  // a line keeps 1200 characters

bool blankLine(std::string_view l) { return trim(l).empty(); }

// The NavCIS Save rule: a "Subject:  " line followed by the sender, the
// receiver and either the forum (forum messages) or the date (mail).
uint8_t sniffNavSave(LineSource& lines) {
  std::string l;
  bool have = lines.readLine(l);
  while (have) {
    if (!l.starts_with("Subject:  ")) {
      have = lines.readLine(l);
      continue;
    }
    const char* tags[] = {"   From:  ", "     To:  "};
    bool broken = false;
    for (const char* tag : tags) {
      have = lines.readLine(l);
      if (!have) return CaptureNone;
      if (!l.starts_with(tag)) {
        broken = true;
        break;
      }
    }
    if (broken) continue;  // the breaking line is looked at afresh
    // The fourth line decides the kind. If it is neither a forum nor a date line, the loop goes on
    // with it, so it may itself be the next "Subject:  " line.
    have = lines.readLine(l);
    if (!have) return CaptureNone;
    if (l.starts_with("  Forum:  ")) return CaptureForum;
    if (l.starts_with("   Date:  ")) return CaptureMail;
  }
  return CaptureNone;
}

}  // namespace

// The first line that looks like a message start settles the answer, either way; later messages
// are not tried. Lines are used up on the way, so the caller has to rewind before reading
// messages.
uint8_t SniffMsgFile(std::string_view typeName, uint8_t targetKind, LineSource& lines) {
  std::string_view type = clip(typeName);
  if (type == "NavCIS Save format") return sniffNavSave(lines);
  const bool oz = type == "OzWin I" || type == "OzWin II" || type == "OzCIS";
  const bool tapcis = type == "TAPCIS 5.x" || type == "TAPCIS 6.x" || type == "AUTOSIG";
  if (!oz && !tapcis) return CaptureNone;
  std::string l;
  while (lines.readLine(l)) {
    if (blankLine(l)) continue;
    if (l.starts_with("#:")) {
      // For these types the marker is the same for mail and forum messages, so the kind comes from
      // the chosen target and not from the file.
      if (tapcis) return targetKind == 2 ? CaptureMail : CaptureForum;
      std::string next;
      // The second read overwrites the first, so `next` ends up as the third header line, where
      // the subject of a forum message stands.
      if (!lines.readLine(next) || !lines.readLine(next)) return CaptureNone;
      return next.starts_with("Sb:") ? CaptureForum : CaptureNone;
    }
    if (oz && l.starts_with("Date:  ")) {
      std::string next;
      if (!lines.readLine(next)) return CaptureNone;
      return next.starts_with("MgTo:") || next.starts_with("From:") ? CaptureMail : CaptureNone;
    }
  }
  return CaptureNone;
}

// ---- the queue ---------------------------------------------------------------

StepResult CaptureQueueReader::open(const ReaderSource& source, ReaderServices& services) {
  // Must come first, because prepare(), sniff() and wanted() reach the run's options through it.
  // The resets below let one reader open several files in turn.
  services_ = &services;
  queue_.clear();
  carry_.clear();
  hasCarry_ = false;
  ended_ = false;
  tailWhole_ = false;
  tailEntries_ = 0;
  prepare();
  lines_ = makeLineSource(source.bytes);
  kind_ = sniff(*lines_);
  if (kind_ == CaptureNone) return StepResult::Skipped;
  lines_->rewind();
  return StepResult::More;
}

double CaptureQueueReader::progress() const {
  return lines_ ? static_cast<double>(lines_->consumed()) : 0.0;
}

bool CaptureQueueReader::wanted() const {
  const ImportRunContext& o = services_->options();
  return kind_ == CaptureMail ? o.ImpMailWanted != 0 : o.ImpForumWanted != 0;
}

// A marker counts only at the start of a source line, never in the middle
// of a long line that was cut into pieces.
bool CaptureQueueReader::isMarker(std::size_t i) const {
  if (i > 0 && queue_[i - 1].continued) return false;
  return queue_[i].line.starts_with(marker());
}

// Joins the pieces of a long line again, starting at entry `i`. It returns a new string, so
// callers keep it in a variable before taking views of it.
std::string CaptureQueueReader::lineAt(std::size_t i) const {
  std::string l;
  for (; i < queue_.size(); ++i) {
    l += queue_[i].line;
    if (!queue_[i].continued) break;
  }
  return l;
}

// One to three entries of up to 400 characters; the rest of a longer line
// is dropped. The lines of one message beyond kMessageEntries are left out.
void CaptureQueueReader::queueLine(const std::string& line) {
  std::string_view l(line);
  if (l.size() > kCarrySize) l = l.substr(0, kCarrySize);
  // A marker starts the count afresh, so an overlong message loses only its own surplus lines and
  // never the next header. The limit is tested before the line is split, so a message can end up
  // to two entries above it.
  if (l.starts_with(marker()))
    tailEntries_ = 0;
  else if (tailEntries_ >= kMessageEntries)
    return;
  // The body runs at least once so that an empty line still gets an entry; header offsets and
  // paragraph breaks depend on it. A line of 900 characters becomes pieces of 400, 400 and 100,
  // with the first two marked as continued.
  do {
    std::string_view piece = l.substr(0, kLinePieceSize);
    l.remove_prefix(piece.size());
    queue_.push_back(makeLine(piece, !l.empty()));
    ++tailEntries_;
  } while (!l.empty());
}

// About kQueueEntries lines, then on to the next message start, which is
// kept for the next call; never more than kBytesPerCall bytes.
void CaptureQueueReader::readPortion() {
  // Recounts the entries of the message left at the end of the queue, so that the kMessageEntries
  // limit holds across calls. Without any marker the whole queue counts.
  tailEntries_ = queue_.size();
  for (std::size_t i = queue_.size(); i-- > 0;)
    if (isMarker(i)) {
      tailEntries_ = queue_.size() - i;
      break;
    }
  // The carried marker line precedes everything still unread, so it has to be queued before the
  // next read.
  if (hasCarry_) {
    queueLine(carry_);
    carry_.clear();
    hasCarry_ = false;
  }
  const uint64_t start = lines_->consumed();
  auto room = [&] { return lines_->consumed() - start < kBytesPerCall; };
  std::string l;
  while (!ended_ && queue_.size() < kQueueEntries && room()) {
    if (!lines_->readLine(l))
      ended_ = true;
    else
      queueLine(l);
  }
  // The queue is full enough by now; this loop only completes the last message by reading up to
  // the next marker.
  while (!ended_ && room()) {
    if (!lines_->readLine(l)) {
      ended_ = true;
    } else if (l.starts_with(marker())) {
      carry_ = l.substr(0, kCarrySize);
      hasCarry_ = true;
      break;
    } else {
      queueLine(l);
    }
  }
  // The last message is known to be complete only when the next marker was seen or the file ended.
  // If the byte limit stopped the reading, process() holds that message back.
  tailWhole_ = ended_ || hasCarry_;
}

// The end of the file's last message (entries first to end) without the
// capture's closing line, a lone "#" (and the blank lines after it).
std::size_t CaptureQueueReader::withoutClosingLine(std::size_t first, std::size_t end) const {
  std::size_t k = end;
  while (k > first + 1 && isEmptyLine(queue_[k - 1]) && !queue_[k - 1].continued) --k;
  // `k > first + 1` keeps the message's marker line and makes `k - 2` a valid index. The continued
  // checks make sure that the "#" is a whole line and not the last piece of a long one.
  if (k > first + 1 && !isMarker(k - 1) && !queue_[k - 1].continued && !queue_[k - 2].continued &&
      clip(queue_[k - 1].line) == "#")
    return k - 1;
  return end;
}

// Whole messages from the first marker on, up to the budget (everything
// once the file has ended); lines before the first marker are no message.
void CaptureQueueReader::process(int32_t budget) {
  const std::size_t n = queue_.size();
  int32_t staged = 0;
  std::size_t i = 0;
  while (i < n && !isMarker(i)) ++i;
  while (i < n) {
    std::size_t next = i + 1;
    while (next < n && !isMarker(next)) ++next;
    if (next == n && !tailWhole_) break;
    // Only staged messages count against the budget, skipped ones do not. After the end of the
    // file the budget no longer applies, so the queue is emptied in that same step.
    if (staged >= budget && !ended_) break;
    std::size_t textStart = 0;
    StagedMessage m;
    if (wanted() && readHeader(i, next - 1, m, textStart)) {
      const std::size_t textEnd = next == n && ended_ ? withoutClosingLine(i, next) : next;
      // A header may be accepted although its text would start past the last entry. Such a message
      // is still staged, with no text set here.
      if (textStart < textEnd) {
        MsgLineQueue text(queue_.begin() + static_cast<std::ptrdiff_t>(textStart),
                          queue_.begin() + static_cast<std::ptrdiff_t>(textEnd));
        std::size_t first = 0;
        while (first < text.size() && isEmptyLine(text[first])) ++first;
        if (kind_ == CaptureMail && first < text.size() && IsHeaderLine(text[first].line))
          StripHtmlParts(text, first);
        m.text = JoinLines(text, first);
      }
      services_->stage(m);
      ++staged;
    } else {
      services_->countSkipped();
    }
    i = next;
  }
  // Erased once after the loop, because the indices used inside it would shift otherwise. What
  // remains starts with the marker of the first unprocessed message.
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(i));
}

StepResult CaptureQueueReader::step(int32_t budget) {
  if (services_ == nullptr || !lines_) return StepResult::FileDone;
  readPortion();
  // A budget of at least one keeps the import moving: with zero, nothing would be staged before
  // the end of the file.
  process(budget < 1 ? 1 : budget);
  return ended_ && !hasCarry_ && queue_.empty() ? StepResult::FileDone : StepResult::More;
}

// ---- the six capture types ------------------------------------------------------

void CaptureReader::prepare() {
  std::string_view type = clip(services_->options().ImpTypeName);
  family_ = type == "AUTOSIG"      ? Family::Autosig
            : type == "OzCIS"      ? Family::OzCis
            : type == "OzWin I"    ? Family::OzWin1
            : type == "OzWin II"   ? Family::OzWin2
            : type == "TAPCIS 5.x" ? Family::Tapcis5
                                   : Family::Tapcis6;
}

uint8_t CaptureReader::sniff(LineSource& lines) {
  const ImportRunContext& o = services_->options();
  return SniffMsgFile(o.ImpTypeName, o.ImpTargetKind, lines);
}

std::string_view CaptureReader::marker() const {
  // Depends on the sniffed kind, so the queue can be split into messages only after open() has set
  // it.
  return kind_ == CaptureMail && ozFamily() ? std::string_view("Date:  ") : std::string_view("#:");
}

bool CaptureReader::readHeader(std::size_t first, std::size_t last, StagedMessage& m,
                               std::size_t& textStart) {
  return kind_ == CaptureMail ? mailHeader(first, last, m, textStart)
                              : forumHeader(first, last, m, textStart);
}

// "#: number section", date, "Sb:", "Fm:", "To:", a blank line, the text.
bool CaptureReader::forumHeader(std::size_t b, std::size_t last, StagedMessage& m,
                                std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  const bool tapcis5 = family_ == Family::Tapcis5;
  // The "To:" line at b + 4 is the last one required; `last` is inclusive.
  if (b + 4 > last) return false;
  clearStaged(m);
  const std::string head = lineAt(b);
  std::size_t blank = 0;
  const uint32_t number = capture::forumNumber(head, blank);
  if (number == 0) return false;

  std::string forum = o.ImpTargetName;
  std::size_t open = 0;
  if (family_ == Family::OzWin1 || family_ == Family::OzWin2) {
    std::string named = capture::parenthesisedForum(head, open);
    if (!named.empty()) forum = named;
  }
  // Without a forum name and without a chosen database the message has
  // nowhere to go: never a database of a blank name.
  if (clip(forum).empty()) return false;
  setField(m.rec.FOR_DESCRIPTION, forum);
  uint8_t kind = CaptureForum;
  if (!targetDatabase(s, clipped(forum), m.rec, kind)) return false;
  if (!o.ImpReimport && s.InSaveFile(m.rec.INTERNAL, number)) return false;
  m.rec.MSGNUMBER = number;

  std::string_view sec = head;
  if (blank != 0) {
    // In "#: 12345 S8/Tech (NAME)" the blank is in column 9 and the bracket in column 18, so the
    // section text is columns 10 to 17. Without a bracket, `open` is 0 and the rest of the line is
    // taken.
    sec = open > blank ? cols(head, blank + 1, open - 1) : from(head, blank + 1);
    if (tapcis5) sec = capture::withoutAtB(sec);
  }
  capture::section(m.rec, clip(sec));

  uint32_t par = 0;
  bool hasPar = false;
  if (family_ == Family::OzWin2 && b + 5 <= last) {
    std::string l5 = lineAt(b + 5);
    std::size_t p = cols(l5, 1, 43).find("Par:");
    if (p != std::string_view::npos) {
      int64_t v = capture::digitsValue(trim(cols(l5, p + 5, p + 12)));
      // Set even when the number is zero or unreadable: finding "Par:" is enough to take the
      // subject line literally and not search it for a reply number.
      hasPar = true;
      par = v > 0 ? static_cast<uint32_t>(v) : 0;
    }
  }

  const std::string dateLine = lineAt(b + 1);
  if (tapcis5) {
    std::size_t end = 0;
    m.rec.DATE = capture::flexibleDate(dateLine, end);
  } else {
    m.rec.DATE = capture::shortDate(cols(dateLine, 5, 13));
  }
  m.rec.TIME = 0;

  const std::string sb = lineAt(b + 2);
  if (!sb.starts_with("Sb:")) return false;
  if (hasPar) {
    m.rec.REFNUMBER = par;
    setField(m.rec.HEADING, clip(from(sb, 5)));
  } else {
    capture::subjectAndReply(m.rec, sb, number, tapcis5);
  }
  const std::string fm = lineAt(b + 3);
  if (!fm.starts_with("Fm:")) return false;
  std::string_view fv = from(fm, 5);
  capture::forumPerson(s, tapcis5 ? capture::withoutAtB(fv) : fv, m.rec.S_CISADRESS, m.rec.S_NAME);
  const std::string to = lineAt(b + 4);
  if (!to.starts_with("To:")) return false;
  std::string_view tv = from(to, 5);
  capture::forumPerson(s, tapcis5 ? capture::withoutAtB(tv) : tv, m.rec.R_CISADRESS, m.rec.R_NAME);
  // Skips the line at b + 5, which is blank or holds the "Par:" value. The result may lie past the
  // message's end, which process() checks.
  textStart = b + 6;
  return true;
}

// The mail layouts of the three families; the own side is the mailbox.
bool CaptureReader::mailHeader(std::size_t b, std::size_t last, StagedMessage& m,
                               std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  if (b + 2 > last) return false;
  clearStaged(m);
  setField(m.rec.FOR_DESCRIPTION, o.ImpOwnName);
  uint8_t kind = CaptureMail;
  if (!targetDatabase(s, o.ImpOwnName, m.rec, kind)) return false;
  setField(m.rec.RECIPTYPE, "TO");

  auto ownSender = [&](std::string_view address) {
    setField(m.rec.S_NAME, o.ImpOwnName);
    setField(m.rec.S_CISADRESS, address);
  };
  auto ownReceiver = [&] {
    setField(m.rec.R_NAME, o.ImpOwnName);
    setField(m.rec.R_CISADRESS, o.ImpOwnAddress);
  };
  const std::string head = lineAt(b);
  bool sent = false;

  if (ozFamily()) {
    // "Date:  " takes seven columns, so the date fills columns 8 to 16 and the time starts at 18
    // after one blank.
    m.rec.DATE = capture::shortDate(cols(head, 8, 16));
    m.rec.TIME = capture::clockText(cols(head, 18, 22));
    const std::string who = lineAt(b + 1);
    if (who.starts_with("From:")) {
      capture::mailPerson(s, from(who, 8), m.rec.S_CISADRESS, m.rec.S_NAME);
      ownReceiver();
    } else if (who.starts_with("MgTo:")) {
      sent = true;
      capture::mailPerson(s, from(who, 8), m.rec.R_CISADRESS, m.rec.R_NAME);
      ownSender(o.ImpOwnAddress);
    } else {
      return false;
    }
    const std::string subj = lineAt(b + 2);
    if (!subj.starts_with("Subj:")) return false;
    setField(m.rec.HEADING, clip(from(subj, 8)));
    // A received OzWin II message has one more line ahead of its text than the other Oz layouts.
    textStart = b + (!sent && family_ == Family::OzWin2 ? 5 : 4);
  } else if (family_ == Family::Tapcis5) {
    // The direction comes from the marker line here and decides which person line is read: "To:"
    // at b + 4 for sent mail, "Fm:" at b + 3 for received mail. The text starts two entries after
    // that line.
    sent = head.find("/Outbox") != std::string::npos;
    const std::string dateLine = lineAt(b + 1);
    std::size_t end = 0;
    m.rec.DATE = capture::flexibleDate(dateLine, end);
    m.rec.TIME = capture::flexibleTime(dateLine, end);
    const std::string sb = lineAt(b + 2);
    if (!sb.starts_with("Sb:")) return false;
    setField(m.rec.HEADING, capture::withoutAtB(from(sb, 5)));
    if (sent) {
      if (b + 4 > last) return false;
      const std::string to = lineAt(b + 4);
      if (!to.starts_with("To:")) return false;
      capture::mailPerson(s, capture::withoutAtB(from(to, 5)), m.rec.R_CISADRESS, m.rec.R_NAME);
      ownSender(o.ImpOwnAddress);
      textStart = b + 6;
    } else {
      if (b + 3 > last) return false;
      const std::string fm = lineAt(b + 3);
      if (!fm.starts_with("Fm:")) return false;
      capture::mailPerson(s, capture::withoutAtB(from(fm, 5)), m.rec.S_CISADRESS, m.rec.S_NAME);
      ownReceiver();
      textStart = b + 5;
    }
  } else {
    if (b + 4 > last) return false;
    const std::string dateLine = lineAt(b + 1);
    m.rec.DATE = capture::shortDate(cols(dateLine, 5, 13));
    // A blank in column 21, or a line ending before it, means hh:mm in columns 16 to 20; otherwise
    // the seconds reach to column 23.
    m.rec.TIME = capture::clockText(at(dateLine, 21) == ' ' ? cols(dateLine, 16, 20)
                                                            : cols(dateLine, 16, 23));
    const std::string sb = lineAt(b + 2);
    if (!sb.starts_with("Sb:")) return false;
    setField(m.rec.HEADING, clip(from(sb, 5)));
    const std::string fm = lineAt(b + 3);
    if (!fm.starts_with("Fm:")) return false;
    const std::string to = lineAt(b + 4);
    if (!to.starts_with("To:")) return false;
    capture::mailPerson(s, from(fm, 5), m.rec.S_CISADRESS, m.rec.S_NAME);
    std::string a = fieldText(m.rec.S_CISADRESS), r;
    // This layout is not read for a direction mark, so the sender is parsed first and its address
    // compared with the own ones. For sent mail ownSender then overwrites the parsed sender; for
    // received mail the "To:" line is only checked for its tag.
    sent = s.OwnAddress(3, m.rec.INTERNAL, a, r) == MailSent;
    if (sent) {
      capture::mailPerson(s, from(to, 5), m.rec.R_CISADRESS, m.rec.R_NAME);
      ownSender(lower(clip(o.ImpOwnAddress)));
    } else {
      ownReceiver();
    }
    textStart = b + 6;
  }
  m.rec.MAILTYPE = sent ? MailSent : MailReceived;
  // Taken after the last check that can reject the header, so refused messages use up no number.
  m.rec.MSGNUMBER = s.takeNumber();
  m.rec.REFNUMBER = m.rec.MSGNUMBER;
  return true;
}

}  // namespace vm
