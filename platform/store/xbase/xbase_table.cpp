/*
 * Decodes xBase tables from two file descriptors and one record buffer. open() takes the file
 * sizes, has checkHeader() build the field list and, if there is a memo field, has openMemo() find
 * the memo file. read() then loads one record into record_, and raw() cuts fields out of it for
 * text(), number(), date() and memoBlock(); memo() follows the block number into the memo file. A
 * record must have been read first: without one, raw() and text() are empty, number() and date()
 * answer as for a blank field, and memo() answers NoRecord.
 */
#include "platform/store/xbase/xbase_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace vm::xbase {

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint32_t kMemoHeaderSize = 512;

// The numbers are put together byte by byte, so neither the host's byte order nor the alignment of
// p matters. The bytes 41 01 give 0x0141, which is 321.
uint32_t le16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t le32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Only A to Z change. Bytes above 7F compare as they are, whatever the locale, so names in a
// national code page match only when those bytes are equal.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// dBASE III to 5, FoxBASE+, FoxPro and Visual FoxPro tables.
bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xCB:
    case 0xF5:
    case 0xFB:
      return true;
    default:
      return false;
  }
}

// Decides only which memo extension openMemo() looks for first; the layout of the memo file
// follows from the extension found.
bool foxProVersion(uint8_t v) { return v == 0x30 || v == 0x31 || v == 0x32 || v == 0xF5; }

// The types a field may have; only C, D, N, F, L and M are decoded.
bool knownType(char t) {
  // The view ends before the literal's closing NUL, so a type byte of 0 is not found and is
  // refused.
  return std::string_view("CDNFLMBGIPTYO@+0VWQ").find(t) != std::string_view::npos;
}

// No type may have width 0, so each field adds at least one byte to the record. The types without
// a case of their own are held to nothing more than that.
bool widthFits(char type, uint32_t width) {
  switch (type) {
    case 'D':
      return width == 8;
    case 'L':
      return width == 1;
    case 'M':
      return width == 10 || width == 4;
    case 'N':
    case 'F':
      return width >= 1 && width <= 20;
    default:
      return width >= 1;
  }
}

// Refuses blanks, control characters, DEL and bytes from 80 up.
bool nameCharacter(unsigned char c) { return c > 0x20 && c < 0x7F; }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new Status without a text. The last return serves values outside the enum.
const char* statusText(Status s) {
  switch (s) {
    case Status::Ok:
      return "No error";
    case Status::CannotOpen:
      return "The table cannot be opened for reading";
    case Status::CannotRead:
      return "The table or its memo file cannot be read";
    case Status::ShortHeader:
      return "The table is shorter than its header";
    case Status::UnknownVersion:
      return "Not an xBase table (unknown version)";
    case Status::BadHeaderLength:
      return "The table's header length is damaged";
    case Status::NoFieldEnd:
      return "The table's field list has no end mark";
    case Status::NoFields:
      return "The table has no fields";
    case Status::BadFieldName:
      return "A field name of the table is damaged";
    case Status::BadFieldType:
      return "A field type of the table is unknown";
    case Status::BadFieldWidth:
      return "A field width of the table is damaged";
    case Status::DuplicateField:
      return "The table has two fields of one name";
    case Status::BadRecordLength:
      return "The table's record length does not match its fields";
    case Status::NoRecord:
      return "No such record";
    case Status::RecordPastEnd:
      return "The record lies past the end of the table";
    case Status::NoMemoFile:
      return "The memo file of the table is missing";
    case Status::BadMemoHeader:
      return "The header of the memo file is damaged";
    case Status::BadMemoPointer:
      return "A memo field points to no memo";
    case Status::MemoPastEnd:
      return "A memo lies past the end of the memo file";
    case Status::BadMemoBlock:
      return "A memo block is damaged";
    case Status::MemoTruncated:
      return "A memo runs past the end of the memo file";
    case Status::NotMemoField:
      return "Not a memo field";
    case Status::BadNumber:
      return "A numeric field holds no number";
    case Status::BadDate:
      return "A date field holds no date";
  }
  return "Unknown error";
}

std::string findMemoFile(const std::string& tablePath, std::string_view extension) {
  namespace fs = std::filesystem;
  const fs::path table(tablePath);
  const std::string want = table.stem().string() + "." + std::string(extension);
  fs::path dir = table.parent_path();
  // A bare file name has an empty parent path, which cannot be iterated; it means the working
  // directory.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  std::string best;
  bool bestSameStem = false;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!sameNoCase(name, want)) continue;
    // A separate error code, since the loop stops when ec is set: an entry whose type cannot be
    // read is passed over and the search goes on.
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    // Only the stem's case counts, not the extension's. For Cust.dbf, Cust.DBT beats CUST.dbt even
    // though CUST.dbt sorts first.
    bool sameStem = name.compare(0, table.stem().string().size(), table.stem().string()) == 0;
    // The same-case name first, then the first in name order: the same
    // table always finds the same memo file.
    if (best.empty() || (sameStem && !bestSameStem) ||
        (sameStem == bestSameStem && name < fs::path(best).filename().string())) {
      best = it->path().string();
      bestSameStem = sameStem;
    }
  }
  return best;
}

Table::~Table() { close(); }

// Puts back the starting values that open() and its helpers rely on, such as an empty field list,
// a 512-byte block and memoHeader_ Ok. The descriptors become -1, so calling it again closes
// nothing twice.
void Table::close() {
  if (fd_ >= 0) ::close(fd_);
  if (memoFd_ >= 0) ::close(memoFd_);
  fd_ = memoFd_ = -1;
  size_ = memoSize_ = 0;
  fields_.clear();
  memoKind_ = MemoKind::None;
  memoPath_.clear();
  record_.clear();
  current_ = 0;
  headerCount_ = recordCount_ = headerLength_ = recordLength_ = 0;
  blockSize_ = 512;
  memoHeader_ = Status::Ok;
}

// pread may deliver less than asked, so the loop goes on until all bytes are there; an interrupted
// call is repeated. Reaching the end of the file is CannotRead, which happens when the file has
// shrunk since its size was taken. A request for 0 bytes is Ok without a read.
Status Table::readAt(int fd, uint64_t offset, void* to, std::size_t bytes) const {
  auto* p = static_cast<char*>(to);
  while (bytes > 0) {
    ssize_t got = ::pread(fd, p, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return Status::CannotRead;
    p += got;
    offset += static_cast<uint64_t>(got);
    bytes -= static_cast<std::size_t>(got);
  }
  return Status::Ok;
}

Status Table::open(const std::string& path) {
  close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::CannotOpen;
  struct stat st {};
  // The check is made on the open descriptor, so type and size belong to the very file that will
  // be read. The size is not taken again: records appended later are seen only after another
  // open().
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::CannotOpen;
  }
  // From here on the descriptor belongs to the object, and the close() at the end releases it on
  // any failure. checkHeader() needs both fd_ and size_ set.
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  Status s = checkHeader();
  if (s == Status::Ok) {
    bool hasMemo =
        std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; });
    if (hasMemo) s = openMemo(path);
  }
  if (s != Status::Ok) close();
  return s;
}

Status Table::checkHeader() {
  unsigned char h[kHeaderSize];
  if (size_ < kHeaderSize) return Status::ShortHeader;
  if (Status s = readAt(fd_, 0, h, kHeaderSize); s != Status::Ok) return s;
  version_ = h[0];
  if (!knownVersion(version_)) return Status::UnknownVersion;
  headerCount_ = le32(h + 4);
  headerLength_ = le16(h + 8);
  recordLength_ = le16(h + 10);
  // Room for one descriptor and the end mark, all within the file.
  if (headerLength_ < kHeaderSize + kDescriptorSize + 1 || headerLength_ > size_)
    return Status::BadHeaderLength;
  // The header is read again from byte 0, so that `at` counts as in the file. Its length is a
  // 16-bit number, which bounds this buffer at 65535 bytes.
  std::string header(headerLength_, '\0');
  if (Status s = readAt(fd_, 0, header.data(), header.size()); s != Status::Ok) return s;
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  uint32_t at = kHeaderSize;
  // Field offsets start at 1 because byte 0 of a record is the deletion flag.
  uint64_t offset = 1;
  for (;;) {
    if (at >= headerLength_) return Status::NoFieldEnd;
    // The end mark is looked for before the room for a whole descriptor is checked, since it may
    // be the last byte of the header. Whatever lies between the mark and headerLength_ is ignored.
    if (bytes[at] == 0x0D) break;
    if (at + kDescriptorSize > headerLength_) return Status::NoFieldEnd;
    const unsigned char* d = bytes + at;
    Field f;
    // A name without a NUL takes all 11 bytes; the bound keeps the scan from running into the type
    // byte.
    std::size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    if (n == 0) return Status::BadFieldName;
    for (std::size_t i = 0; i < n; ++i)
      if (!nameCharacter(d[i])) return Status::BadFieldName;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.type = static_cast<char>(d[11]);
    if (!knownType(f.type)) return Status::BadFieldType;
    f.width = d[16];
    f.decimals = d[17];
    // Character fields can be wider than 255: the bytes 2C 01 give 44 + 256 = 300. The second byte
    // is then no count of decimals, so that is set to 0.
    if (f.type == 'C') {
      f.width |= uint32_t{d[17]} << 8;
      f.decimals = 0;
    }
    if (!widthFits(f.type, f.width)) return Status::BadFieldWidth;
    // fields_ holds only the earlier descriptors at this point, so a hit is a real duplicate.
    // Names that differ only in case count as the same.
    if (fieldIndex(f.name) >= 0) return Status::DuplicateField;
    f.offset = static_cast<uint32_t>(offset);
    offset += f.width;
    fields_.push_back(std::move(f));
    at += kDescriptorSize;
  }
  if (fields_.empty()) return Status::NoFields;
  // This equality is what lets raw() cut any field out of a record without a further check. It
  // also makes recordLength_ at least 2, so the division below cannot be by zero.
  if (offset != recordLength_) return Status::BadRecordLength;
  const uint64_t body = size_ - headerLength_;
  // Rounded up, so that a record cut short counts. With 250 bytes of body and records of 100, 3
  // are begun: a header count of 5 becomes 3, a count of 2 stays 2. The smaller number also keeps
  // a lone end-of-file byte after the last record from counting as one.
  const uint64_t begun = (body + recordLength_ - 1) / recordLength_;
  recordCount_ = static_cast<uint32_t>(std::min<uint64_t>(headerCount_, begun));
  return Status::Ok;
}

// Looks for the extension usual for the version first and then for the other one. A file that is
// found but cannot be opened, or is not a regular file, is answered like a missing one.
Status Table::openMemo(const std::string& path) {
  const bool fox = foxProVersion(version_);
  std::string found = findMemoFile(path, fox ? "fpt" : "dbt");
  MemoKind kind = fox ? MemoKind::Fpt : MemoKind::Dbt;
  if (found.empty()) {
    found = findMemoFile(path, fox ? "dbt" : "fpt");
    kind = fox ? MemoKind::Dbt : MemoKind::Fpt;
  }
  if (found.empty()) return Status::NoMemoFile;
  int fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::NoMemoFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::NoMemoFile;
  }
  memoFd_ = fd;
  memoSize_ = static_cast<uint64_t>(st.st_size);
  memoKind_ = kind;
  memoPath_ = found;
  // A damaged memo header spoils only the memos that need it: a table whose
  // memos are all blank reads on.
  unsigned char h[22] = {};
  if (kind == MemoKind::Fpt) {
    if (memoSize_ < 8 || readAt(memoFd_, 0, h, 8) != Status::Ok) {
      // open() still succeeds; memo() returns this status once a record points to a block.
      memoHeader_ = Status::BadMemoHeader;
    } else {
      blockSize_ = be16(h + 6);
      if (blockSize_ == 0) memoHeader_ = Status::BadMemoHeader;
    }
  } else {
    blockSize_ = 512;
    if (version_ == 0x8B || version_ == 0xCB || version_ == 0x8E) {
      // dBASE IV keeps its block size in the header; 0 there means 512.
      if (memoSize_ >= sizeof h && readAt(memoFd_, 0, h, sizeof h) == Status::Ok) {
        // The bytes 00 04 give blocks of 1024. A memo file too short to hold these bytes keeps the
        // 512 set above.
        uint32_t bs = le16(h + 20);
        if (bs != 0) blockSize_ = bs;
      }
    }
  }
  return Status::Ok;
}

int Table::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (sameNoCase(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

Status Table::read(uint32_t number) {
  // A number out of range leaves the current record as it was. The failures further down leave no
  // current record, because record_ and current_ are cleared first.
  if (!isOpen() || number == 0 || number > recordCount_) return Status::NoRecord;
  // Computed in 64 bits, since the product can pass 32. With a header of 97 bytes and records of
  // 20, record 3 starts at 97 + 2 * 20 = 137.
  const uint64_t at = uint64_t{headerLength_} + uint64_t{number - 1} * recordLength_;
  record_.clear();
  current_ = 0;
  if (at + recordLength_ > size_) return Status::RecordPastEnd;
  std::string rec(recordLength_, '\0');
  if (Status s = readAt(fd_, at, rec.data(), rec.size()); s != Status::Ok) return s;
  record_ = std::move(rec);
  current_ = number;
  return Status::Ok;
}

// The view points into record_, as does the one from text(), so both end with the next read() or
// close(). Copy the bytes to keep them longer.
std::string_view Table::raw(int field) const {
  if (field < 0 || field >= static_cast<int>(fields_.size()) || record_.empty()) return {};
  const Field& f = fields_[static_cast<std::size_t>(field)];
  return std::string_view(record_).substr(f.offset, f.width);
}

// Leading blanks stay, so number() has to skip them itself for right-aligned values.
std::string_view Table::text(int field) const {
  std::string_view v = raw(field);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
  return v;
}

// Takes blanks, a sign, digits and an optional fraction, and nothing after them. "-12.75" gives
// -12; "-" and "." have no digit and "1E5" stops at the E, so these are BadNumber.
Status Table::number(int field, int64_t& value) const {
  value = 0;
  std::string_view v = text(field);
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  if (i == v.size()) return Status::Ok;
  bool negative = false;
  if (v[i] == '-' || v[i] == '+') negative = v[i++] == '-';
  std::size_t digits = 0;
  int64_t n = 0;
  constexpr int64_t kMost = int64_t{1} << 53;  // beyond every field width
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits)
    if (n < kMost) n = n * 10 + (v[i] - '0');
  // Decimals are cut off.
  if (i < v.size() && v[i] == '.') {
    ++i;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
  }
  if (digits == 0 || i != v.size()) return Status::BadNumber;
  value = negative ? -n : n;
  return Status::Ok;
}

Status Table::date(int field, int& year, int& month, int& day) const {
  year = month = day = 0;
  std::string_view v = raw(field);
  // The count of 2 is needed to have the NUL in the set; without it the literal would end at the
  // blank, and a field filled with NULs would not pass as blank.
  if (v.find_first_not_of(" \0", 0, 2) == std::string_view::npos) return Status::Ok;
  // A D field is 8 wide by checkHeader(), but the caller may ask for a field of another type.
  if (v.size() != 8) return Status::BadDate;
  for (char c : v)
    if (c < '0' || c > '9') return Status::BadDate;
  auto num = [&](std::size_t at, std::size_t n) {
    int r = 0;
    for (std::size_t i = at; i < at + n; ++i) r = r * 10 + (v[i] - '0');
    return r;
  };
  int y = num(0, 4), m = num(4, 2), d = num(6, 2);
  // The day is held against 31 for every month, so 20230231 is accepted. The results are stored
  // only after this check, so BadDate leaves zeros.
  if (m < 1 || m > 12 || d < 1 || d > 31) return Status::BadDate;
  year = y;
  month = m;
  day = d;
  return Status::Ok;
}

// Block 0 stands for "no memo", and a blank field yields it too because no digit is read. Ten
// digits at most fit easily in 64 bits, even after memo() multiplies them by the block size.
Status Table::memoBlock(int field, uint64_t& block) const {
  block = 0;
  if (field < 0 || field >= static_cast<int>(fields_.size()) ||
      fields_[static_cast<std::size_t>(field)].type != 'M')
    return Status::NotMemoField;
  std::string_view v = raw(field);
  if (v.size() == 4) {
    block = le32(reinterpret_cast<const unsigned char*>(v.data()));
    return Status::Ok;
  }
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\0')) ++i;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) block = block * 10 + (v[i] - '0');
  while (i < v.size() && (v[i] == ' ' || v[i] == '\0')) ++i;
  return i == v.size() ? Status::Ok : Status::BadMemoPointer;
}

Status Table::memo(int field, std::string& out, std::size_t limit) const {
  out.clear();
  uint64_t block = 0;
  // Must come before memoBlock(): with no record raw() is empty, which would pass for a blank
  // memo.
  if (record_.empty()) return Status::NoRecord;
  if (Status s = memoBlock(field, block); s != Status::Ok) return s;
  // Answered before the memo file or its header status is looked at, so blank memos read well even
  // when that header is damaged.
  if (block == 0) return Status::Ok;
  if (memoFd_ < 0) return Status::NoMemoFile;
  if (memoHeader_ != Status::Ok) return memoHeader_;
  const uint64_t at = block * blockSize_;
  // The first 512 bytes belong to the file's header. With blocks of 64 bytes, blocks 1 to 7 are
  // refused and block 8, at 512, is the first accepted.
  if (at < kMemoHeaderSize) return Status::BadMemoPointer;
  if (at >= memoSize_) return Status::MemoPastEnd;
  const uint64_t left = memoSize_ - at;

  // A block with a length of its own: FoxPro, or dBASE IV (FF FF 08 00).
  unsigned char h[8];
  bool sized = memoKind_ == MemoKind::Fpt;
  uint64_t start = at, length = 0;
  // With fewer than 8 bytes left there is no room for a block header. In a .DBT file the rest may
  // still be a short memo with an end mark, so it goes on to the scan below; in a .FPT file it is
  // an error.
  if (left >= sizeof h) {
    if (Status s = readAt(memoFd_, at, h, sizeof h); s != Status::Ok) return s;
    if (memoKind_ == MemoKind::Dbt && h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0) {
      sized = true;
      // This length includes the 8 header bytes, so a smaller one would wrap around in the
      // subtraction. A stored 13 means 5 bytes of memo, whereas the .FPT length below counts the
      // memo alone.
      if (le32(h + 4) < 8) return Status::BadMemoBlock;
      length = le32(h + 4) - 8;
    } else if (sized) {
      length = be32(h + 4);
    }
    start = at + 8;
  } else if (sized) {
    return Status::MemoPastEnd;
  }
  if (sized) {
    const uint64_t there = memoSize_ - start;
    // The stored length may be damaged and claim up to 4 GB, so the buffer is sized by the
    // smallest of the length, the bytes left in the file and the caller's limit.
    const uint64_t want = std::min<uint64_t>({length, there, limit});
    out.resize(static_cast<std::size_t>(want));
    if (Status s = readAt(memoFd_, start, out.data(), out.size()); s != Status::Ok) {
      out.clear();
      return s;
    }
    // Truncation is reported only if the file ended before the limit did. With a length of 1000
    // and 300 bytes left, a limit of 4096 gives 300 bytes and MemoTruncated, and a limit of 200
    // gives 200 bytes and Ok.
    return length > there && there < limit ? Status::MemoTruncated : Status::Ok;
  }

  // dBASE III: the memo ends at 1A 1A.
  constexpr std::size_t kChunk = 4096;
  std::string chunk;
  uint64_t pos = at;
  while (pos < memoSize_) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, memoSize_ - pos));
    chunk.resize(n);
    if (Status s = readAt(memoFd_, pos, chunk.data(), n); s != Status::Ok) return s;
    for (std::size_t i = 0; i < n; ++i) {
      if (chunk[i] == '\x1A') {
        // The pair may straddle two chunks: look at the next byte on file.
        char next = 0;
        if (i + 1 < n) {
          next = chunk[i + 1];
        } else if (pos + n < memoSize_) {
          if (Status s = readAt(memoFd_, pos + n, &next, 1); s != Status::Ok) return s;
        }
        // A single 1A is part of the memo and is copied below. If it is the last byte of the file,
        // next stays 0 and it is copied too.
        if (next == '\x1A') return Status::Ok;
      }
      // Checked after the end mark and before copying, so out never grows past the limit. Stopping
      // here is Ok: the caller got all it asked for.
      if (out.size() >= limit) return Status::Ok;
      out += chunk[i];
    }
    pos += n;
  }
  // The file ended without an end mark; out keeps everything from the block's start to the end of
  // the file.
  return Status::MemoTruncated;
}

}  // namespace vm::xbase
