// The CISCOMM and NavCIS table readers, one record per step.
//
// Per record (the run has read it into the table's record buffer):
//   clear the staging record; kind and target database (ImpForum 5);
//   number (forum: the table's, 1 to 8,999,999, not imported before unless
//   re-import is allowed; mail: the run counter); headers, addresses
//   (FixCISId, the "INTERNET:" prefix), date and time; mail direction;
//   text (line breaks, StripChar with the kind as mode); stage.
// Every record that is not staged is counted as skipped.
#include "lib/readers/table_readers.h"

#include <algorithm>

#include "lib/files/records.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/month_date.h"
#include "lib/readers/text_cleanup.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::size_t kTextSize = 64000;
constexpr std::size_t kAddressSize = 60;

bool digit(char c) { return c >= '0' && c <= '9'; }

// An address that FixCISId does not take as an online-service number loses
// an "INTERNET:" prefix (in upper case only, or in any case).
std::string cleanAddress(std::string_view raw, bool anyCase) {
  std::string a(clip(raw.substr(0, kAddressSize)));
  if (FixCISId(kAddressSize, a)) return a;
  constexpr std::string_view kPrefix = "INTERNET:";
  std::string_view head = std::string_view(a).substr(0, kPrefix.size());
  if (head == kPrefix || (anyCase && upper(head) == kPrefix)) a.erase(0, kPrefix.size());
  return a;
}

// The message kind is wanted by the run.
bool wanted(const ImportRunContext& o, uint8_t kind) {
  return kind == 2 ? o.ImpMailWanted != 0 : o.ImpForumWanted != 0;
}

// ImpForum 5: the database id and kind; false when the message is not to
// be staged (the database takes no imports, or databases are only created).
bool target(ReaderServices& s, const std::string& name, StagedMessage& m, uint8_t& kind) {
  return targetDatabase(s, name, m.rec, kind);
}

// A forum number within 1 to 8,999,999 that was not imported before
// (unless re-import is allowed).
bool newForumNumber(ReaderServices& s, int64_t number, uint32_t databaseId) {
  if (number <= 0 || number >= kTableNumberLimit) return false;
  return s.options().ImpReimport || !s.InSaveFile(databaseId, static_cast<uint32_t>(number));
}

// The mail direction from the sender's address; the own side's name is the
// mailbox's.
void direction(ReaderServices& s, StagedMessage& m) {
  std::string from = fieldText(m.rec.S_CISADRESS), to = fieldText(m.rec.R_CISADRESS);
  uint8_t type = s.OwnAddress(3, m.rec.INTERNAL, from, to);
  m.rec.MAILTYPE = type;
  setField(m.rec.S_CISADRESS, from);
  setField(m.rec.R_CISADRESS, to);
  if (type == MailSent)
    setField(m.rec.S_NAME, s.options().ImpOwnName);
  else
    setField(m.rec.R_NAME, s.options().ImpOwnName);
}

// A memo as the staged text starts: at most 64000 bytes.
std::string memoText(const std::string& memo) { return memo.substr(0, kTextSize); }

}  // namespace

int64_t tableNumber(std::string_view text) {
  std::string_view v = clip(text);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  if (v.empty()) return 0;
  int64_t n = 0;
  for (char c : v) {
    if (!digit(c)) return -1;
    if (n < kTableNumberLimit) n = n * 10 + (c - '0');
  }
  return n;
}

int32_t navCisTime(std::string_view text) {
  std::string t(clip(text));
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
  t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
  if (t.size() >= 2 && t[1] == ':') t.insert(0, "0");
  if (t.size() == 5) t += ":00";
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return 0;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!digit(t[static_cast<std::size_t>(i)])) return 0;
  int h = (t[0] - '0') * 10 + (t[1] - '0');
  int m = (t[3] - '0') * 10 + (t[4] - '0');
  int s = (t[6] - '0') * 10 + (t[7] - '0');
  if (h > 23 || m > 59 || s > 59) return 0;
  return clockValue(h, m, s);
}

int32_t ciscommTime(std::string_view text) {
  std::string t(clip(text));
  if (!t.empty() && t[0] == ' ') t[0] = '0';
  if (t.size() == 4 && t[1] == ':') t.insert(0, "0");
  if (t.size() != 5 || t[2] != ':' || !digit(t[0]) || !digit(t[1]) || !digit(t[3]) || !digit(t[4]))
    return 0;
  int h = (t[0] - '0') * 10 + (t[1] - '0');
  int m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return 0;
  return clockValue(h, m, 0);
}

int32_t navCisDate(std::string_view text) {
  std::string t(text.substr(0, 10));
  t.resize(10, ' ');
  if (!digit(t[0]) || !digit(t[1]) || !digit(t[7]) || !digit(t[8])) return 0;
  int64_t day = (t[0] - '0') * 10 + (t[1] - '0');
  int64_t year = (t[7] - '0') * 10 + (t[8] - '0');
  return MonthDate(day, year, std::string_view(t).substr(3, 3));
}

// ---- CISCOMM ------------------------------------------------------------------

StepResult CiscommReader::open(const ReaderSource&, ReaderServices& services) {
  services_ = &services;
  mail_ = services.options().ImpTargetKind == 2;
  records_ = 0;
  return StepResult::More;
}

StepResult CiscommReader::step(int32_t) {
  ++records_;
  StagedMessage m;
  clearStaged(m);
  bool staged = mail_ ? convertMail(m) : convertForum(m);
  if (staged)
    services_->stage(m);
  else
    services_->countSkipped();
  return StepResult::More;
}

bool CiscommReader::convertForum(StagedMessage& m) {
  ReaderServices& s = *services_;
  const DbfForumMsgRecord& r = DbfForumMsg().rec();
  const std::string name = s.options().ImpTargetName.substr(0, 100);
  setField(m.rec.FOR_DESCRIPTION, name);
  uint8_t kind = 1;
  if (!wanted(s.options(), kind) || clip(name).empty()) return false;
  if (!target(s, name, m, kind)) return false;
  const int64_t number = tableNumber(fieldView(r.MSG_NUMBER));
  if (!newForumNumber(s, number, m.rec.INTERNAL)) return false;
  m.rec.MSGNUMBER = static_cast<uint32_t>(number);
  m.rec.REFNUMBER =
      static_cast<uint32_t>(std::max<int64_t>(0, tableNumber(fieldView(r.MSG_PARENT))));
  m.rec.TIME = 0;
  m.rec.SECTIONNUMBER =
      static_cast<uint8_t>(std::max<int64_t>(0, tableNumber(fieldView(r.MSG_SECTNO))) & 0xFF);
  setField(m.rec.SEC_DESCRIPTION, clip(fieldView(r.MSG_SECT)));
  setField(m.rec.HEADING, clip(fieldView(r.MSG_SUBJEC)));
  setField(m.rec.S_CISADRESS, cleanAddress(fieldView(r.MSG_SENDID), false));
  setField(m.rec.S_NAME, clip(fieldView(r.MSG_SENDER)));
  setField(m.rec.R_CISADRESS, cleanAddress(fieldView(r.MSG_RECVID), false));
  setField(m.rec.R_NAME, clip(fieldView(r.MSG_RECVR)));
  m.rec.DATE = r.MSG_DATE;
  m.text = memoText(DbfForumMsg().memo(CCO::MSG_TEXT));
  StripChar(1, kTextSize, m.text);
  return true;
}

bool CiscommReader::convertMail(StagedMessage& m) {
  ReaderServices& s = *services_;
  auto& file = DbfMailMsg();
  const DbfMailMsgRecord& r = file.rec();
  const std::string name = s.options().ImpTargetName.substr(0, 100);
  setField(m.rec.FOR_DESCRIPTION, name);
  uint8_t kind = 2;
  if (!wanted(s.options(), kind) || clip(name).empty()) return false;
  if (!target(s, name, m, kind)) return false;
  m.rec.MSGNUMBER = s.takeNumber();
  m.rec.REFNUMBER = m.rec.MSGNUMBER;
  m.rec.TIME = ciscommTime(fieldView(r.MSG_TIME));
  setField(m.rec.RECIPTYPE, "TO");
  setField(m.rec.HEADING, clip(fieldView(r.MSG_SUBJEC)));
  setField(m.rec.S_CISADRESS, cleanAddress(file.memo(CMA::MSG_SENDID), true));
  setField(m.rec.S_NAME, clip(fieldView(r.MSG_SENDER)));
  setField(m.rec.R_CISADRESS, cleanAddress(file.memo(CMA::MSG_RECVID), true));
  setField(m.rec.R_NAME, clip(fieldView(r.MSG_RECVR)));
  m.rec.DATE = r.MSG_DATE;
  direction(s, m);
  m.text = memoText(file.memo(CMA::MSG_TEXT));
  StripChar(2, kTextSize, m.text);
  return true;
}

// ---- NavCIS -------------------------------------------------------------------

StepResult NavCisTableReader::open(const ReaderSource& source, ReaderServices& services) {
  services_ = &services;
  records_ = 0;
  if (source.request == 62 || source.request == 76)
    format_ = source.request;
  else
    format_ = clipped(services.options().ImpTypeName) == "NavCIS 1.6x" ? 62 : 76;
  return StepResult::More;
}

StepResult NavCisTableReader::step(int32_t) {
  ++records_;
  StagedMessage m;
  clearStaged(m);
  if (convert(m))
    services_->stage(m);
  else
    services_->countSkipped();
  return StepResult::More;
}

bool NavCisTableReader::convert(StagedMessage& m) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  auto& file = DbfNavMsg();
  const DbfNavMsgRecord& r = file.rec();
  uint8_t kind = r.INTERNAL == 0 ? 2 : 1;
  const std::string name =
      kind == 2 ? o.ImpOwnName.substr(0, 100) : upper(clip(fieldView(r.FORUM_NAME)));
  // No database of a blank name: such a message has nowhere to go.
  if (!wanted(o, kind) || clip(name).empty()) return false;
  setField(m.rec.FOR_DESCRIPTION, name);
  if (!target(s, name, m, kind)) return false;
  if (kind == 2) {
    m.rec.MSGNUMBER = s.takeNumber();
    m.rec.REFNUMBER = m.rec.MSGNUMBER;
    m.rec.TIME = navCisTime(fieldView(r.MSG_TIME));
    setField(m.rec.RECIPTYPE, "TO");
  } else {
    if (!newForumNumber(s, r.MSG_NUMBER, m.rec.INTERNAL)) return false;
    m.rec.MSGNUMBER = static_cast<uint32_t>(r.MSG_NUMBER);
    // Copied first: a field of the packed record is never bound to a reference.
    const int32_t parent = r.MSG_PARENT;
    m.rec.REFNUMBER = parent > 0 ? static_cast<uint32_t>(parent) : 0;
    m.rec.TIME = 0;
  }
  m.rec.SECTIONNUMBER = static_cast<uint8_t>(static_cast<uint32_t>(r.SEC_NUMBER) & 0xFF);
  setField(m.rec.SEC_DESCRIPTION, TidyStr(2, clip(fieldView(r.SEC_NAME))));
  setField(m.rec.HEADING, TidyStr(2, clip(fieldView(r.SUBJECT))));
  setField(m.rec.S_CISADRESS, cleanAddress(TidyStr(2, clip(fieldView(r.SEND_ID))), true));
  setField(m.rec.S_NAME, TidyStr(2, clip(fieldView(r.SEND_NAME))));
  setField(m.rec.R_CISADRESS, cleanAddress(TidyStr(2, clip(fieldView(r.RECV_ID))), true));
  setField(m.rec.R_NAME, TidyStr(2, clip(fieldView(r.RECV_NAME))));
  m.rec.DUMMY = clip(fieldView(r.KEEP)) == "T" ? 1 : 0;
  if (clip(fieldView(r.IS_DELETE)) == "T") m.rec.DUMMY = 2;
  m.rec.DATE = navCisDate(fieldView(r.MSG_DATE));
  if (kind == 2) direction(s, m);
  m.text = memoText(file.memo(HRE::MSG_TEXT));
  if (format_ == 62)
    FixLineBreaks(kTextSize, m.text, 0);
  else if (kind == 2)
    FixLineBreaks(kTextSize, m.text, 10);
  StripChar(kind, kTextSize, m.text);
  return true;
}

}  // namespace vm
