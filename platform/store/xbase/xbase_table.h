#pragma once
// A read-only reader of xBase tables: a .DBF file with its fields and
// records, and the memos of its memo fields in a dBASE .DBT or FoxPro .FPT
// file beside it.
//
// The table and its memo file are opened for reading only (O_RDONLY); they
// are never written, created, padded or locked. Every length and position
// taken from either file is checked against the file's size before it is
// used: damage is answered with a Status, never with a read outside the
// file.
//
// Layout read here (numbers little-endian unless noted):
//   header, 32 bytes: version, YY MM DD of the last change, record count
//     (4), header length (2), record length (2), 20 reserved bytes;
//   field descriptors, 32 bytes each, until a 0D byte: name (11, NUL
//     padded), type, 4 bytes not used here, width, decimals, 14 reserved
//     bytes (a character field's decimals byte is the high byte of its
//     width);
//   records from the header length on: a flag byte (' ', or '*' when the
//     record is marked deleted) and the fields in descriptor order.
//   .DBT memo file (dBASE): 512-byte blocks (dBASE IV: the block size at
//     byte 20 of its header); a memo starts at its block and ends at 1A 1A,
//     or, in a dBASE IV block that starts FF FF 08 00, has its length at
//     byte 4 of the block (counting those 8 bytes).
//   .FPT memo file (FoxPro): block size (2, big-endian) at byte 6; a memo
//     block holds its type (4, big-endian), its length (4, big-endian) and
//     the memo.
//   A memo field holds its first block's number: ten ASCII digits (blank
//   when there is no memo), or 4 binary bytes in a 4-byte field.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm::xbase {

enum class Status : uint8_t {
  Ok,
  CannotOpen,       // the table cannot be opened for reading
  CannotRead,       // a read of the table or its memo file failed
  ShortHeader,      // the table is shorter than its 32-byte header
  UnknownVersion,   // the version byte is not one of an xBase table
  BadHeaderLength,  // the header length leaves no room for a field, or passes the end of the file
  NoFieldEnd,       // the field descriptors run past the header without their 0D end mark
  NoFields,         // the table declares no field
  BadFieldName,     // a field name is empty or holds a character no name may hold
  BadFieldType,     // a field type that is not of an xBase table
  BadFieldWidth,    // a width that the field's type cannot have
  DuplicateField,   // two fields of one name
  BadRecordLength,  // the record length is not 1 plus the widths of the fields
  NoRecord,         // a record number outside 1 to the record count
  RecordPastEnd,    // the record lies (partly) past the end of the table
  NoMemoFile,       // the table has memo fields and no memo file beside it
  BadMemoHeader,    // the memo file is too short for its header, or its block size is 0
  BadMemoPointer,   // a memo field's block number is not a number, or points into the header
  MemoPastEnd,      // the memo's first block lies past the end of the memo file
  BadMemoBlock,     // a memo block whose length is shorter than its own header
  MemoTruncated,    // the memo's length or end mark runs past the end of the memo file
  NotMemoField,     // a memo was asked of a field that is not a memo field
  BadNumber,        // a numeric field that holds no number
  BadDate,          // a date field that holds no date
};

// A short English text of a status ("The memo file is missing").
const char* statusText(Status status);

enum class MemoKind : uint8_t { None, Dbt, Fpt };

struct Field {
  std::string name;     // as stored, without its NUL padding
  char type = 'C';      // 'C', 'D', 'N', 'L', 'M', 'F', ...
  uint32_t offset = 0;  // from the start of the record (the flag byte is 0)
  uint32_t width = 0;
  uint8_t decimals = 0;
};

// The largest memo read unless the caller asks for less.
inline constexpr std::size_t kMemoLimit = 1u << 20;

class Table {
 public:
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens the table read-only, checks its header and field descriptors and,
  // when it has memo fields, finds and opens its memo file (the table's
  // name with .DBT or .FPT, in any case of letters). Anything but Ok leaves
  // the table closed.
  Status open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  uint8_t version() const { return version_; }
  // The record count of the header.
  uint32_t headerCount() const { return headerCount_; }
  // The records there are to visit: the header's count, but no more than
  // begin within the file (a last record cut short is counted; reading it
  // answers RecordPastEnd).
  uint32_t recordCount() const { return recordCount_; }
  uint32_t recordLength() const { return recordLength_; }
  uint32_t headerLength() const { return headerLength_; }
  const std::vector<Field>& fields() const { return fields_; }
  // The field of a name, compared without regard to case; -1 when none.
  int fieldIndex(std::string_view name) const;
  MemoKind memoKind() const { return memoKind_; }
  const std::string& memoPath() const { return memoPath_; }

  // Reads record `number` (1 to recordCount()) and makes it current. Deleted
  // records are read like any other; deleted() tells them.
  Status read(uint32_t number);
  // The current record's number, 0 before the first successful read.
  uint32_t current() const { return current_; }
  bool deleted() const { return !record_.empty() && record_[0] == '*'; }

  // The current record's bytes of a field (empty for a bad index).
  std::string_view raw(int field) const;
  // The field's bytes without trailing blanks.
  std::string_view text(int field) const;
  // A numeric field (or any field holding digits) as a whole number,
  // decimals cut off; a blank field is 0. BadNumber leaves 0.
  Status number(int field, int64_t& value) const;
  // A date field (YYYYMMDD); a blank field gives 0, 0, 0 and Ok.
  Status date(int field, int& year, int& month, int& day) const;
  // The memo of a memo field of the current record, its bytes as stored
  // (NUL bytes kept), at most `limit` of them. A blank field is an empty
  // memo. On damage `out` holds what could be read before it.
  Status memo(int field, std::string& out, std::size_t limit = kMemoLimit) const;

 private:
  Status checkHeader();
  Status openMemo(const std::string& path);
  Status memoBlock(int field, uint64_t& block) const;
  Status readAt(int fd, uint64_t offset, void* to, std::size_t bytes) const;

  int fd_ = -1;
  int memoFd_ = -1;
  uint64_t size_ = 0;
  uint64_t memoSize_ = 0;
  uint8_t version_ = 0;
  uint32_t headerCount_ = 0;
  uint32_t recordCount_ = 0;
  uint32_t headerLength_ = 0;
  uint32_t recordLength_ = 0;
  std::vector<Field> fields_;
  MemoKind memoKind_ = MemoKind::None;
  std::string memoPath_;
  uint32_t blockSize_ = 512;
  Status memoHeader_ = Status::Ok;
  std::string record_;
  uint32_t current_ = 0;
};

// The memo file beside a table: in the table's directory, the entry whose
// name is the table's name with `extension` ("dbt" or "fpt") in place of
// its own, letters compared without regard to case (the same case as the
// table's name wins). Empty when there is none.
std::string findMemoFile(const std::string& tablePath, std::string_view extension);

}  // namespace vm::xbase
