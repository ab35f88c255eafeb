/*
 * Fills the four character-class tables and the upper-case table that word cutting reads. Class
 * entries are cleared first and the listed ranges are then set, so filling again gives the same
 * result. A static object does the first fill during static initialisation, so whatever
 * FillWordTables calls has to work that early.
 */
#include "lib/wordindex/word_tables.h"

#include <initializer_list>
#include <utility>

#include "platform/core/text.h"

namespace vm {

unsigned char StartWordHash[256];
unsigned char InWordHash[256];
unsigned char EndWordHash[256];
unsigned char IsJunkHash[256];
unsigned char UpperTable[256];

namespace {

using Range = std::pair<int, int>;

// Sets value for every code of the inclusive ranges.
void setCodes(unsigned char (&table)[256], std::initializer_list<Range> ranges,
              unsigned char value) {
  for (const auto& [from, to] : ranges)
    for (int c = from; c <= to; ++c) table[c] = value;
}

// Fills the tables at load time so that nothing reads them empty.
struct LoadTimeFill {
  LoadTimeFill() { FillWordTables(); }
} g_loadTimeFill;

}  // namespace

// Builds the tables from the character classes listed in word_tables.h.
void FillWordTables() {
  for (int c = 0; c < 256; ++c) {
    StartWordHash[c] = InWordHash[c] = EndWordHash[c] = IsJunkHash[c] = 0;
    UpperTable[c] = upperTable()[c];
  }
  setCodes(StartWordHash,
           {{0, 47},
            {58, 64},
            {91, 91},
            {93, 93},
            {95, 96},
            {123, 126},
            {133, 135},
            {145, 148},
            {160, 160},
            {180, 180}},
           1);
  // Codes 46, 58, 95, 126 and 145 to 148 are left out here but listed in EndWordHash, so they may
  // stand inside a word but not at its end: "a.b" keeps its point, "a.b." loses the last one.
  setCodes(InWordHash,
           {{0, 45},
            {47, 47},
            {59, 64},
            {91, 91},
            {93, 93},
            {96, 96},
            {123, 125},
            {133, 135},
            {160, 160},
            {180, 180}},
           1);
  setCodes(EndWordHash,
           {{46, 46},
            {58, 58},
            {91, 91},
            {93, 93},
            {95, 96},
            {123, 126},
            {133, 135},
            {145, 148},
            {160, 160},
            {180, 180}},
           1);
  // Letters are listed as capitals only, so 'A' is 1 while 'a' stays 0. The two lists share no
  // code, so their order does not matter.
  setCodes(IsJunkHash, {{43, 43}, {45, 46}, {48, 57}, {65, 70}}, 1);
  setCodes(IsJunkHash,
           {{58, 58},
            {77, 77},
            {80, 80},
            {88, 88},
            {91, 91},
            {93, 93},
            {135, 135},
            {160, 160},
            {163, 163},
            {180, 180}},
           2);
}

}  // namespace vm
