// VELLUMAR_TRACE: posted, delivered, held and dropped events and registry
// changes as JSON lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/logical_thread.h"
#include "platform/qt/event_trace.h"
#include "platform/qt/thread_hub.h"
#include "platform/qt/window_registry.h"
#include "tests/qt/qt_app.h"

namespace vm::qt {
namespace {

std::vector<std::string> lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Both fragments must stand on the same line, so the kind of one record cannot be matched with the
// event number of another.
bool has(const std::vector<std::string>& ls, const std::string& a, const std::string& b) {
  for (const auto& l : ls)
    if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
  return false;
}

TEST(Trace, EveryEventStepAndRegistryChangeIsALine) {
  test::qtApp();
  resetThreads();
  clearRegistry();
  std::random_device rd;
  // A random name keeps runs at the same time from writing to one file, and the remove clears any
  // leftover.
  auto path = std::filesystem::temp_directory_path() /
              ("vellumar-trace-" + std::to_string(rd()) + ".jsonl");
  std::filesystem::remove(path);
  setTraceFile(path.string());
  int a = startThread([](int, int) {});
  TmCreate(a, nullptr, NotToolsGroup, "Browse\"Mail");
  post(a, 1298, 2);
  {
    ScopedLogicalThread on(a);
    ModalScope modal([] {});
    // Posted while the modal is open and delivered after it closes, so this one event must leave
    // both a hold line and a deliver line.
    post(a, 1299);
    deliverPending();
  }
  deliverPending();
  post(0, 546);
  TmDestroy(a);
  setTraceFile({});
  auto ls = lines(path);
  EXPECT_TRUE(has(ls, "\"kind\":\"register\"", "\"name\":\"Browse\\\"Mail\""));
  EXPECT_TRUE(has(ls, "\"kind\":\"post\"", "\"event\":1298,\"control\":2"));
  EXPECT_TRUE(has(ls, "\"kind\":\"hold\"", "\"event\":1299"));
  EXPECT_TRUE(has(ls, "\"kind\":\"deliver\"", "\"event\":1299"));
  EXPECT_TRUE(has(ls, "\"kind\":\"drop\"", "\"thread\":0,\"event\":546"));
  EXPECT_TRUE(has(ls, "\"kind\":\"unregister\"", "\"group\":\"NotToolsGroup\""));
  // Braces at both ends of each line show that no record is split over two lines.
  for (const auto& l : ls) {
    EXPECT_EQ(l.front(), '{');
    EXPECT_EQ(l.back(), '}');
  }
  std::filesystem::remove(path);
  resetThreads();
}

TEST(Trace, JsonStringsEscapeQuotesControlsAndEightBitText) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString("x\ny"), "\"x\\u000ay\"");
  // The single byte E9 is taken as character U+00E9, which UTF-8 writes as the two bytes C3 A9.
  EXPECT_EQ(jsonString("\xE9"), "\"\xC3\xA9\"");
}

}  // namespace
}  // namespace vm::qt
