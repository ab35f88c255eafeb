// The DOS and ASCII drivers: a source file read as raw fixed-size records,
// and a text file read or written as lines. Neither ever creates, changes or
// locks a file it reads; the ASCII driver writes only files that its user
// creates (the copy file, the task log, the rebuild report).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/store/impl.h"

namespace vm::store {
namespace {

int openError(int err) {
  switch (err) {
    case ENOENT:
      return NoFile;
    case ENOTDIR:
      return NoPath;
    case EACCES:
    case EPERM:
    case EISDIR:
      return AccessDenied;
    case ENAMETOOLONG:
      return BadName;
    default:
      return AccessDenied;
  }
}

// Shared by both drivers: a read-only (or append) file descriptor.
class RawImpl : public RecordFile::Impl {
 public:
  using Impl::Impl;
  ~RawImpl() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int open(Access access) override {
    if (int rc = checkPlace(false)) return rc;
    const std::string& path = file_.name();
    int flags = writable() ? O_RDWR | O_APPEND : O_RDONLY;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 && writable()) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(openError(errno), std::strerror(errno));
    fd_ = fd;
    return ok();
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dropThreadStates();
  }
  bool isOpen() const override { return fd_ >= 0; }
  int64_t size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? st.st_size : 0;
  }
  int empty() override { return fail(AccessDenied); }
  int pack() override { return ok(); }
  int buildKeys() override { return ok(); }
  int get(int) override { return fail(NoRecord); }
  int put() override { return fail(AccessDenied); }
  int erase() override { return fail(AccessDenied); }

 protected:
  virtual bool writable() const { return false; }
  int fd_ = -1;
};

// Raw records of the declared size; the last one holds what is left.
class DosImpl final : public RawImpl {
 public:
  using RawImpl::RawImpl;
  int create() override { return fail(AccessDenied); }
  int64_t records() override {
    int64_t n = decl().recordSize;
    return (size() + n - 1) / n;
  }
  int getByPosition(Position pos) override { return readAt(pos); }
  int step(bool forward) override {
    ThreadState& s = state();
    if (s.seqKey <= -2) return fail(NotAvailable);
    Position p;
    const int64_t n = decl().recordSize;
    if (!s.seqStarted) {
      p = s.seqStart == Start::AtPosition ? s.seqAnchorPos
          : forward                       ? 1
                                          : ((size() - 1) / n) * n + 1;
    } else {
      p = s.seqAnchorPos + (forward ? n : -n);
    }
    if (p < 1) return fail(NotAvailable);
    int rc = readAt(p);
    if (rc) return rc;
    s.seqAnchorPos = p;
    s.seqStarted = true;
    return ok();
  }
  int add(bool) override { return fail(AccessDenied); }

 private:
  // Positions are 1-based byte offsets.
  int readAt(Position pos) {
    ThreadState& s = state();
    const std::size_t n = decl().recordSize;
    ssize_t got = pread(fd_, s.buffer.data(), n, pos - 1);
    if (got <= 0) {
      s.bytesRead = 0;
      return fail(NotAvailable);
    }
    s.bytesRead = static_cast<uint32_t>(got);
    if (static_cast<std::size_t>(got) < n) std::memset(s.buffer.data() + got, ' ', n - got);
    s.position = pos;
    return ok();
  }
};

// Text lines: a record is one line without its line end (CR LF or LF).
class AsciiImpl final : public RawImpl {
 public:
  using RawImpl::RawImpl;
  int create() override {
    // Lines of messages: owner-only, whatever the umask.
    int fd = ::open(file_.name().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(openError(errno), std::strerror(errno));
    bool owned = ::fchmod(fd, 0600) == 0;
    int err = errno;
    ::close(fd);
    return owned ? ok() : fail(AccessDenied, std::strerror(err));
  }
  int64_t records() override { return 0; }
  int getByPosition(Position pos) override { return readLine(pos); }
  int step(bool forward) override {
    ThreadState& s = state();
    if (s.seqKey <= -2 || !forward) return fail(NotAvailable);
    Position p = !s.seqStarted ? (s.seqStart == Start::AtPosition ? s.seqAnchorPos : 1) : next_;
    int rc = readLine(p);
    if (rc) return rc;
    s.seqAnchorPos = p;
    s.seqStarted = true;
    return ok();
  }
  int add(bool) override {
    ThreadState& s = state();
    const FieldDecl& f = decl().fields.at(0);
    std::size_t len = f.size;
    const char* p = reinterpret_cast<const char*>(s.buffer.data() + f.offset);
    while (len > 0 && p[len - 1] == ' ') --len;
    std::string line(p, len);
    line += "\r\n";
    if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return fail(DriverError, std::strerror(errno));
    return ok();
  }

 protected:
  bool writable() const override { return true; }

 private:
  int readLine(Position pos) {
    ThreadState& s = state();
    const FieldDecl& f = decl().fields.at(0);
    if (pos < 1) return fail(NotAvailable);
    // Only what the record holds is kept (and one character more, a CR
    // before the LF): a line of any length is read in bounded memory.
    const std::size_t keep = f.size + 1;
    std::string line;
    char chunk[4096];
    off_t off = pos - 1;
    bool end = false;
    while (!end) {
      ssize_t got = pread(fd_, chunk, sizeof chunk, off);
      if (got <= 0) break;
      const void* lf = std::memchr(chunk, '\n', static_cast<std::size_t>(got));
      std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk)
                         : static_cast<std::size_t>(got);
      if (line.size() < keep) line.append(chunk, std::min(n, keep - line.size()));
      end = lf != nullptr;
      off += static_cast<off_t>(end ? n + 1 : n);
    }
    if (line.empty() && !end) return fail(NotAvailable);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t n = std::min<std::size_t>(line.size(), f.size);
    std::memcpy(s.buffer.data() + f.offset, line.data(), n);
    std::memset(s.buffer.data() + f.offset + n, ' ', f.size - n);
    s.bytesRead = static_cast<uint32_t>(n);
    s.position = pos;
    next_ = off + 1;
    return ok();
  }
  Position next_ = 1;
};

}  // namespace

std::unique_ptr<RecordFile::Impl> makeDosImpl(RecordFile& file) {
  return std::make_unique<DosImpl>(file);
}
std::unique_ptr<RecordFile::Impl> makeAsciiImpl(RecordFile& file) {
  return std::make_unique<AsciiImpl>(file);
}

}  // namespace vm::store
