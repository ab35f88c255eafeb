#pragma once
// What identifies a file's bytes as they stand, for the files kept beside
// another and made from it: its size, device, inode, change and
// modification times (seconds, nanoseconds), 56 bytes in native order.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vm {

constexpr std::size_t kFileIdentityBytes = 56;

inline void FileIdentity(const struct stat& st, unsigned char* at) {
  const uint64_t v[] = {
      static_cast<uint64_t>(st.st_size),         static_cast<uint64_t>(st.st_dev),
      static_cast<uint64_t>(st.st_ino),          static_cast<uint64_t>(st.st_ctim.tv_sec),
      static_cast<uint64_t>(st.st_ctim.tv_nsec), static_cast<uint64_t>(st.st_mtim.tv_sec),
      static_cast<uint64_t>(st.st_mtim.tv_nsec)};
  static_assert(sizeof v == kFileIdentityBytes);
  std::memcpy(at, v, sizeof v);
}

// The check of a kept file's own bytes (FNV-1a, 64 bits), written into it
// and compared when it is read.
inline uint64_t KeptFileHash(const unsigned char* p, std::size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// Whether the file's last change (its change and modification times) lies
// before the time `then`, a tick of the clock or another file's time.
inline bool ChangedBefore(const struct stat& st, const struct timespec& then) {
  auto before = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
  };
  return before(st.st_ctim, then) && before(st.st_mtim, then);
}

// Whether a file made from another was written after the other's last
// change: a change in the same tick of the clock could carry the same
// times, so that only a later tick shows the made file to be the newer.
inline bool MadeAfter(const struct stat& source, const struct stat& made) {
  return ChangedBefore(source, made.st_mtim);
}

// Waits until the clock's tick has passed the file's last change, so that
// a file written from it now shows as made after it (a second at most).
inline void WaitPastChange(const struct stat& st) {
  for (int i = 0; i < 1000; ++i) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (ChangedBefore(st, now)) return;
    usleep(1000);
  }
}

}  // namespace vm
