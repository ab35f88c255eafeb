#pragma once
// Services and helpers for the capture, Golden Compass and NavCIS Save
// reader tests: the fake run with a forum target "M100SIG", the mailbox
// "Box" <box@x.invalid>, a save file, and a stand-in for the run's person
// split; a stepper that records what each call staged.
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fake_services.h"
#include "lib/readers/capture_lines.h"
#include "lib/readers/reader.h"
#include "platform/core/clock.h"
#include "reader_run.h"
#include "tests/support/program_dir.h"

namespace vm::test {

class CaptureServices : public FakeServices {
 public:
  CaptureServices(std::string bytes, std::string type, uint8_t targetKind = 1)
      : FakeServices(std::move(bytes), std::move(type)) {
    ctx.ImpTargetName = "M100SIG";
    ctx.ImpTargetKind = targetKind;
    ctx.ImpOwnName = "Box";
    ctx.ImpOwnAddress = "box@x.invalid";
    ctx.ImpForumWanted = 1;
    ctx.ImpMailWanted = 1;
    ctx.ImpFilter = 1;
  }

  // A stand-in for the run's split (tested with it in tests/import): the
  // last word is the address when it holds a digit or "@" (brackets
  // dropped), the words before it the name; otherwise the whole text is
  // the name.
  void FindCISAdress(int, std::string& address, std::size_t addressSize, std::string& name,
                     std::size_t nameSize, const std::string& text) override {
    std::string t(trim(text));
    std::size_t w = t.find_last_of(' ');
    std::string last = w == std::string::npos ? t : t.substr(w + 1);
    if (last.find_first_of("0123456789@") == std::string::npos) {
      name = t.substr(0, nameSize);
      address.clear();
      return;
    }
    if (last.size() >= 2 && last.front() == '[' && last.back() == ']')
      last = last.substr(1, last.size() - 2);
    address = last.substr(0, addressSize);
    name = w == std::string::npos ? std::string() : std::string(trim(t.substr(0, w)));
    name.resize(std::min(name.size(), nameSize));
  }

  bool InSaveFile(uint32_t id, uint32_t number) override { return saved.count({id, number}) > 0; }

  std::set<std::pair<uint32_t, uint32_t>> saved;
};

// What one reader made of one source, call by call.
struct Stepped {
  StepResult opened = StepResult::Failed;
  std::vector<int> perCall;      // messages staged by each step
  std::vector<double> progress;  // the reader's progress after each step
};

// Opens the reader and steps it with the budget as the run does, until it
// answers anything but More; fails the test past `limit` steps.
inline Stepped stepAll(CaptureServices& s, Reader& r, int32_t budget, int limit = 100000) {
  Stepped out;
  out.opened = r.open(s.source(), s);
  if (out.opened != StepResult::More) return out;
  for (int n = 0; n < limit; ++n) {
    std::size_t before = s.staged.size();
    StepResult res = r.step(budget);
    out.perCall.push_back(static_cast<int>(s.staged.size() - before));
    out.progress.push_back(r.progress());
    if (res != StepResult::More) return out;
  }
  ADD_FAILURE() << "the reader did not end";
  return out;
}

// A file of tests/data/readers.
inline std::string readerData(const std::string& name) { return readDataFile("readers/" + name); }

// A reader data file with `put` written over its bytes from `at` on in the
// first `where` of it (a date's year, a receiver), for a variant of a real
// file.
inline std::string readerDataWith(const std::string& name, const std::string& where, std::size_t at,
                                  const std::string& put) {
  std::string file = readerData(name);
  std::size_t k = file.find(where);
  EXPECT_NE(k, std::string::npos) << name << ": " << where;
  if (k != std::string::npos) file.replace(k + at, put.size(), put);
  return file;
}

// Lines joined with CR LF after each.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

inline int32_t day(int y, int m, int d) { return dayNumber(y, m, d); }

}  // namespace vm::test
