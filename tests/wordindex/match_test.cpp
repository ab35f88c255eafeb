// Match primitives of the word scan, on blank-padded word-list fields.
#include "lib/wordindex/match.h"

#include <gtest/gtest.h>

#include "lib/wordindex/word_tables.h"

namespace vm {
namespace {

// Pads to the 40 bytes of a word-list field, so a scan meets a blank after the word.
std::string field(std::string_view word) {
  std::string f(word);
  f.resize(40, ' ');
  return f;
}

TEST(SoundexCode, Table) {
  // Codes are neither cut at three digits nor filled with zeros: LEE stays L, ROBERTSON runs to
  // R16325. A repeated digit is coded once even across a vowel: C, Z and K in TYMCZAK give a
  // single 2. A digit, an apostrophe or a lone letter yields an empty code.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ROBERT", "R163"},    {"RUPERT", "R163"}, {"ROBERTSON", "R16325"},
      {"ASHCRAFT", "A2613"}, {"TYMCZAK", "T52"}, {"PFISTER", "P1236"},
      {"LEE", "L"},          {"TH", "T"},        {"B52", ""},
      {"BOB5", ""},          {"O'NEIL", ""},     {"A", ""},
  };
  for (const auto& [word, code] : cases) EXPECT_EQ(SoundexCode(word), code) << word;
}

TEST(SoundexScan, CodeMustBeReachedInsideTheWord) {
  EXPECT_EQ(SoundexScan("R163", field("ROBERT"), UpperTable), 1);
  EXPECT_EQ(SoundexScan("R163", field("ROBERTSON"), UpperTable), 1);
  // ROB only gets as far as R1.
  EXPECT_EQ(SoundexScan("R163", field("ROB"), UpperTable), 0);
  EXPECT_EQ(SoundexScan("R163", field("rupert"), UpperTable), 1);
}

TEST(SoundexScan, OneLetterCodeMatchesEveryWordWithThatLetter) {
  EXPECT_EQ(SoundexScan("T", field("T"), UpperTable), 1);
  EXPECT_EQ(SoundexScan("T", field("TOMORROW"), UpperTable), 1);
  EXPECT_EQ(SoundexScan("T", field("STOP"), UpperTable), 0);
}

TEST(WordScan, Table) {
  // Results are 1-based, 0 for no match. With 32, the blank, CAT must also start the field: in
  // BOBCAT it ends at a blank and still gives 0.
  EXPECT_EQ(WordScan("CAC", "AACACAB", 0), 3);
  EXPECT_EQ(WordScan("CAT", "CATS", 32), 0);
  EXPECT_EQ(WordScan("CAT", field("CAT"), 32), 1);
  EXPECT_EQ(WordScan("CAT", field("BOBCAT"), 0), 4);
  EXPECT_EQ(WordScan("CAT", field("BOBCAT"), 32), 0);
  EXPECT_EQ(WordScan("ABAB", "XABABAB", 0), 2);
  EXPECT_EQ(WordScan("CAT", "CATS", 0), 1);
}

TEST(ApproxMatch, Table) {
  ApproxWork work;
  EXPECT_EQ(ApproxMatch("ABC", "XABCX", 0, false, 0, work, UpperTable), 2);
  EXPECT_EQ(ApproxMatch("SMITH", field("SMYTHE"), 0, false, 1, work, UpperTable), 1);
  EXPECT_EQ(ApproxMatch("ABCD", field("ABC"), 0, false, 1, work, UpperTable), 0);
  EXPECT_EQ(ApproxMatch("SMITH", field("SMYTHE"), 32, false, 1, work, UpperTable), 0);
  EXPECT_EQ(ApproxMatch("SMITH", field("SMYTH"), 32, false, 1, work, UpperTable), 1);
}

TEST(AllScans, BlankFieldGivesZero) {
  ApproxWork work;
  const std::string blank(40, ' ');
  EXPECT_EQ(SoundexScan("R163", blank, UpperTable), 0);
  EXPECT_EQ(WordScan("A", blank, 0), 0);
  // Two allowed errors could replace both letters, yet a blank field must still give 0.
  EXPECT_EQ(ApproxMatch("AB", blank, 0, false, 2, work, UpperTable), 0);
}

}  // namespace
}  // namespace vm
