#pragma once
// Scans of the word list as the word finder runs them, and the oracle of
// the kept scan file's answers: the same scans with the kept file removed
// before each, so that each reads the list raw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/wordindex/word_finder.h"

namespace vm::test {

struct WordScanCase {
  int mode;
  std::string text;
  int degree;
  bool whole, starts;
};

inline std::vector<MatchedRecordQueue> ScanWordList(const std::string& list,
                                                    const std::vector<WordScanCase>& scans,
                                                    bool raw) {
  std::vector<MatchedRecordQueue> out;
  for (const WordScanCase& s : scans) {
    if (raw) std::filesystem::remove(list + ".vmscan");
    std::vector<DatFieldEntry> fields;
    DatFileInfo info;
    EXPECT_EQ(ReadDatHeader(list, fields, info), 1);
    MatchedRecordQueue q;
    EXPECT_EQ(SINGLE_ONEFLD(q, info, fields, s.mode, s.text, s.degree, s.whole, s.starts), 1);
    out.push_back(q);
  }
  return out;
}

}  // namespace vm::test
