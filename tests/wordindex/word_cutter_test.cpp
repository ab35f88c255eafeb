// Cutting messages into index words ahead of the indexer, on worker
// threads: what one message gives, and that the messages come back in the
// order they were handed over, whatever the number of workers.
#include "lib/wordindex/word_cutter.h"

#include <gtest/gtest.h>

#include "lib/wordindex/word_cache.h"

namespace vm {
namespace {

std::vector<std::string> distinct(const MessageWords& m) {
  std::vector<std::string> out;
  for (uint32_t k = 0; k < m.words.size(); ++k) out.emplace_back(m.text(k));
  return out;
}

// Title first, then the body stretch; words that may not enter the index
// (one character, junk, a caret first) are left out; each distinct word
// once, in order of first occurrence, every occurrence by its number.
TEST(CutMessageWords, DistinctWordsInFirstOrderAndEveryOccurrence) {
  const std::string text = "HEADER\r\n\r\nThe kernel, the KERNEL and 0x1F or ^up, a kernel.";
  MessageWords m;
  CutMessageWords("Kernel build", text, TextStretch{11, static_cast<int32_t>(text.size())}, m);
  EXPECT_EQ(distinct(m), (std::vector<std::string>{"KERNEL", "BUILD", "THE", "AND", "OR"}));
  EXPECT_EQ(m.occurrences, (std::vector<uint32_t>{0, 1, 2, 0, 2, 0, 3, 4, 0}));
  for (uint32_t k = 0; k < m.words.size(); ++k)
    EXPECT_EQ(m.words[k].hash, WordCache::hash(m.text(k))) << m.text(k);
}

TEST(CutMessageWords, EmptyStretchAndTitleGiveNothing) {
  MessageWords m;
  m.occurrences.push_back(7);  // left from an earlier message
  CutMessageWords("", "words that are not taken", TextStretch{5, 4}, m);
  EXPECT_TRUE(m.words.empty());
  EXPECT_TRUE(m.occurrences.empty());
}

// A message that does not count gives no words; the others come back in
// order, cut as one message is.
TEST(WordCutter, MessagesComeBackInOrderWithTheirWords) {
  for (unsigned threads : {0u, 1u, 3u}) {
    WordCutter cutter(threads);
    for (uint32_t n = 1; n <= 200; ++n) {
      auto job = cutter.job();
      job->number = n;
      job->counts = n % 7 != 0;
      job->databaseType = 1;  // forum: the whole text
      job->title = "";
      job->text = "word" + std::to_string(n) + " common word" + std::to_string(n);
      cutter.submit(std::move(job));
      if (n % 5 == 0) cutter.release();
      if (n % 50 == 0) {
        // Taken while others are still being cut.
        for (int i = 0; i < 10; ++i) cutter.pop();
      }
    }
    // Ten taken after every fifty handed over: the first forty are gone.
    uint32_t expect = 41;
    while (WordCutter::Job* j = cutter.front()) {
      ASSERT_EQ(j->number, expect) << threads;
      if (j->counts) {
        const std::string w = "WORD" + std::to_string(expect);
        EXPECT_EQ(distinct(j->words), (std::vector<std::string>{w, "COMMON"})) << threads;
        EXPECT_EQ(j->words.occurrences, (std::vector<uint32_t>{0, 1, 0}));
      } else {
        EXPECT_TRUE(j->words.words.empty());
      }
      cutter.pop();
      ++expect;
    }
    EXPECT_EQ(expect, 201u);
    EXPECT_EQ(cutter.waiting(), 0u);
  }
}

// Dropping what waits leaves the cutter ready for messages read again.
TEST(WordCutter, ClearDropsWhatWaits) {
  WordCutter cutter(2);
  for (uint32_t n = 1; n <= 100; ++n) {
    auto job = cutter.job();
    job->number = n;
    job->counts = true;
    job->databaseType = 1;
    job->text = "some words here";
    cutter.submit(std::move(job));
    if (n % 10 == 0) cutter.release();
  }
  cutter.clear();
  EXPECT_EQ(cutter.waiting(), 0u);
  EXPECT_EQ(cutter.waitingBytes(), 0u);
  EXPECT_EQ(cutter.front(), nullptr);
  auto job = cutter.job();
  job->number = 500;
  job->counts = true;
  job->databaseType = 1;
  job->text = "again";
  cutter.submit(std::move(job));
  cutter.release();
  ASSERT_NE(cutter.front(), nullptr);
  EXPECT_EQ(cutter.front()->number, 500u);
  EXPECT_EQ(distinct(cutter.front()->words), (std::vector<std::string>{"AGAIN"}));
}

}  // namespace
}  // namespace vm
