#pragma once
// Two small helpers of every header parser: passing over blanks, and a date
// from a day, a year and a three-letter English or German month name.
#include <cstdint>
#include <string_view>

namespace vm {

// Moves pos (1-based) to the first character at or after it, within the
// first length characters of text, whose code is above 32. Leaves pos as it
// is when pos is not below length or when no such character follows.
void SkipBlanks(int64_t& pos, int64_t length, std::string_view text);

// Month 1-12 of a three-letter name ("JAN"/"Jan", German "MÄR"/"Mär",
// "MAI"/"Mai", "OKT"/"Okt", "DEZ"/"Dez"; Ä and ä in the 8-bit character
// set); trailing blanks are ignored; any other text gives 0.
int monthNumber(std::string_view name);

// The day number of that date; 0 when the month name is unknown or the day
// does not exist in that month. A year below 100 is taken as 1980-2079.
int32_t MonthDate(int64_t day, int64_t year, std::string_view monthName);

}  // namespace vm
