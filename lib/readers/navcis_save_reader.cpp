/*
 * Turns one block of captured lines into a staged message. readHeader() picks the forum or the
 * mail grammar by kind_; both read lines at fixed offsets from the block's first line, fill m.rec
 * and hand back in textStart where the text begins. Both return false for a block that is too
 * short, lacks a From or To label or has no target database, and m may then be partly filled.
 * Forum messages bring their own number, which also serves to find duplicates, while mail draws
 * one from the run.
 */
#include "lib/readers/navcis_save_reader.h"

#include "lib/readers/capture_headers.h"
#include "lib/readers/mail_staging.h"
#include "lib/readers/reader_services.h"
#include "platform/core/text.h"

namespace vm {

using capture::at;
using capture::cols;
using capture::from;

uint8_t NavSaveReader::sniff(LineSource& lines) {
  return SniffMsgFile("NavCIS Save format", services_->options().ImpTargetKind, lines);
}

bool NavSaveReader::readHeader(std::size_t first, std::size_t last, StagedMessage& m,
                               std::size_t& textStart) {
  return kind_ == CaptureMail ? mailHeader(first, last, m, textStart)
                              : forumHeader(first, last, m, textStart);
}

// Subject (with "#reply-" and "Msg Number: "), From, To, Forum with
// section, Date, a blank line, the text.
bool NavSaveReader::forumHeader(std::size_t b, std::size_t last, StagedMessage& m,
                                std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  if (b + 6 > last) return false;
  clearStaged(m);
  const std::string head = lineAt(b);
  std::size_t start = 11;
  int64_t reply = 0;
  // Columns count from 1 and the label fills the first ten. In "Subject:  #1234-#Title" the digits
  // are columns 12 to 15, p stops at the dash in column 16 and the second "#" puts start at 18;
  // without it start would be 17. At most seven digits are read.
  if (at(head, 11) == '#') {
    std::size_t p = 12;
    while (p <= 18 && at(head, p) >= '0' && at(head, p) <= '9') ++p;
    reply = capture::digitsValue(cols(head, 12, p - 1));
    start = p + (at(head, p + 1) == '#' ? 2 : 1);
  }
  std::string_view subject = from(head, start);
  int64_t number = 0;
  if (head.size() > start + 12) {
    std::size_t label = head.find("Msg Number: ");
    // find() counts from 0, labelCol from 1. The two characters before the label are dropped: in
    // "Subject:  Hello  Msg Number: 42" the label is at column 18, so the subject is columns 11 to
    // 15 and the number starts at column 30.
    if (label != std::string::npos && label + 1 >= start) {
      std::size_t labelCol = label + 1;
      subject = labelCol >= start + 3 ? cols(head, start, labelCol - 3) : std::string_view();
      number = capture::digitsValue(trim(from(head, labelCol + 12)));
    }
  }
  setField(m.rec.HEADING, clip(subject));
  // A line without the label leaves the number at 0 and is rejected here too.
  if (number <= 0 || number >= capture::kNumberLimit) return false;
  m.rec.MSGNUMBER = static_cast<uint32_t>(number);
  m.rec.REFNUMBER = reply > 0 && reply <= number && number - reply <= capture::kReplyReach
                        ? static_cast<uint32_t>(reply)
                        : 0;

  const std::string fm = lineAt(b + 1);
  if (!fm.starts_with("   From:  ")) return false;
  capture::forumPerson(s, from(fm, 11), m.rec.S_CISADRESS, m.rec.S_NAME);
  const std::string to = lineAt(b + 2);
  if (!to.starts_with("     To:  ")) return false;
  capture::forumPerson(s, from(to, 11), m.rec.R_CISADRESS, m.rec.R_NAME);

  // A file without a forum name is the chosen database's; without one
  // either, the message has nowhere to go.
  std::string forum;
  const std::string fl = lineAt(b + 3);
  if (fl.starts_with("  Forum: ")) {
    std::size_t sec = fl.find("Sec: ", 9);
    if (sec != std::string::npos) {
      std::string_view name = trim(cols(fl, 10, sec));
      if (name.size() >= 4 && equalNoCase(name.substr(0, 4), "CIS:")) name.remove_prefix(4);
      forum = std::string(trim(name));
      std::size_t blankCol = sec + 5;  // the blank after "Sec:"
      if (!forum.empty() && fl.size() >= blankCol + 2) {
        std::string_view rest = from(fl, blankCol);
        std::size_t dash = rest.find('-');
        // "5-Printing" gives section 5 and the description "Printing". Without a dash the whole
        // rest is read as the number. The field is one byte, so a number outside 1 to 255 becomes
        // 0.
        int64_t n = capture::digitsValue(trim(rest.substr(0, dash)));
        m.rec.SECTIONNUMBER = n > 0 && n <= 255 ? static_cast<uint8_t>(n) : 0;
        if (dash != std::string_view::npos)
          setField(m.rec.SEC_DESCRIPTION, clip(rest.substr(dash + 1)));
      }
    }
  }
  if (forum.empty()) forum = clipped(o.ImpTargetName);
  if (forum.empty()) return false;
  setField(m.rec.FOR_DESCRIPTION, forum);
  uint8_t kind = CaptureForum;
  if (!targetDatabase(s, forum, m.rec, kind)) return false;
  // The lookup uses m.rec.INTERNAL, so it has to follow targetDatabase().
  if (!o.ImpReimport && s.InSaveFile(m.rec.INTERNAL, m.rec.MSGNUMBER)) return false;

  const std::string dl = lineAt(b + 4);
  if (dl.starts_with("   Date:  ")) m.rec.DATE = capture::shortDate(upper(cols(dl, 11, 19)));
  m.rec.TIME = 0;
  textStart = b + 6;
  return true;
}

// Subject, From (the mailbox's own main address: sent), To, Date with an
// optional time, a blank line, the text.
bool NavSaveReader::mailHeader(std::size_t b, std::size_t last, StagedMessage& m,
                               std::size_t& textStart) {
  ReaderServices& s = *services_;
  const ImportRunContext& o = s.options();
  if (b + 5 > last) return false;
  clearStaged(m);
  setField(m.rec.FOR_DESCRIPTION, o.ImpOwnName);
  uint8_t kind = CaptureMail;
  if (!targetDatabase(s, o.ImpOwnName, m.rec, kind)) return false;
  setField(m.rec.HEADING, clip(from(lineAt(b), 11)));

  const std::string fm = lineAt(b + 1);
  if (!fm.starts_with("   From:  ")) return false;
  const std::string to = lineAt(b + 2);
  if (!to.starts_with("     To:  ")) return false;
  capture::mailPerson(s, from(fm, 11), m.rec.S_CISADRESS, m.rec.S_NAME);
  // The empty check matters: without it, a blank sender would equal a blank own address and count
  // as sent.
  const bool sent = upper(clip(fieldView(m.rec.S_CISADRESS))) == upper(clip(o.ImpOwnAddress)) &&
                    !clip(o.ImpOwnAddress).empty();
  if (sent) {
    setField(m.rec.S_NAME, o.ImpOwnName);
    setField(m.rec.S_CISADRESS, o.ImpOwnAddress);
    capture::mailPerson(s, from(to, 11), m.rec.R_CISADRESS, m.rec.R_NAME);
  } else {
    setField(m.rec.R_NAME, o.ImpOwnName);
    setField(m.rec.R_CISADRESS, o.ImpOwnAddress);
  }
  m.rec.MAILTYPE = sent ? MailSent : MailReceived;

  const std::string dl = lineAt(b + 3);
  if (dl.starts_with("   Date:  ")) {
    m.rec.DATE = capture::shortDate(upper(cols(dl, 11, 19)));
    if (at(dl, 23) == ':') m.rec.TIME = capture::clockText(cols(dl, 21, 25));
  }
  setField(m.rec.RECIPTYPE, "TO");
  // Drawn after the last check that can reject the block, so a rejected one uses up no number
  // here.
  m.rec.MSGNUMBER = s.takeNumber();
  m.rec.REFNUMBER = m.rec.MSGNUMBER;
  textStart = b + 5;
  return true;
}

}  // namespace vm
