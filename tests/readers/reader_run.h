#pragma once
// Running any reader over a source held in memory (or a file's bytes with
// its path, so a reader finds the files beside it), as the import run
// does, and the fixture files of tests/data/readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_services.h"
#include "platform/core/clock.h"
#include "tests/support/program_dir.h"

namespace vm::test {

inline std::string readDataFile(const std::string& relative) {
  std::ifstream in(dataFile(relative), std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens `reader` on the services' source (named `path`) and steps it with
// `budget` until it answers anything but More; the steps are bounded, so a
// reader that never ends fails instead of hanging. `perCall` receives the
// messages staged by each step.
inline ReadResult runReader(FakeServices& s, Reader& reader, const std::string& path = "memory",
                            int32_t budget = 10, std::vector<int>* perCall = nullptr) {
  ReadResult r;
  ReaderSource source = s.source();
  source.path = path;
  const int limit = static_cast<int>(s.size) + 10;
  ++r.calls;
  if (reader.open(source, s) == StepResult::More) {
    while (r.calls < limit) {
      ++r.calls;
      std::size_t before = s.staged.size();
      StepResult a = reader.step(budget);
      if (perCall) perCall->push_back(static_cast<int>(s.staged.size() - before));
      if (a != StepResult::More) break;
    }
  }
  EXPECT_LT(r.calls, limit) << "the reader did not end";
  r.staged = s.staged;
  r.skipped = s.skipped;
  r.counter = s.counter;
  r.progress = reader.progress();
  return r;
}

// The clock value of a time of day (hundredths of a second plus 1).
inline int32_t clockOf(int h, int m, int sec) { return (h * 3600 + m * 60 + sec) * 100 + 1; }

// A text's last characters.
inline std::string tail(const std::string& s, std::size_t n) {
  return s.size() <= n ? s : s.substr(s.size() - n);
}

}  // namespace vm::test
