#include "platform/qt/list_engine.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace vm {

int TC_BRW_ExtVScrollDef = 0;
int TC_BRW_ActiveList = 0;

namespace {

// Puts the range values into the buffer and every other key component at
// its first (or last) value along the key.
void setRangeBound(store::RecordFile& file, int key, const ListRange& range, bool last) {
  const auto& decl = file.decl();
  uint8_t* buffer = file.buffer();
  store::setKeyExtremes(buffer, decl, key, last);
  auto put = [&](int field, const std::string& value) {
    if (field < 0) return;
    const auto& f = decl.fields[field];
    std::memcpy(buffer + f.offset, value.data(), std::min<std::size_t>(value.size(), f.size));
  };
  put(range.field, range.value);
  put(range.field2, range.value2);
}

// True when the field of the buffer holds the value (blank-padded text).
bool fieldEquals(const uint8_t* buffer, const store::FieldDecl& f, const std::string& value) {
  std::string have(reinterpret_cast<const char*>(buffer + f.offset), f.size);
  std::string want = value.substr(0, f.size);
  if (f.type == store::FieldType::String)
    want.resize(f.size, ' ');
  else
    want.resize(f.size, '\0');
  return have == want;
}

// Compares a field of the buffer with a value of the field's raw bytes in
// the field's order: below 0, 0 or above 0.
int compareField(const uint8_t* buffer, const store::FieldDecl& f, const std::string& raw,
                 bool noCase) {
  std::string want = raw.substr(0, f.size);
  want.resize(f.size, f.type == store::FieldType::String ? ' ' : '\0');
  const uint8_t* have = buffer + f.offset;
  const auto* value = reinterpret_cast<const uint8_t*>(want.data());
  auto sign = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
  switch (f.type) {
    case store::FieldType::Short: {
      int16_t a, b;
      std::memcpy(&a, have, sizeof a);
      std::memcpy(&b, value, sizeof b);
      return sign(a, b);
    }
    case store::FieldType::Long: {
      int32_t a, b;
      std::memcpy(&a, have, sizeof a);
      std::memcpy(&b, value, sizeof b);
      return sign(a, b);
    }
    case store::FieldType::ULong: {
      uint32_t a, b;
      std::memcpy(&a, have, sizeof a);
      std::memcpy(&b, value, sizeof b);
      return sign(a, b);
    }
    case store::FieldType::String:
      if (noCase) {
        for (uint32_t i = 0; i < f.size; ++i) {
          int c = sign(std::toupper(have[i]), std::toupper(value[i]));
          if (c != 0) return c;
        }
        return 0;
      }
      [[fallthrough]];
    default:  // Byte, Bytes: unsigned bytes
      return sign(std::memcmp(have, value, f.size), 0);
  }
}

// Where the key values in the buffer lie against a range along the key:
// below 0 before its first record, above 0 after its last, 0 inside.
int compareWithRange(const store::RecordFile& file, int key, const ListRange& range) {
  const auto& decl = file.decl();
  const auto& k = decl.keys[key];
  for (auto [field, value] :
       {std::pair{range.field, &range.value}, std::pair{range.field2, &range.value2}}) {
    if (field < 0) continue;
    bool descending = false;
    for (const auto& part : k.parts)
      if (part.field == field) descending = part.descending;
    int c = compareField(file.buffer(), decl.fields[field], *value, k.noCase);
    if (c != 0) return descending ? -c : c;
  }
  return 0;
}

}  // namespace

ListEngine::ListEngine() { props_[PropVisibleRows] = 10; }

bool ListEngine::init(int thread, bool selectionMode) {
  thread_ = thread;
  props_[PropInitialised] = 1;
  props_[PropState] = ListRestart;
  if (selectionMode) {
    props_[PropRefill] = 1;
    props_[PropSelectionMode] = 1;
  }
  return true;
}

int ListEngine::prop(int property) const {
  return property >= 0 && property <= PropCount ? props_[property] : 0;
}

void ListEngine::setProp(int property, int value) {
  if (property < 0 || property > PropCount) return;
  props_[property] = value;
  if (property == PropState && value == ListRestart) fill_ = Fill{};
}

void ListEngine::post(int event) { events_.push_back(event); }

const ListRow* ListEngine::selected() const {
  int r = props_[PropCurrentRow];
  return r >= 1 && r <= static_cast<int>(page_.size()) ? &page_[r - 1] : nullptr;
}

int ListEngine::visible() const { return std::max(1, props_[PropVisibleRows]); }

void ListEngine::select(int row) {
  int n = static_cast<int>(page_.size());
  props_[PropCurrentRow] = n == 0 ? 0 : std::clamp(row, 1, n);
}

void ListEngine::startFill(Read read, Merge merge, int want) {
  fill_ = Fill{};
  fill_.read = read;
  fill_.merge = merge;
  fill_.want = want;
}

void ListEngine::anchorOn(const ListRow& row) {
  fill_.anchor = row.position;
  fill_.anchorRecord = row.record;
}

// A restart: locate, refill from the page's first row, or fill from the top.
void ListEngine::restart() {
  props_[PropRefill] = 0;
  if (props_[PropLocate] == 1) {
    props_[PropLocate] = 0;
    startFill(Read::Forward, Merge::Locate, visible());
    fill_.fromBuffer = true;
  } else if (!page_.empty()) {
    startFill(Read::Forward, Merge::Locate, visible());
    anchorOn(page_.front());
    fill_.anchorInclusive = true;  // the page's first row is read again
  } else {
    startFill(Read::Forward, Merge::Replace, visible());
    fill_.fromStart = true;
  }
}

// Scroll events: move the selection inside the page or read beyond it.
void ListEngine::startScroll(int event) {
  int n = static_cast<int>(page_.size());
  int cur = props_[PropCurrentRow];
  switch (event) {
    case ScrollDown:
      if (cur < n) return select(cur + 1);
      if (n == 0) return;
      startFill(Read::Forward, Merge::Append, 1);
      anchorOn(page_.back());
      return;
    case ScrollUp:
      if (cur > 1) return select(cur - 1);
      if (n == 0) return;
      startFill(Read::Backward, Merge::Prepend, 1);
      anchorOn(page_.front());
      return;
    case PageDown:
      if (n == 0) return;
      startFill(Read::Forward, Merge::PageForward, visible());
      anchorOn(page_.back());
      return;
    case PageUp:
      if (n == 0) return;
      startFill(Read::Backward, Merge::PageBackward, visible());
      anchorOn(page_.front());
      return;
    case ScrollTop:
      startFill(Read::Forward, Merge::Replace, visible());
      fill_.fromStart = true;
      return;
    case ScrollBottom:
      startFill(Read::Backward, Merge::Replace, visible());
      fill_.fromEnd = true;
      return;
  }
}

// Positions the file for the fill's first read; false when nothing to read.
bool ListEngine::position(store::RecordFile& file, int key, const ListRange& range) {
  fill_.positioned = true;
  if (fill_.fromBuffer) {
    // A locate before a range starts at the range's first record; one after
    // it finds nothing forward and reads the range's last page backward.
    if (range.active() && compareWithRange(file, key, range) < 0)
      setRangeBound(file, key, range, false);
    file.setFrom(key);
    return true;
  }
  if (fill_.fromStart || fill_.fromEnd) {
    if (range.active()) {
      // Reading backward from the range's highest values starts with the
      // last record inside the range.
      setRangeBound(file, key, range, fill_.fromEnd);
      file.setFrom(key);
    } else {
      file.set(key);
    }
    return true;
  }
  if (fill_.anchor == 0) return false;
  // A deleted anchor: on from its key values, in the fill's direction.
  if (!fill_.anchorRecord.empty() && file.getByPosition(fill_.anchor) != 0) {
    std::memcpy(file.buffer(), fill_.anchorRecord.data(),
                std::min<std::size_t>(fill_.anchorRecord.size(), file.decl().recordSize));
    file.resetFrom(key, fill_.anchor);
    return true;
  }
  file.reset(key, fill_.anchor);
  return true;
}

// Reads the next record of the fill's direction; 0 when one is in the buffer.
int ListEngine::readNext(store::RecordFile& file, const ListRange& range) {
  for (;;) {
    int rc = fill_.read == Read::Backward ? file.previous() : file.next();
    if (rc != 0) return rc;
    store::Position pos = file.position();
    // The anchor itself comes first after a reset: skip it unless the fill
    // starts with it (a refill from the page's first row).
    if (fill_.anchor != 0 && pos == fill_.anchor && !fill_.anchorInclusive) continue;
    fill_.anchorInclusive = false;
    if (range.active() && !inRange(file, range)) return store::NotAvailable;
    return 0;
  }
}

bool ListEngine::inRange(const store::RecordFile& file, const ListRange& range) const {
  const auto& decl = file.decl();
  if (range.field >= 0 && !fieldEquals(file.buffer(), decl.fields[range.field], range.value))
    return false;
  if (range.field2 >= 0 && !fieldEquals(file.buffer(), decl.fields[range.field2], range.value2))
    return false;
  return true;
}

// Keeps the row the window formatted for the last record, unless rejected.
void ListEngine::keepRow() {
  if (props_[PropReject] == 1) {
    props_[PropReject] = 0;
    return;
  }
  fill_.got.push_back(row_);
}

// Puts the rows read into the page, as the fill's kind says.
void ListEngine::finishFill() {
  auto got = std::move(fill_.got);
  int want = fill_.want;
  int n = visible();
  int cur = props_[PropCurrentRow];
  if (fill_.read == Read::Backward) std::reverse(got.begin(), got.end());
  switch (fill_.merge) {
    case Merge::Replace:
      page_ = std::move(got);
      select(fill_.fromEnd ? static_cast<int>(page_.size()) : 1);
      break;
    case Merge::Append:
      if (got.empty()) break;
      page_.insert(page_.end(), got.begin(), got.end());
      while (static_cast<int>(page_.size()) > n) page_.erase(page_.begin());
      select(static_cast<int>(page_.size()));
      break;
    case Merge::Prepend:
      if (got.empty()) break;
      page_.insert(page_.begin(), got.begin(), got.end());
      if (static_cast<int>(page_.size()) > n) page_.resize(n);
      select(1);
      break;
    case Merge::PageForward: {
      if (got.empty()) {
        select(static_cast<int>(page_.size()));
        break;
      }
      int keep = std::min<int>(std::max(0, n - static_cast<int>(got.size())), page_.size());
      std::vector<ListRow> next(page_.end() - keep, page_.end());
      next.insert(next.end(), got.begin(), got.end());
      page_ = std::move(next);
      select(static_cast<int>(got.size()) < want ? static_cast<int>(page_.size()) : cur);
      break;
    }
    case Merge::PageBackward: {
      if (got.empty()) {
        select(1);
        break;
      }
      int keep = std::min<int>(std::max(0, n - static_cast<int>(got.size())), page_.size());
      std::vector<ListRow> next = got;
      next.insert(next.end(), page_.begin(), page_.begin() + keep);
      page_ = std::move(next);
      select(static_cast<int>(got.size()) < want ? 1 : cur);
      break;
    }
    case Merge::Locate: {
      // A second pass read the rows before the located one.
      int before = fill_.secondPass ? static_cast<int>(got.size()) : 0;
      if (fill_.secondPass) got.insert(got.end(), located_.begin(), located_.end());
      located_.clear();
      page_ = std::move(got);
      select(before + 1);
      break;
    }
  }
  if (props_[PropKeepSelected] == 1) {
    props_[PropKeepSelected] = 0;
    select(props_[PropSelectRow]);
  }
  fill_ = Fill{};
  if (onChange) onChange();
}

// Starts reading backward before the located rows to fill the page up.
void ListEngine::startSecondPass() {
  int wantMore = fill_.want - static_cast<int>(fill_.got.size());
  located_ = std::move(fill_.got);
  Merge merge = fill_.merge;
  fill_ = Fill{};
  fill_.read = Read::Backward;
  fill_.merge = merge;
  fill_.want = wantMore;
  fill_.secondPass = true;
  fill_.fromEnd = located_.empty();
  if (!located_.empty()) anchorOn(located_.front());
}

// Handles one posted list event; true when it answered a state.
bool ListEngine::takeEvent() {
  int e = events_.front();
  events_.erase(events_.begin());
  int before = props_[PropCurrentRow];
  switch (e) {
    case ListRequestInsert:
      props_[PropState] = ListInsert;
      return true;
    case ListRequestChange:
      props_[PropState] = ListChange;
      return true;
    case ListRequestDelete:
      props_[PropState] = ListDelete;
      return true;
    case ListFocus:
      props_[PropState] = ListActive;
      return true;
    case ListChoose:
      props_[PropState] = props_[PropSelectionMode] == 1 && selected() ? ListChosen : ListStepAgain;
      return true;
    default:
      startScroll(e);
      if (fill_.read != Read::None) return false;
      if (before != props_[PropCurrentRow] && onChange) onChange();
      props_[PropState] = ListStepAgain;
      return true;
  }
}

void ListEngine::step(store::RecordFile& file, int key, const ListRange& range) {
  if (props_[PropState] == ListRecord && fill_.read != Read::None) keepRow();
  props_[PropReject] = 0;
  if (props_[PropState] == ListRestart && fill_.read == Read::None) restart();
  if (fill_.read == Read::None && !events_.empty() && takeEvent()) return;
  if (fill_.read == Read::None) {
    props_[PropState] = ListDone;
    return;
  }
  bool positioned = fill_.positioned || position(file, key, range);
  if (positioned && static_cast<int>(fill_.got.size()) < fill_.want && readNext(file, range) == 0) {
    row_ = ListRow{};
    row_.position = file.position();
    row_.record.assign(file.buffer(), file.buffer() + file.decl().recordSize);
    props_[PropState] = ListRecord;
    return;
  }
  if (positioned && fill_.merge == Merge::Locate && !fill_.secondPass &&
      static_cast<int>(fill_.got.size()) < fill_.want) {
    startSecondPass();
    props_[PropState] = ListStepAgain;
    return;
  }
  finishFill();
  props_[PropState] = events_.empty() ? ListDone : ListStepAgain;
}

bool TC_INITBROWSE(ListEngine& list, int thread, int, int mode) {
  return list.init(thread, mode == 2);
}

void TC_BROWSE(ListEngine& list, store::RecordFile& file, int key, const ListRange& range) {
  list.step(file, key, range);
}

int TC_PROP_BRW(ListEngine& list, int property, int value, bool read) {
  if (!read) list.setProp(property, value);
  return list.prop(property);
}

}  // namespace vm
