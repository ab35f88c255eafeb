/*
 * Prepares messages for copying and printing: cuts and folds their text, formats header values and
 * walks a thread or a mail conversation. A MessageWalk saves shared record buffers when made and
 * writes them back when destroyed. In between, start finds the record, notes its group and, for a
 * whole walk, positions the key; next then steps along that key until the group changes, and fill
 * turns the record in the buffer into MessageParts. Lookups of persons, sections and threads
 * overwrite those files' buffers, which the saved copies undo.
 */
#include "lib/files/message_text.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

// Empty lines between breaks are kept, while a final CR LF adds none: "a\r\n\r\nb\r\n" gives "a",
// "" and "b".
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(clip(text.substr(start)));
      break;
    }
    lines.emplace_back(clip(text.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

// The width must be at least 4: a line without blanks is cut after width - 3 characters, and a cut
// of none would never shorten the rest.
void FoldLine(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  std::string_view rest = clip(line);
  while (rest.size() >= width) {
    // With width 80, a blank at offset 78 gives a piece of 78 characters; otherwise the last blank
    // at offsets 0 to 77 ends it, and without one 77 characters are taken and none dropped.
    const size_t limit = width - 2;  // offset of the blank that may end a full piece
    size_t piece, next;
    if (rest[limit] == ' ') {
      piece = limit;
      next = limit + 1;
    } else if (size_t k = rest.substr(0, limit).rfind(' '); k != std::string_view::npos) {
      piece = k;
      next = k + 1;
    } else {
      piece = width - 3;
      next = piece;
    }
    // next differs from piece when a blank was dropped. Of two blanks counted from the cut both
    // go; of three, the first goes and the other two open the next line.
    if (next != piece && next < rest.size() && rest[next] == ' ' &&
        (next + 1 >= rest.size() || rest[next + 1] != ' '))
      ++next;
    out.emplace_back(rest.substr(0, piece));
    rest = rest.substr(next);
  }
  // An empty line gets here directly and yields one empty entry, so blank lines survive folding.
  out.emplace_back(rest);
}

std::vector<std::string> FoldText(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  for (const std::string& line : TextLines(text)) FoldLine(line, width, out);
  return out;
}

std::string PersonText(uint32_t personId, bool emptyWhenMissing) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  if (p.get(PER::PersonKey) != store::Ok) {
    if (emptyWhenMissing) return "";
    p.clear();
  }
  std::string t = fieldText(p.rec().LASTNAME) + "," + fieldText(p.rec().FIRSTNAME) + " " +
                  fieldText(p.rec().ADDRESS);
  if (t.size() > 50) t.resize(50);
  return t;
}

std::string ForumText(uint32_t sectionId) {
  auto& s = Sections();
  s.clear();
  s.rec().SECSYSID = sectionId;
  if (s.get(SEC::SysIdKey) != store::Ok) s.clear();
  char number[8];
  std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(s.rec().SECTIONNUMBER));
  std::string t =
      clipped(Mem.Description) + " / " + number + " " + std::string(fieldView(s.rec().DESCRIPTION));
  if (t.size() > 80) t.resize(80);
  return t;
}

std::string HeaderDate(int32_t day) {
  std::string description, picture;
  SetDate(description, picture);
  if (picture.empty()) return "";
  return formatDate(day, picture);
}

std::string NumberField(uint32_t n, std::size_t width, bool rightAligned) {
  std::string digits = std::to_string(n);
  if (digits.size() >= width) return digits;
  std::string pad(width - digits.size(), ' ');
  return rightAligned ? pad + digits : digits + pad;
}

std::string Fixed(std::string_view text, std::size_t width) {
  std::string t(text.substr(0, std::min(width, text.size())));
  t.resize(width, ' ');
  return t;
}

// ---- the walk ----

namespace {

// The files whose record buffers a walk changes (the texts' memos aside).
std::vector<store::RecordFile*> walkedFiles() {
  return {&MsgNmbr(), &Mail(), &Threads(), &Sections(), &Person()};
}

}  // namespace

MessageWalk::MessageWalk() {
  // Copies are kept in the order of walkedFiles, and the destructor pairs them with the files by
  // that order alone.
  for (store::RecordFile* f : walkedFiles())
    kept_.emplace_back(reinterpret_cast<const char*>(f->buffer()), f->decl().recordSize);
}

MessageWalk::~MessageWalk() {
  size_t i = 0;
  for (store::RecordFile* f : walkedFiles()) {
    std::memcpy(f->buffer(), kept_[i].data(), kept_[i].size());
    ++i;
  }
}

bool MessageWalk::start(int kind, uint32_t id, bool whole, bool emptyPersons) {
  kind_ = kind;
  whole_ = whole;
  emptyPersons_ = emptyPersons;
  pending_ = false;
  if (kind == ForumMessageKind) {
    auto& m = MsgNmbr();
    m.clear();
    m.rec().MSGNUMBER = id;
    if (m.get(MSG::IdKey) != store::Ok) return false;
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = m.rec().THREADNUMBER;
    if (t.get(THR::ThreadKey) != store::Ok) t.clear();
    heading_ = std::string(fieldView(t.rec().ALPHA)) + std::string(fieldView(t.rec().BETA));
    forum_ = ForumText(m.rec().SECSYSID);
    alpha_ = std::string(fieldView(m.rec().THREADALPHA));
    group_ = m.rec().THREADNUMBER;
    if (whole) {
      setField(m.rec().THREADALPHA, alpha_);
      m.rec().THREADNUMBER = group_;
      m.rec().MSGNUMBER = 0;
      // Message number 0 puts the position ahead of the thread's messages, so the first next
      // delivers the lowest number, even when id named a later one.
      m.setFrom(MSG::Threadkey);
    }
  } else if (kind == MailKind) {
    auto& m = Mail();
    m.clear();
    m.rec().MAILID = id;
    if (m.get(MAI::IdKey) != store::Ok) return false;
    alpha_ = std::string(fieldView(m.rec().PAIRALPHA));
    group_ = m.rec().PAIRID;
    if (whole) {
      // After the oldest mail of the partner (the key runs newest first).
      m.rec().DATE = INT32_MIN;
      m.rec().TIME = INT32_MIN;
      m.rec().MAILID = 0;
      m.setFrom(MAI::PairKey);
    }
  } else {
    return false;
  }
  pending_ = !whole;
  return true;
}

bool MessageWalk::next(MessageParts& parts) {
  if (!whole_) {
    // start left the record in the buffer, so it is handed out once without another read.
    if (!pending_) return false;
    pending_ = false;
    fill(parts);
    return true;
  }
  if (kind_ == ForumMessageKind) {
    auto& m = MsgNmbr();
    if (m.next() != store::Ok || m.rec().THREADNUMBER != group_ ||
        std::string_view(fieldView(m.rec().THREADALPHA)) != alpha_)
      return false;
  } else {
    auto& m = Mail();
    // Stepping backwards gives oldest first: mails of days 30, 20 and 10 lie in the key in that
    // order, the start is after 10, and the calls deliver 10, 20, 30.
    if (m.previous() != store::Ok || m.rec().PAIRID != group_ ||
        std::string_view(fieldView(m.rec().PAIRALPHA)) != alpha_)
      return false;
  }
  fill(parts);
  return true;
}

// The header values of the record in the buffer, its persons and its text.
void MessageWalk::fill(MessageParts& parts) const {
  uint32_t from, to;
  if (kind_ == ForumMessageKind) {
    const auto& r = MsgNmbr().rec();
    parts.number = r.MSGNUMBER;
    parts.reference = r.REFNUMBER;
    parts.date = r.DATE;
    parts.forum = forum_;
    parts.subject = heading_;
    from = r.FROMID;
    to = r.TOID;
  } else {
    const auto& r = Mail().rec();
    parts.number = r.MAILID;
    parts.reference = 0;
    parts.date = r.DATE;
    parts.forum.clear();
    parts.subject = std::string(fieldView(r.SUBJECT));
    from = r.FROMID;
    to = r.TOID;
  }
  parts.sender = PersonText(from, emptyPersons_);
  parts.receiver = PersonText(to, emptyPersons_);
  auto& t = MsgText();
  t.clear();
  // Mail ids and message numbers look up the text through the same key, so MAILID serves as
  // MSGNUMBER here.
  t.rec().MSGNUMBER = parts.number;
  parts.text = t.get(TXT::IdKey) == store::Ok ? t.memo(TXT::MSGTEXT) : std::string();
}

}  // namespace vm
