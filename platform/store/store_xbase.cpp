// The xBase driver: a source table read through the read-only table reader
// (platform/store/xbase), its records decoded into the declared record.
//
// The declaration's fields and memos are looked up in the table by name
// (without regard to case), so the table's own field order does not matter.
// A character or logical field is its text, blank-padded; a numeric field
// in a number field its whole number, decimals cut off (0 when it holds no
// number); a date field in a number field its day number (0 when blank or
// not a date); a memo its bytes as stored. A field the table lacks stays
// blank or 0. Records marked deleted are read like any other.
//
// The table is opened for reading only, whatever access is asked: nothing
// is ever written, created or locked. A record that cannot be read, or
// whose memo is damaged, answers DriverError with the reason; the read
// sequence goes on after it.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/core/clock.h"
#include "platform/store/impl.h"
#include "platform/store/xbase/xbase_table.h"

namespace vm::store {
namespace {

class XBaseImpl final : public RecordFile::Impl {
 public:
  using Impl::Impl;

  int open(Access) override {
    if (int rc = checkPlace(true)) return rc;
    xbase::Status s = table_.open(file_.name());
    if (s != xbase::Status::Ok)
      return fail(s == xbase::Status::CannotOpen ? AccessDenied : DriverError,
                  xbase::statusText(s));
    mapFields();
    return ok();
  }
  int create() override { return fail(AccessDenied); }
  void close() override {
    table_.close();
    dropThreadStates();
  }
  bool isOpen() const override { return table_.isOpen(); }
  int remove() override { return fail(AccessDenied); }
  int empty() override { return fail(AccessDenied); }
  int pack() override { return fail(AccessDenied); }
  int buildKeys() override { return ok(); }
  int64_t records() override { return table_.recordCount(); }

  int step(bool forward) override {
    ThreadState& s = state();
    if (s.seqKey <= -2) return fail(NotAvailable);
    const Position count = table_.recordCount();
    Position p;
    if (!s.seqStarted)
      p = s.seqStart == Start::AtPosition ? s.seqAnchorPos : forward ? 1 : count;
    else
      p = s.seqAnchorPos + (forward ? 1 : -1);
    if (p < 1 || p > count) return fail(NotAvailable);
    // A damaged record is passed: the next step reads the one after it.
    s.seqAnchorPos = p;
    s.seqStarted = true;
    return readRecord(p);
  }
  int get(int) override { return fail(NoRecord); }
  int getByPosition(Position pos) override {
    if (pos < 1 || pos > table_.recordCount()) return fail(NoRecord);
    return readRecord(pos);
  }
  int add(bool) override { return fail(AccessDenied); }
  int put() override { return fail(AccessDenied); }
  int erase() override { return fail(AccessDenied); }

 private:
  // The table's field of each declared field and memo (-1: none).
  void mapFields() {
    fieldOf_.clear();
    memoOf_.clear();
    for (const FieldDecl& f : decl().fields) fieldOf_.push_back(table_.fieldIndex(f.name));
    for (const MemoDecl& m : decl().memos) memoOf_.push_back(table_.fieldIndex(m.name));
  }

  int32_t wholeNumber(int field) const {
    const xbase::Field& f = table_.fields()[static_cast<std::size_t>(field)];
    if (f.type == 'D') {
      int y = 0, m = 0, d = 0;
      if (table_.date(field, y, m, d) != xbase::Status::Ok || y == 0) return 0;
      return dayNumber(y, m, d);
    }
    int64_t v = 0;
    if (f.type == 'M' || table_.number(field, v) != xbase::Status::Ok) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
  }

  int readRecord(Position pos) {
    ThreadState& s = state();
    s.bytesRead = 0;
    xbase::Status st = table_.read(static_cast<uint32_t>(pos));
    if (st != xbase::Status::Ok)
      return fail(DriverError,
                  std::string(xbase::statusText(st)) + " (record " + std::to_string(pos) + ")");
    uint64_t bytes = table_.recordLength();
    std::vector<std::string> memos(decl().memos.size());
    for (std::size_t i = 0; i < memos.size(); ++i) {
      int field = memoOf_[i];
      if (field < 0) continue;
      if (table_.fields()[static_cast<std::size_t>(field)].type != 'M') {
        memos[i] = std::string(table_.text(field));
      } else if ((st = table_.memo(field, memos[i], decl().memos[i].maxSize)) !=
                 xbase::Status::Ok) {
        return fail(DriverError, std::string(xbase::statusText(st)) + " (record " +
                                     std::to_string(pos) + ", " + decl().memos[i].name + ")");
      }
      bytes += memos[i].size();
    }
    uint8_t* rec = s.buffer.data();
    clearRecord(decl(), rec);
    for (std::size_t i = 0; i < decl().fields.size(); ++i) {
      const FieldDecl& f = decl().fields[i];
      int field = fieldOf_[i];
      if (field < 0) continue;
      const char type = table_.fields()[static_cast<std::size_t>(field)].type;
      switch (f.type) {
        case FieldType::String: {
          if (type == 'M') break;
          std::string_view v = table_.text(field);
          std::memcpy(rec + f.offset, v.data(), std::min<std::size_t>(v.size(), f.size));
          break;
        }
        case FieldType::Long:
        case FieldType::ULong: {
          int32_t v = wholeNumber(field);
          std::memcpy(rec + f.offset, &v, 4);
          break;
        }
        case FieldType::Short: {
          auto v =
              static_cast<int16_t>(std::clamp<int32_t>(wholeNumber(field), INT16_MIN, INT16_MAX));
          std::memcpy(rec + f.offset, &v, 2);
          break;
        }
        case FieldType::Byte:
          rec[f.offset] = static_cast<uint8_t>(std::clamp<int32_t>(wholeNumber(field), 0, 255));
          break;
        case FieldType::Bytes: {
          std::string_view v = table_.raw(field);
          std::memcpy(rec + f.offset, v.data(), std::min<std::size_t>(v.size(), f.size));
          break;
        }
      }
    }
    s.memos = std::move(memos);
    s.position = pos;
    s.bytesRead = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
    return ok();
  }

  xbase::Table table_;
  std::vector<int> fieldOf_;
  std::vector<int> memoOf_;
};

}  // namespace

std::unique_ptr<RecordFile::Impl> makeXBaseImpl(RecordFile& file) {
  return std::make_unique<XBaseImpl>(file);
}

}  // namespace vm::store
