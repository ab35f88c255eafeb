// The readers' read-ahead: items come in the order they were filled, the
// filling stays within its bounds, what it throws reaches the taker, and a
// stop never waits for items nobody takes.
#include "lib/readers/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vm::test {
namespace {

struct Numbered {
  int number = 0;
  std::size_t bytes = 0;
  std::string text;
};

TEST(ReadAhead, ItemsComeInTheirOrderAndTheLastEndsThem) {
  ReadAhead<Numbered> ahead;
  int made = 0;
  ahead.start(
      [&](Numbered& n) {
        n.number = made++;
        n.text.assign(static_cast<std::size_t>(n.number % 50), 'q');
        return made < 1000;
      },
      [](const Numbered&) { return std::size_t{1}; }, 8, 1000);
  for (int i = 0; i < 1000; ++i) {
    Numbered* n = ahead.next();
    ASSERT_NE(n, nullptr) << i;
    EXPECT_EQ(n->number, i);
    EXPECT_EQ(n->text, std::string(static_cast<std::size_t>(i % 50), 'q'));
    ahead.done();
  }
  EXPECT_EQ(ahead.next(), nullptr);
}

// Table: (most items, most bytes, bytes per item) and how far the filling
// may run ahead of the items taken; one item always goes, however heavy.
TEST(ReadAhead, FillingStaysWithinItsBounds) {
  struct Case {
    std::size_t maxItems, maxBytes, weight;
    int mostAhead;
  };
  for (const Case& c : {Case{4, 1000, 1, 4}, Case{64, 100, 30, 4}, Case{64, 10, 50, 1}}) {
    ReadAhead<Numbered> ahead;
    std::atomic<int> made{0};
    ahead.start(
        [&](Numbered& n) {
          n.number = made++;
          n.bytes = c.weight;
          return n.number < 199;
        },
        [](const Numbered& n) { return n.bytes; }, c.maxItems, c.maxBytes);
    for (int taken = 0; taken < 200; ++taken) {
      if (taken % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // The item being taken counts as waiting; one more may be under way.
      EXPECT_LE(made.load(), taken + c.mostAhead + 1) << c.maxItems << " " << c.maxBytes;
      Numbered* n = ahead.next();
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->number, taken);
      ahead.done();
    }
    EXPECT_EQ(ahead.next(), nullptr);
  }
}

TEST(ReadAhead, WhatTheFillingThrowsComesAfterTheItemsBeforeIt) {
  ReadAhead<Numbered> ahead;
  int made = 0;
  ahead.start(
      [&](Numbered& n) {
        if (made == 3) throw std::runtime_error("unreadable");
        n.number = made++;
        return true;
      },
      [](const Numbered&) { return std::size_t{1}; }, 16, 100);
  for (int i = 0; i < 3; ++i) {
    Numbered* n = ahead.next();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->number, i);
    ahead.done();
  }
  EXPECT_THROW(ahead.next(), std::runtime_error);
}

// Stopped (or dropped) with a full queue and an endless filling: the
// filling ends, and a new start begins from what its filling makes.
TEST(ReadAhead, StopEndsAFillingThatNobodyTakes) {
  ReadAhead<Numbered> ahead;
  std::atomic<int> made{0};
  auto endless = [&](Numbered& n) {
    n.number = made++;
    return true;
  };
  auto one = [](const Numbered&) { return std::size_t{1}; };
  ahead.start(endless, one, 4, 100);
  ASSERT_NE(ahead.next(), nullptr);
  ahead.stop();
  EXPECT_FALSE(ahead.running());
  EXPECT_EQ(ahead.next(), nullptr);
  const int before = made.load();
  EXPECT_LE(before, 6);
  ahead.start(endless, one, 4, 100);
  Numbered* n = ahead.next();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->number, before);
  {
    ReadAhead<Numbered> dropped;
    dropped.start(endless, one, 2, 100);
  }  // its destructor stops it
}

}  // namespace
}  // namespace vm::test
