/*
 * Reads and changes single settings inside the rows of a Control file. Each row carries its
 * settings as raw bytes in CTLFIELD, and the accessors work in the file's shared record buffer:
 * readRow() fetches a row into it, the get and set helpers pick values out at fixed offsets, and
 * put() or add() writes the buffer back. Another read on the same file number replaces that
 * buffer, so a change must be written before the next accessor is called. The file must be open
 * beforehand.
 */
#include "upgrade/settings.h"

#include <cstring>

#include "platform/core/messages.h"
#include "platform/store/errors.h"
#include "platform/store/transaction.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"

namespace vm::upg {
namespace {

constexpr uint8_t GeneralRow = 1;
constexpr uint8_t PathsRow = 4;
constexpr uint8_t DisplayRow = 9;
// The two paths start at offsets 0 and 100 and so fill the 200 bytes of CTLFIELD exactly; a longer
// path would not fit.
constexpr std::size_t PathLength = 100;
constexpr std::size_t FontLength = 20;

// Puts the number together byte by byte, lowest first, so the result depends neither on the
// machine's byte order nor on alignment. The bytes 12, 0, 0, 0 give 12.
int32_t getLong(const uint8_t* b, std::size_t o) {
  uint32_t v = uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
               uint32_t(b[o + 3]) << 24;
  return static_cast<int32_t>(v);
}
void setLong(uint8_t* b, std::size_t o, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[o + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Drops trailing blanks and zero bytes, so a field that was never filled and one filled with
// blanks both come back empty.
std::string getText(const uint8_t* b, std::size_t o, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(b + o), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
// Blanks the whole field first so that no tail of a longer old text remains. Text beyond `n` is
// cut and no terminator is stored: "Arial" in a 20-byte field is followed by 15 blanks.
void setText(uint8_t* b, std::size_t o, std::size_t n, const std::string& text) {
  std::memset(b + o, ' ', n);
  std::memcpy(b + o, text.data(), std::min(n, text.size()));
}

// Reads the row into the buffer: Ok, Missing or Failed.
Load readRow(int number, uint8_t row) {
  store::RecordFile& f = fileNo(number);
  f.clear();
  // Set after the clear, since get() looks the row up by this ID.
  rec<ControlRecord>(number).ID = row;
  int rc = f.get(key::CtlIdKey);
  if (rc == 0) return Load::Ok;
  if (rc == store::NoRecord || rc == store::NotAvailable) return Load::Missing;
  return Load::Failed;
}

// Reads the file's last error, so it belongs directly after the call that failed.
void reportFailure(int number) {
  store::RecordFile& f = fileNo(number);
  message(std::string(store::errorText(f.lastError())) + "\r\n" + f.lastErrorText(),
          "Control File Error", Icon::Exclamation);
}

}  // namespace

Load loadGeneral(int number, GeneralSettings& out, bool write) {
  Load l = readRow(number, GeneralRow);
  if (l != Load::Ok) return l;
  ControlRecord& r = rec<ControlRecord>(number);
  // The new value goes into the buffer before `out` is filled, so the caller sees 12 as well.
  // Without `write` the caller gets the stored 0.
  if (write && getLong(r.CTLFIELD, 40) == 0) {
    setLong(r.CTLFIELD, 40, 12);
    if (fileNo(number).put() != 0) {
      reportFailure(number);
      return Load::Failed;
    }
  }
  out.version = getLong(r.CTLFIELD, 36);
  out.speedLevel = getLong(r.CTLFIELD, 40);
  return Load::Ok;
}

// The default typefaces go into the record buffer only; nothing is written here.
bool loadDisplay(int number) {
  Load l = readRow(number, DisplayRow);
  if (l == Load::Failed) return false;
  if (l == Load::Missing) return true;
  static const struct {
    std::size_t offset;
    const char* face;
  } faces[] = {{40, "Arial"}, {64, "Courier New"}, {88, "MS Sans Serif"}, {112, "Arial"}};
  ControlRecord& r = rec<ControlRecord>(number);
  for (const auto& f : faces)
    if (getText(r.CTLFIELD, f.offset, FontLength).empty())
      setText(r.CTLFIELD, f.offset, FontLength, f.face);
  return true;
}

bool loadDirectories(int number, DirectorySettings& out, bool write) {
  Load l = readRow(number, PathsRow);
  if (l == Load::Failed) return false;
  ControlRecord& r = rec<ControlRecord>(number);
  if (l == Load::Missing) {
    // The failed read leaves no row to build on, so the new one starts from a cleared buffer.
    // Without `write` it exists only there, and `out` is still filled from it below.
    fileNo(number).clear();
    r.ID = PathsRow;
    setText(r.CTLFIELD, 0, PathLength, dirs().program);
    setText(r.CTLFIELD, 100, PathLength, dirs().program);
    if (write && fileNo(number).add() != 0) {
      reportFailure(number);
      return false;
    }
  }
  out.temp = getText(r.CTLFIELD, 0, PathLength);
  out.data = getText(r.CTLFIELD, 100, PathLength);
  return true;
}

bool saveDirectories(int number, const DirectorySettings& in) {
  DirectorySettings current;
  // Loading with `write` adds a missing row first, so put() has a row to update. The loaded values
  // themselves are not used.
  if (!loadDirectories(number, current, true)) return false;
  ControlRecord& r = rec<ControlRecord>(number);
  setText(r.CTLFIELD, 0, PathLength, in.temp);
  setText(r.CTLFIELD, 100, PathLength, in.data);
  if (fileNo(number).put() != 0) {
    reportFailure(number);
    return false;
  }
  return true;
}

bool saveVersion(int number, int32_t version) {
  // The whole row is read first so that put() keeps its other settings and the id counter. A
  // missing row returns false without a message.
  if (readRow(number, GeneralRow) != Load::Ok) return false;
  setLong(rec<ControlRecord>(number).CTLFIELD, 36, version);
  if (fileNo(number).put() != 0) {
    reportFailure(number);
    return false;
  }
  return true;
}

// Reading and raising the counter happen in one transaction, so that two callers can't draw the
// same id. The value before the increment is returned: a stored 41 gives 41 and leaves 42.
uint32_t nextNr(int number) {
  store::RecordFile& f = fileNo(number);
  store::Transaction t;
  if (int rc = t.begin({&f}, 5); rc != 0 && rc != store::TransactionActive) {
    message(t.lastErrorText() + "\r\nNext ID cannot be generated!", "Control File Error",
            Icon::Exclamation);
    return 0;
  }
  if (readRow(number, GeneralRow) != Load::Ok) {
    t.rollback();
    message("Next ID cannot be generated!", "Control File Error", Icon::Exclamation);
    return 0;
  }
  ControlRecord& r = rec<ControlRecord>(number);
  uint32_t id = r.NEXTNUMBER;
  r.NEXTNUMBER += 1;
  // The commit is tried only after a successful put(); if either fails, the draw is rolled back
  // and no id is given out.
  if (f.put() != 0 || t.commit() != 0) {
    t.rollback();
    message(f.lastErrorText() + "\r\nNext ID cannot be generated!", "Control File Error",
            Icon::Exclamation);
    return 0;
  }
  return id;
}

}  // namespace vm::upg
