/*
 * Bytes collects fields through chained calls, and the builders fill one from plain structs with
 * default values, so a test sets just the fields it is about. The CIM builders return whole files,
 * while the cabinet ones return single records that fcabFile joins behind the file head. The bytes
 * then go into a CisServices, which offers them as the source and gathers what the reader hands
 * over. runReader opens the reader on it, steps it to its end and notes each step in a CisRun.
 */
#pragma once
// CIM message files and filing cabinets built byte by byte, field after
// field as their layouts give them, and a stand-in for the run's services
// with a save file, carbon-copy rows and a count of the reader's calls.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_services.h"
#include "lib/readers/reader.h"

namespace vm::test {

// Little-endian fields and length-prefixed strings.
class Bytes {
 public:
  Bytes& byte(uint8_t b) {
    s_.push_back(static_cast<char>(b));
    return *this;
  }
  Bytes& u16(uint16_t v) { return byte(v & 0xFF).byte(v >> 8); }
  // The low half goes first, so 0x36B573C5 is stored as C5 73 B5 36.
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& zeros(std::size_t n) {
    s_.append(n, '\0');
    return *this;
  }
  // The length takes one byte, so t may hold at most 255 characters; an empty string is a single
  // zero byte.
  Bytes& str(const std::string& t) {
    byte(static_cast<uint8_t>(t.size()));
    s_ += t;
    return *this;
  }
  // Adds no length. A literal passed here ends at its first NUL, so zero bytes have to come from
  // zeros() or byte().
  Bytes& raw(const std::string& t) {
    s_ += t;
    return *this;
  }
  Bytes& add(const Bytes& b) { return raw(b.s_); }
  std::size_t size() const { return s_.size(); }
  const std::string& bytes() const { return s_; }

 private:
  std::string s_;
};

// ---- CIM files -----------------------------------------------------------------

inline Bytes cimPrefix(uint16_t headerLength, uint8_t type) {
  Bytes b;
  // Ten bytes in all: seven of signature, two of header length, one of record type.
  b.raw("VIS000\x1A").u16(headerLength).byte(type);
  return b;
}

struct CimForumMessage {
  uint32_t number = 123456, ref = 123400;
  uint8_t section = 4;
  std::string subject = "Test subject", fromName = "Jo Smith", fromAddress = "70123.456";
  std::string toName = "All", toAddress;
  std::string sectionName = "Printers", forum = "CIS:HARDWARE";
  // Years count from 1970, so 26 gives 1996.
  uint8_t day = 15, month = 3, years = 26;  // 15 March 1996
  std::string text = "Hello@b\nWorld\n";
};

// A forum message file (record type 2) with a header block of 5 bytes.
inline std::string cimForumFile(const CimForumMessage& m) {
  // Built apart from the file because its size is written ahead of it. With the default message it
  // comes to 55 bytes.
  Bytes block;
  block.zeros(4).byte(m.day).byte(m.month).byte(m.years).zeros(6);
  block.str(m.subject).str(m.fromName).str(m.fromAddress).zeros(1).str(m.toName).str(m.toAddress);
  block.zeros(4);
  Bytes b = cimPrefix(5, 2);
  b.zeros(4).u16(static_cast<uint16_t>(block.size())).add(block);
  b.zeros(2).u32(m.number).u32(m.ref).zeros(9).byte(m.section);
  b.str(m.sectionName).str(m.forum);
  b.zeros(1).zeros(8).byte(0);
  // The text carries no length: it is the last field and runs to the end of the file.
  b.raw(m.text);
  return b.bytes();
}

struct CimPerson {
  std::string name, address;
};

struct CimMail {
  std::string subject = "Plans";
  CimPerson from{"\"Bob\"", "INTERNET:Bob@Example.COM"};
  uint8_t seconds = 12, minutes = 11, hours = 10;
  uint8_t day = 5, month = 3, years = 27;  // 5 March 1997
  // Each list is written with its own count, and the widths differ: one byte for to8, cc13 and
  // bc14, two bytes for to10, cc18 and bc19. An empty list leaves just its zero count.
  std::vector<CimPerson> to8, to10, cc13, bc14, cc18, bc19;
  uint8_t marker = 0;
  std::string text = "Dear Box,@b\nsee you.\n";
};

// A mail file (record type 1): the mail record's twenty items in order.
inline std::string cimMailFile(const CimMail& m) {
  auto entries = [](Bytes& b, const std::vector<CimPerson>& list) {
    for (const auto& p : list) b.str(p.name).str(p.address).zeros(4);
  };
  Bytes b = cimPrefix(0, 1);
  b.zeros(16);
  b.str("Folder").str("Old Name").str("old@x.invalid").str("");
  b.u16(0);
  b.byte(m.seconds).byte(m.minutes).byte(m.hours).byte(m.day).byte(m.month).byte(m.years);
  b.zeros(6);
  b.str(m.subject).str(m.from.name).str(m.from.address);
  b.byte(static_cast<uint8_t>(m.to8.size()));
  entries(b, m.to8);
  b.zeros(2);
  b.u16(static_cast<uint16_t>(m.to10.size()));
  entries(b, m.to10);
  b.u16(0);
  b.byte(m.marker);
  b.byte(static_cast<uint8_t>(m.cc13.size()));
  entries(b, m.cc13);
  b.byte(static_cast<uint8_t>(m.bc14.size()));
  entries(b, m.bc14);
  // The one-letter strings here and on the next line take two bytes each, so the lists after them
  // are found only by following the length bytes.
  b.str("x").zeros(17).str("y");
  b.byte(1).zeros(1).u32(7).str("a").str("b").byte(0).zeros(4).str("c");
  b.zeros(1);
  b.u16(static_cast<uint16_t>(m.cc18.size()));
  entries(b, m.cc18);
  b.u16(static_cast<uint16_t>(m.bc19.size()));
  entries(b, m.bc19);
  b.raw(m.text);
  return b.bytes();
}

struct CimThreadMessage {
  uint32_t number = 0, ref = 0;
  std::string fromName = "Jo Smith", fromAddress = "70123,456";
  std::string toName = "All", toAddress;
  uint8_t day = 1, month = 2, years = 27;  // 1 February 1997
  std::string text;
  int32_t lengthDelta = 0;  // added to the stored text length (damaged files)
};

// A thread file (record type 3) with a header block of 3 bytes.
inline std::string cimThreadFile(const std::vector<CimThreadMessage>& messages,
                                 const std::string& forum = "CIS:HARDWARE",
                                 const std::string& subject = "Toner") {
  Bytes b = cimPrefix(3, 3);
  b.zeros(2).zeros(2).byte(4).str(forum).u32(0).str("Printers").byte(3).zeros(3).u16(0);
  b.str(subject).zeros(4);
  // The number of messages is not stored anywhere; they simply follow one another, and each text
  // needs a length so that the next message can be found.
  for (const auto& m : messages) {
    b.zeros(2).u32(m.number).u32(m.ref).zeros(9);
    b.zeros(4).byte(m.day).byte(m.month).byte(m.years).zeros(6);
    b.str(m.fromName).str(m.fromAddress).str(m.toName).str(m.toAddress).zeros(1);
    // The sum is made signed and then cut to 16 bits: a text of 8 characters with a delta of 5
    // claims 13, and with a delta of -10 it claims 65534. The text itself is written unchanged.
    b.u16(static_cast<uint16_t>(static_cast<int32_t>(m.text.size()) + m.lengthDelta));
    b.raw(m.text);
  }
  return b.bytes();
}

// ---- filing cabinets ---------------------------------------------------------

inline const std::string kFcabHead = std::string("FCAB") + std::string(12, '\0');

// Bytes 1 to 126 of a record: marker, byte 19, kind, packed date and time.
inline Bytes fcabRecordHead(uint8_t kind, uint32_t stamp, uint8_t byte19 = 0) {
  Bytes b;
  // Counting from 1, the signature fills bytes 1 to 8, the kind is byte 114 and the stamp is bytes
  // 119 to 122. The strings of the record start at byte 127, so a change to one run of zeros moves
  // everything after it.
  b.raw("~CS~FCR~").zeros(10).byte(byte19).zeros(94).byte(kind).zeros(4).u32(stamp).zeros(4);
  return b;
}

struct FcabForum {
  // The high half 0x36B5 holds 7 bits of year, 4 of month and 5 of day: 27 from 1970, 5 and 21.
  // The low half 0x73C5 holds 5 bits of hour, 6 of minute and 5 of seconds halved: 14, 30 and 5,
  // which is 10 seconds.
  uint32_t stamp = 0x36B573C5;  // 21 May 1997, 14:30:10
  std::string subject = "Toner", fromName = "Jo Smith", fromAddress = "70123,456";
  std::string section = "Printers", forum = "CIS:HARDWARE";
  uint8_t sectionNumber = 4;
  std::string toName = "All", toAddress;
  uint32_t number = 123456, ref = 123400;
  std::string text = "Hello\nWorld";
  int32_t lengthDelta = 0;
};

inline std::string fcabForumRecord(const FcabForum& f) {
  Bytes b = fcabRecordHead(2, f.stamp);
  b.str(f.subject).str(f.fromName).str(f.fromAddress).str(f.section).str(f.forum);
  b.str("x").str("y");
  b.zeros(2).str("").byte(f.sectionNumber).zeros(4).str(f.toName).str(f.toAddress).zeros(4);
  b.u32(f.number).u32(f.ref).zeros(10);
  // The length is 32 bits wide here, so a delta that takes it below zero gives a huge value: 11
  // characters with -12 claim 0xFFFFFFFF.
  b.u32(static_cast<uint32_t>(static_cast<int32_t>(f.text.size()) + f.lengthDelta)).raw(f.text);
  return b.bytes();
}

struct FcabMail {
  uint32_t stamp = 0x36B573C5;
  std::string subject = "Plans";
  CimPerson from{"\"Bob\"", "INTERNET:Bob@Example.COM"};
  uint8_t copies = 1;
  std::string shortText = "Short text";
  uint8_t marker = 0;
  std::vector<CimPerson> to;
  std::string text = "Dear Box,\nsee you.";
  int32_t lengthDelta = 0;
};

inline std::string fcabMailRecord(const FcabMail& m) {
  Bytes b = fcabRecordHead(9, m.stamp);
  b.str(m.subject).str(m.from.name).str(m.from.address).str("Inbox").str("").str("x").str("y");
  b.zeros(2).str("").byte(m.copies).zeros(6).str("").str(m.shortText).byte(m.marker);
  // The short text above stands for the first copy. Each further one adds a block of 12 bytes, so
  // three copies add 24; with an empty short text there is one run of 10 zeros, however many
  // copies there are.
  if (m.copies > 1) {
    if (m.shortText.empty()) {
      b.zeros(10);
    } else {
      for (int i = 1; i < m.copies; ++i) b.zeros(6).str("copy").zeros(1);
    }
  }
  b.str("").zeros(12).str("").str("").zeros(3);
  b.byte(static_cast<uint8_t>(m.to.size())).zeros(1);
  // Entries end in three zero bytes here, not four as in the CIM mail lists.
  for (const auto& p : m.to) b.str(p.name).str(p.address).zeros(3);
  b.u32(static_cast<uint32_t>(static_cast<int32_t>(m.text.size()) + m.lengthDelta)).raw(m.text);
  return b.bytes();
}

inline std::string fcabFile(const std::vector<std::string>& records) {
  std::string out = kFcabHead;
  for (const auto& r : records) out += r;
  return out;
}

// ---- the services and a driver ---------------------------------------------------

class CisServices : public FakeServices {
 public:
  explicit CisServices(std::string bytes, std::string typeName = "WinCIM")
      : FakeServices(std::move(bytes), std::move(typeName)) {
    ctx.ImpForumWanted = 1;
    ctx.ImpMailWanted = 1;
    ctx.ImpFilter = 1;
    ctx.ImpOwnName = "Box";
    ctx.ImpOwnAddress = "box@x.invalid";
  }
  // Both id and number must match an entry of saved, which starts empty; a test fills it before
  // the run.
  bool InSaveFile(uint32_t id, uint32_t number) override { return saved.count({id, number}) > 0; }
  bool stageCarbonCopy(const CCRTempRecord& row) override {
    // Rows are kept apart from staged, so they do not show in perStep.
    copies.push_back(row);
    return true;
  }
  std::set<std::pair<uint32_t, uint32_t>> saved;
  std::vector<CCRTempRecord> copies;
};

struct CisRun {
  StepResult opened = StepResult::Failed;
  int steps = 0;                     // step calls after open
  std::vector<std::size_t> perStep;  // messages staged by each step
  std::vector<double> progress;      // progress after each step
};

// Opens the reader and steps it as the run does until it answers anything but
// More; a reader that would not end within the bound fails the test.
inline CisRun runReader(Reader& reader, CisServices& s, int bound = 100000) {
  CisRun r;
  r.opened = reader.open(s.source(), s);
  // Steps stays 0 and both lists stay empty when the reader does not open.
  if (r.opened != StepResult::More) return r;
  for (;;) {
    std::size_t before = s.staged.size();
    StepResult res = reader.step(10);
    ++r.steps;
    r.perStep.push_back(s.staged.size() - before);
    r.progress.push_back(reader.progress());
    // Tested after the step is noted, so the last step is counted too, and before the bound, so a
    // reader that ends exactly on the last allowed step passes.
    if (res != StepResult::More) break;
    if (r.steps >= bound) {
      ADD_FAILURE() << "reader did not end within " << bound << " steps";
      break;
    }
  }
  return r;
}

}  // namespace vm::test
