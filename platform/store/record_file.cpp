/*
 * Puts one interface over the record drivers: the constructor picks an Impl by the declared
 * driver, and the public calls check their preconditions before handing over to it. Buffers, memos
 * and the read position live in one ThreadState per logical thread, reached through state(). A
 * read sequence is first described by set(), setFrom(), reset() and their kin, then walked by
 * next() and previous(). A process-wide table of holds lets put() and erase() refuse a record that
 * another logical thread holds. Beside these stand helpers for keys encoded as bytes in sort order
 * and for replacing a file through a temporary and a rename.
 */
#include "platform/store/record_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/core/logical_thread.h"
#include "platform/core/text.h"
#include "platform/store/fault_vfs.h"
#include "platform/store/impl.h"
#include "platform/store/work_files.h"

namespace vm::store {

// Makes a thread's state at its first use, with a blank record and one empty string per declared
// memo, so callers need no set-up call. last_ spares the look-up while the same thread keeps
// calling; it points into threads_, so an entry must not be removed while last_ still names it.
ThreadState& RecordFile::Impl::state() {
  const int thread = currentLogicalThread();
  if (last_ && lastThread_ == thread) return *last_;
  auto [it, inserted] = threads_.try_emplace(thread);
  if (inserted) {
    it->second.buffer.assign(file_.decl().recordSize, 0);
    clearRecord(file_.decl(), it->second.buffer.data());
    it->second.memos.assign(file_.decl().memos.size(), std::string());
  }
  lastThread_ = thread;
  last_ = &it->second;
  return it->second;
}

// One record at a time: the first match along the key, erased, again.
int RecordFile::Impl::eraseMatching(int key) {
  ThreadState& s = state();
  const std::vector<uint8_t> want = s.buffer;
  for (;;) {
    // A read can leave the found record in the buffer, so the wanted key values are put back
    // before each look-up and once more at the end. Running out of matches is the normal way out
    // and counts as success; any other error returns at once, with the buffer as the failed step
    // left it.
    s.buffer = want;
    const int rc = get(key);
    if (rc == NoRecord || rc == NotAvailable) break;
    if (rc) return rc;
    if (int erased = erase()) return erased;
  }
  s.buffer = want;
  return ok();
}

int RecordFile::Impl::addPairs(const uint64_t* keys, std::size_t n, bool checkKeys,
                               std::size_t& added) {
  uint8_t* rec = state().buffer.data();
  const std::size_t first = decl().fields[0].offset, second = decl().fields[1].offset;
  // The counter is the caller's own variable: a failed add returns before the increment, so it
  // holds the number stored and also the index of the pair that failed. The high half of a key
  // goes to the first field, the low half to the second: 0x0000000500000007 gives 5 and 7.
  for (added = 0; added < n; ++added) {
    const auto a = static_cast<uint32_t>(keys[added] >> 32);
    const auto b = static_cast<uint32_t>(keys[added]);
    std::memcpy(rec + first, &a, 4);
    std::memcpy(rec + second, &b, 4);
    if (int rc = add(checkKeys)) return rc;
  }
  return ok();
}

// The answer of a driver without word lists: the outputs are reset before the error, so a caller
// never sees messages of an earlier call.
int RecordFile::Impl::wordMessages(uint32_t, uint64_t, std::size_t, std::vector<uint32_t>& ids,
                                   bool& more) {
  ids.clear();
  more = false;
  return fail(DriverError);
}

int RecordFile::Impl::countGroups(int, std::size_t, const GroupVisit&) {
  return fail(DriverError, "this driver keeps no grouped counts");
}

// The existence check comes first so that a missing file gives NoFile; a failed removal after it
// is reported as AccessDenied with the system's own text, whatever the cause.
int RecordFile::Impl::remove() {
  std::error_code ec;
  if (!std::filesystem::exists(file_.name(), ec)) return fail(NoFile);
  if (fault::countedUnlink(file_.name().c_str()) != 0)
    return fail(AccessDenied, std::strerror(errno));
  return ok();
}

// Tells by prefix or suffix whether a name belongs to a helper file rather than to stored data.
// The suffix must follow something: "a.lck" matches, a bare ".lck" does not.
bool isWorkFileName(std::string_view name) {
  auto endsWith = [&](std::string_view tail) {
    return name.size() > tail.size() && name.substr(name.size() - tail.size()) == tail;
  };
  return name.rfind(kHubPrefix, 0) == 0 || name.rfind(kNewFilePrefix, 0) == 0 ||
         endsWith("-journal") || endsWith(".lck") || endsWith(".vmkeys") ||
         endsWith(".vmtouched") || endsWith(".vmscan") || endsWith(".vmstop");
}

// Gives the name under which this process writes a new version of path: same directory, so that
// the later rename stays within one file system, and the process id at the end, so that processes
// do not collide. Within one process the name is the same at every call for a path. On the way it
// removes leftovers of processes that have ended.
std::string temporaryName(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string stem = std::string(kNewFilePrefix) + target.filename().string() + "-";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(stem, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + stem.size(), nullptr, 10);
    // Signal 0 sends nothing and just tests whether the process exists. A leftover goes only when
    // the answer is ESRCH; a refusal such as EPERM means the process lives under another user.
    // errno is meaningful only after kill has failed, so the order of these tests matters.
    if (pid <= 0 || pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    std::error_code rm;
    fs::remove(it->path(), rm);
  }
  return (target.parent_path() / (stem + std::to_string(getpid()))).string();
}

namespace {

// The path opened with the flags, synced and closed; whether all went well.
bool syncOpened(const char* path, int flags) {
  int fd = ::open(path, flags | O_CLOEXEC);
  if (fd < 0) return false;
  // The result is taken before the close, which could otherwise change what the caller learns; the
  // descriptor is closed on both outcomes.
  bool synced = fault::countedFsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

bool syncDirectory(const std::string& directory) {
  // A bare file name has an empty parent path, which stands for the current directory.
  return syncOpened(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
}

bool syncFile(const std::string& path) { return syncOpened(path.c_str(), O_RDONLY); }

// Writes the bytes to a temporary and renames it over name, so a reader finds either the old
// content or the whole new one. A short write counts as a failure, and after a failed write, sync,
// close or rename the temporary is removed and the old file stays. With sync, the content reaches
// the disk before the rename does; the directory entry is left to syncDirectory().
bool writeKeptFile(const std::string& name, const void* bytes, std::size_t size, bool sync) {
  const std::string temp = temporaryName(name);
  // O_NOFOLLOW makes the open fail if a symbolic link sits at the temporary's name, instead of
  // writing through it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool good = fault::countedWrite(fd, bytes, size) == static_cast<ssize_t>(size);
  if (good && sync) good = fault::countedFsync(fd) == 0;
  // close() stands first so that it runs even after a failed write; the other order would skip it
  // and leak the descriptor.
  good = ::close(fd) == 0 && good;
  if (!good || fault::countedRename(temp.c_str(), name.c_str()) != 0) {
    fault::countedUnlink(temp.c_str());
    return false;
  }
  return true;
}

// Moves a finished temporary over the file's own name. A failed rename removes the temporary and
// leaves the old file. A failed directory sync is reported after the rename, so the new file is
// already in place when that error returns.
int RecordFile::Impl::putInPlace(const std::string& temp, bool sync) {
  const std::string& path = file_.name();
  if (fault::countedRename(temp.c_str(), path.c_str()) != 0) {
    // Saved before the unlink, which may overwrite errno.
    int err = errno;
    fault::countedUnlink(temp.c_str());
    return fail(err == EACCES || err == EPERM ? AccessDenied : DriverError, std::strerror(err));
  }
  if (sync && !syncDirectory(std::filesystem::path(path).parent_path().string()))
    return fail(DriverError, "the directory of " + path + " could not be synced");
  return ok();
}

// Checks the name before a driver touches the disk, from the broadest fault to the narrowest, so
// the code returned names the first thing that is wrong. An embedded zero byte is refused because
// system calls would cut the name there. Success returns 0 without going through ok(), so the last
// error stays as it was.
int RecordFile::Impl::checkPlace(bool mustExist) {
  namespace fs = std::filesystem;
  const std::string& path = file_.name();
  if (path.empty() || path.find('\0') != std::string::npos) return fail(BadName);
  std::error_code ec;
  fs::path dir = fs::path(path).parent_path();
  if (!dir.empty() && !fs::is_directory(dir, ec)) return fail(NoPath);
  if (fs::is_directory(path, ec)) return fail(AccessDenied);
  if (mustExist && !fs::exists(path, ec)) return fail(NoFile);
  return 0;
}

// Zeroes everything first, then blanks the text fields; Bytes fields and any gaps between fields
// stay zero.
void clearRecord(const FileDecl& decl, uint8_t* rec) {
  std::memset(rec, 0, decl.recordSize);
  for (const auto& f : decl.fields)
    if (f.type == FieldType::String) std::memset(rec + f.offset, ' ', f.size);
}

namespace {
// Writes the low bytes of v, highest first, so that a byte-wise comparison orders them as numbers:
// 0x0102 in two bytes gives 01 02. Inverting gives FE FD, which reverses the order for descending
// parts. Returns the place after the last byte written.
char* putBigEndian(char* out, uint64_t v, int bytes, bool invert) {
  for (int i = bytes - 1; i >= 0; --i) {
    auto b = static_cast<unsigned char>(v >> (8 * i));
    *out++ = static_cast<char>(invert ? ~b : b);
  }
  return out;
}

// The bytes a field takes in a key.
uint32_t keyBytes(const FieldDecl& f) {
  switch (f.type) {
    case FieldType::Byte:
      return 1;
    case FieldType::Short:
      return 2;
    case FieldType::Long:
    case FieldType::ULong:
      return 4;
    case FieldType::String:
    case FieldType::Bytes:
      return f.size;
  }
  return 0;
}
}  // namespace

// Sized once and written in place: keys are made for every record a key
// build, a look-up or a write touches.
std::string encodeKey(const FileDecl& decl, const KeyDecl& key, const uint8_t* rec,
                      std::size_t parts) {
  std::string out;
  encodeKeyInto(out, decl, key, rec, parts);
  return out;
}

// Encodes the first parts components of a key, or all when parts is larger, into a string whose
// byte order is the key's order. The old content of out is replaced while its capacity can be used
// again, which helps a caller encoding many records.
void encodeKeyInto(std::string& out, const FileDecl& decl, const KeyDecl& key, const uint8_t* rec,
                   std::size_t parts) {
  const std::size_t n = std::min(parts, key.parts.size());
  std::size_t size = 0;
  for (std::size_t i = 0; i < n; ++i) size += keyBytes(decl.fields[key.parts[i].field]);
  out.resize(size);
  char* at = out.data();
  const auto& up = upperTable();
  for (std::size_t i = 0; i < n; ++i) {
    const KeyPart& part = key.parts[i];
    const FieldDecl& f = decl.fields[part.field];
    const uint8_t* p = rec + f.offset;
    const bool inv = part.descending;
    switch (f.type) {
      case FieldType::Byte:
        at = putBigEndian(at, p[0], 1, inv);
        break;
      case FieldType::Short: {
        int16_t v;
        std::memcpy(&v, p, 2);
        // Flipping the sign bit puts negatives first: -1 becomes 7F FF, 0 becomes 80 00 and 5
        // becomes 80 05. A descending part stores the complement, so 5 gives 7F FA and sorts ahead
        // of 0 at 7F FF. The copy through memcpy avoids reading a field at an unaligned address.
        at = putBigEndian(at, static_cast<uint16_t>(v) ^ 0x8000u, 2, inv);
        break;
      }
      case FieldType::Long: {
        int32_t v;
        std::memcpy(&v, p, 4);
        at = putBigEndian(at, static_cast<uint32_t>(v) ^ 0x80000000u, 4, inv);
        break;
      }
      case FieldType::ULong: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        at = putBigEndian(at, v, 4, inv);
        break;
      }
      case FieldType::String:
      case FieldType::Bytes: {
        // Case is folded for text alone; Bytes fields keep their exact values even in a key that
        // ignores case.
        const bool fold = key.noCase && f.type == FieldType::String;
        if (!fold && !inv) {
          std::memcpy(at, p, f.size);
          at += f.size;
          break;
        }
        for (uint32_t j = 0; j < f.size; ++j) {
          unsigned char c = fold ? up[p[j]] : p[j];
          *at++ = static_cast<char>(inv ? ~c : c);
        }
        break;
      }
    }
  }
}

// Compares a record with an already encoded key without building the record's own, stopping at the
// first difference. The byte rules must stay those of encodeKeyInto(), or look-ups would disagree
// with the stored order. The value may be a prefix: with a Long and a ten-byte String, a size of 6
// compares the four number bytes and two text bytes, and a match so far gives 0.
int compareKey(const FileDecl& decl, const KeyDecl& key, const uint8_t* rec, const char* value,
               std::size_t size) {
  const auto* v = reinterpret_cast<const unsigned char*>(value);
  const auto& up = upperTable();
  std::size_t at = 0;
  for (const KeyPart& part : key.parts) {
    if (at >= size) break;
    const FieldDecl& f = decl.fields[part.field];
    const uint8_t* p = rec + f.offset;
    const bool inv = part.descending;
    if (f.type == FieldType::String || f.type == FieldType::Bytes) {
      const bool fold = key.noCase && f.type == FieldType::String;
      const std::size_t n = std::min<std::size_t>(f.size, size - at);
      for (std::size_t j = 0; j < n; ++j) {
        unsigned char c = fold ? up[p[j]] : p[j];
        if (inv) c = static_cast<unsigned char>(~c);
        if (c != v[at + j]) return c < v[at + j] ? -1 : 1;
      }
      at += n;
      continue;
    }
    char bytes[4];
    uint32_t n = keyBytes(f);
    switch (f.type) {
      case FieldType::Byte:
        putBigEndian(bytes, p[0], 1, inv);
        break;
      case FieldType::Short: {
        int16_t x;
        std::memcpy(&x, p, 2);
        putBigEndian(bytes, static_cast<uint16_t>(x) ^ 0x8000u, 2, inv);
        break;
      }
      case FieldType::Long: {
        int32_t x;
        std::memcpy(&x, p, 4);
        putBigEndian(bytes, static_cast<uint32_t>(x) ^ 0x80000000u, 4, inv);
        break;
      }
      default: {
        uint32_t x;
        std::memcpy(&x, p, 4);
        putBigEndian(bytes, x, 4, inv);
        break;
      }
    }
    n = static_cast<uint32_t>(std::min<std::size_t>(n, size - at));
    // memcmp compares unsigned bytes, as the encoding needs. Its result may be any number, so
    // callers can rely on the sign but not on -1 or 1.
    if (const int c = std::memcmp(bytes, v + at, n); c != 0) return c;
    at += n;
  }
  return 0;
}

// Adds the position as eight big-endian bytes, so entries with equal keys sort by position. There
// is no sign flip here: the order holds for positions that are not negative.
void appendPosition(std::string& entry, Position pos) {
  const std::size_t at = entry.size();
  entry.resize(at + 8);
  putBigEndian(entry.data() + at, static_cast<uint64_t>(pos), 8, false);
}

// Reads back the last eight bytes that appendPosition() added. The entry must have at least eight,
// as the subtraction would otherwise wrap around.
Position entryPosition(const std::string& entry) {
  uint64_t p = 0;
  for (std::size_t i = entry.size() - 8; i < entry.size(); ++i)
    p = (p << 8) | static_cast<unsigned char>(entry[i]);
  return static_cast<Position>(p);
}

namespace {
// Records held for change, per file: position -> holding logical thread.
// Holds are the process's own; another process's change is caught by the
// optimistic check of the update forms.
std::map<const RecordFile::Impl*, std::map<Position, int>>& holds() {
  static std::map<const RecordFile::Impl*, std::map<Position, int>> h;
  return h;
}

// Removes all holds of the calling logical thread on this file and leaves those of others. erase()
// gives the next iterator, since the erased one can no longer be advanced.
void dropHold(const RecordFile::Impl* impl) {
  auto it = holds().find(impl);
  if (it == holds().end()) return;
  int me = currentLogicalThread();
  for (auto h = it->second.begin(); h != it->second.end();)
    h = h->second == me ? it->second.erase(h) : std::next(h);
}

}  // namespace

RecordFile::RecordFile(FileDecl decl) : decl_(std::move(decl)) {
  switch (decl_.driver) {
    case Driver::Tps:
      impl_ = makeTpsImpl(*this);
      break;
    case Driver::Dat:
      impl_ = makeDatImpl(*this);
      break;
    case Driver::Dos:
      impl_ = makeDosImpl(*this);
      break;
    case Driver::Ascii:
      impl_ = makeAsciiImpl(*this);
      break;
    case Driver::XBase:
      impl_ = makeXBaseImpl(*this);
      break;
  }
}

RecordFile::~RecordFile() {
  if (impl_ && impl_->isOpen()) impl_->close();
}

// Returns the code it records, so a caller can fail and return in one statement; without a text of
// its own the error gets the standard one.
int RecordFile::fail(int code, std::string text) {
  lastError_ = code;
  lastErrorText_ = text.empty() ? errorText(code) : std::move(text);
  return code;
}

int RecordFile::open(Access access) {
  if (impl_->isOpen()) return fail(AlreadyOpen);
  int rc = impl_->open(access);
  // Kept apart from name_, which setName() may change while the file is open.
  if (rc == 0) openName_ = name_;
  return rc;
}

// Lists each size once, the likeliest first: a page size of 8192 gives 8192, 4096, 65536, 32768,
// 16384, 2048, 1024, 512.
std::vector<int> RecordFile::pageSizesToOpen() const {
  std::vector<int> sizes{pageSize_};
  if (pageSize_ != kStandardPageSize) sizes.push_back(kStandardPageSize);
  for (int size = 65536; size >= 512; size /= 2)
    if (size != pageSize_ && size != kStandardPageSize) sizes.push_back(size);
  return sizes;
}

int RecordFile::create() { return impl_->create(); }
void RecordFile::close() {
  // Ends the holds of every logical thread on this file, not just the caller's.
  holds().erase(impl_.get());
  if (impl_->isOpen()) impl_->close();
  impl_->changed();
}
bool RecordFile::isOpen() const { return impl_->isOpen(); }
bool RecordFile::keptAsLists() const { return impl_->isOpen() && impl_->keptAsLists(); }
void RecordFile::readSpread(bool on) { impl_->readSpread(on); }

void RecordFile::setFewPages(bool few) {
  fewPages_ = few;
  impl_->cacheChanged();
}
bool RecordFile::unfinished() { return !impl_->isOpen() && impl_->unfinished(); }
int RecordFile::remove() {
  if (impl_->isOpen()) impl_->close();
  return impl_->remove();
}
// The comma runs changed() ahead of the driver's step, here and in the two calls below; a closed
// file reaches neither.
int RecordFile::empty() { return isOpen() ? (impl_->changed(), impl_->empty()) : fail(NotOpen); }
int RecordFile::pack() { return isOpen() ? (impl_->changed(), impl_->pack()) : fail(NotOpen); }
int RecordFile::buildKeys() {
  return isOpen() ? (impl_->changed(), impl_->buildKeys()) : fail(NotOpen);
}
// The key number is ignored: asking for one key rebuilds them all.
int RecordFile::buildKey(int) { return buildKeys(); }
int64_t RecordFile::records() { return isOpen() ? impl_->records() : 0; }
bool RecordFile::hasRecords() { return isOpen() && impl_->hasRecords(); }

uint8_t* RecordFile::buffer() { return impl_->state().buffer.data(); }
const uint8_t* RecordFile::buffer() const { return impl_->state().buffer.data(); }
// at() throws for an index beyond the declared memos.
std::string& RecordFile::memo(int index) { return impl_->state().memos.at(index); }
uint32_t RecordFile::bytesRead() const { return impl_->state().bytesRead; }

void RecordFile::clear() {
  auto& s = impl_->state();
  clearRecord(decl_, s.buffer.data());
  for (auto& m : s.memos) m.clear();
}

namespace {

// Describes a sequence without reading anything; the first step does that. The whole buffer is
// copied as the anchor, so the caller may change the buffer afterwards without moving the starting
// point. Records read ahead belong to the previous sequence and are dropped. A key of -1 means
// file order.
void startSequence(ThreadState& s, int key, Start start, Position pos) {
  s.seqKey = key;
  s.seqStart = start;
  s.seqStarted = false;
  s.seqAnchorPos = pos;
  s.seqAnchor = s.buffer;
  s.aheadCount = 0;
  s.aheadIndex = 0;
  s.anchorInAhead = false;
  s.aheadExhausted = false;
}
}  // namespace

void RecordFile::set() { startSequence(impl_->state(), -1, Start::First, 0); }
void RecordFile::set(int key) { startSequence(impl_->state(), key, Start::First, 0); }
void RecordFile::setFrom(int key) { startSequence(impl_->state(), key, Start::FromBuffer, 0); }
void RecordFile::setPosition(Position pos) {
  startSequence(impl_->state(), -1, Start::AtPosition, pos);
}
void RecordFile::resetFrom(int key, Position pos) {
  startSequence(impl_->state(), key, Start::AtPosition, pos);
}
void RecordFile::reset(int key, Position pos) {
  auto& s = impl_->state();
  // The anchor's key values are those of the record at pos.
  std::vector<uint8_t> keep = s.buffer;
  std::vector<std::string> keepMemos = s.memos;
  Position keepPos = s.position;
  // The read fills the buffer with the record at pos, and startSequence() copies its key values
  // from there, so the caller's buffer, memos and position can be restored only afterwards. If the
  // record cannot be read, the sequence is marked empty rather than started from the caller's
  // unrelated values.
  if (impl_->getByPosition(pos) != 0) {
    startSequence(s, key, Start::AtPosition, pos);
    s.seqKey = -3;  // nothing to read
  } else {
    startSequence(s, key, Start::AtPosition, pos);
  }
  s.buffer = std::move(keep);
  s.memos = std::move(keepMemos);
  s.position = keepPos;
}

int RecordFile::next() {
  if (!isOpen()) return fail(NotOpen);
  // A hold lasts until its owner reads again: it goes before the step, so it is gone even when the
  // step finds no record.
  dropHold(impl_.get());
  return impl_->step(true);
}
int RecordFile::previous() {
  if (!isOpen()) return fail(NotOpen);
  dropHold(impl_.get());
  return impl_->step(false);
}
int RecordFile::get(int key) {
  if (!isOpen()) return fail(NotOpen);
  // A key number outside the declaration is answered like a look-up that finds nothing.
  if (key < 0 || key >= static_cast<int>(decl_.keys.size())) return fail(NoRecord);
  dropHold(impl_.get());
  return impl_->get(key);
}
void RecordFile::prefetch(Position pos) const {
  if (impl_->isOpen()) impl_->prefetch(pos);
}
int RecordFile::getByPosition(Position pos) {
  if (!isOpen()) return fail(NotOpen);
  dropHold(impl_.get());
  return impl_->getByPosition(pos);
}
Position RecordFile::position() const { return impl_->state().position; }

int RecordFile::add() { return isOpen() ? impl_->add(true) : fail(NotOpen); }
int RecordFile::append() { return isOpen() ? impl_->add(false) : fail(NotOpen); }
int RecordFile::addPairs(const uint64_t* keys, std::size_t n, bool checkKeys, std::size_t& added) {
  // Set before the open check, so a closed file also reports that none went in.
  added = 0;
  return isOpen() ? impl_->addPairs(keys, n, checkKeys, added) : fail(NotOpen);
}
// Writing a record held by another window is refused; writing releases
// the writer's own hold.
int RecordFile::put() {
  if (!isOpen()) return fail(NotOpen);
  auto& h = holds()[impl_.get()];
  auto it = h.find(impl_->state().position);
  if (it != h.end() && it->second != currentLogicalThread()) return fail(Held);
  int rc = impl_->put();
  // The hold ends even when the driver's write failed; a caller that wants to try again under a
  // hold must take it anew.
  dropHold(impl_.get());
  return rc;
}
int RecordFile::countGroups(int key, std::size_t parts, const GroupVisit& group) {
  if (!isOpen()) return fail(NotOpen);
  // The key number is tested before it indexes the keys, and at least one component must be asked
  // for.
  if (key < 0 || key >= static_cast<int>(decl_.keys.size()) || parts == 0 ||
      parts > decl_.keys[key].parts.size())
    return fail(NoRecord);
  return impl_->countGroups(key, parts, group);
}

int RecordFile::wordMessages(uint32_t wordid, uint64_t from, std::size_t atLeast,
                             std::vector<uint32_t>& ids, bool& more) {
  if (!isOpen()) {
    ids.clear();
    more = false;
    return fail(NotOpen);
  }
  return impl_->wordMessages(wordid, from, atLeast, ids, more);
}

int RecordFile::eraseMatching(int key) {
  if (!isOpen()) return fail(NotOpen);
  if (key < 0 || key >= static_cast<int>(decl_.keys.size())) return fail(NoRecord);
  dropHold(impl_.get());
  return impl_->eraseMatching(key);
}
int RecordFile::erase() {
  if (!isOpen()) return fail(NotOpen);
  auto& h = holds()[impl_.get()];
  auto it = h.find(impl_->state().position);
  if (it != h.end() && it->second != currentLogicalThread()) return fail(Held);
  int rc = impl_->erase();
  dropHold(impl_.get());
  return rc;
}

// Takes the hold only after the record has been read again, so the holder starts from its present
// content and a record that has gone is not held. Repeating a hold of one's own is allowed and
// re-reads the record. A position of 0 means that there is no record to hold.
int RecordFile::hold(int waitSeconds) {
  if (!isOpen()) return fail(NotOpen);
  Position p = impl_->state().position;
  if (p == 0) return fail(NotAvailable);
  auto& h = holds()[impl_.get()];
  auto it = h.find(p);
  // Every window runs on one thread: a hold of another window cannot end
  // while this one waits, so it is refused at once.
  if (it != h.end() && it->second != currentLogicalThread()) return fail(Held);
  int rc = impl_->getByPosition(p);
  if (rc == 0) h[p] = currentLogicalThread();
  return rc;
}
void RecordFile::release() {
  if (impl_) dropHold(impl_.get());
}

int RecordFile::lock(int waitSeconds) {
  return isOpen() ? impl_->lock(waitSeconds) : fail(NotOpen);
}
void RecordFile::unlock() {
  if (isOpen()) impl_->unlock();
}
void RecordFile::stream() {
  if (isOpen()) impl_->stream();
}
// Flushing a closed file counts as success, unlike lock() or put(), which report NotOpen.
int RecordFile::flush() { return isOpen() ? impl_->flush() : ok(); }

}  // namespace vm::store
