// Addresses and dates of Internet headers into the staged record.
#include "lib/readers/inet_address.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/readers/reader_frame.h"
#include "platform/core/clock.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Header text is parsed into a cleared StagedMessage, and the tests read the resulting fields
// back. SplitAddress fills the address and name on the side it is told to, while ParseHeaderDate
// and ParseShortDate fill DATE and TIME. Tables supply the usual layouts, and separate tests cover
// field widths, garbage and the two short layouts.
struct SplitCase {
  const char* text;
  const char* address;
  const char* name;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, SenderSide) {
  StagedMessage m;
  clearStaged(m);
  SplitAddress(m.rec, SenderSide, GetParam().text);
  EXPECT_EQ(fieldText(m.rec.S_CISADRESS), GetParam().address);
  EXPECT_EQ(fieldText(m.rec.S_NAME), GetParam().name);
  // Splitting a sender must leave the receiver's fields alone.
  EXPECT_TRUE(fieldBlank(m.rec.R_CISADRESS));
}

// The address comes from angle brackets, from before a bracketed name, or from a last word holding
// "@", and is lowercased. Text with no "@" becomes the address as a whole, with a blank name.
// Quotes keep "(Jane)" from being taken as a bracketed name, and a ">" without its "<" stays in
// the address.
INSTANTIATE_TEST_SUITE_P(
    Forms, Split,
    ::testing::Values(SplitCase{"Jane Doe <jane@example.org>", "jane@example.org", "Jane Doe"},
                      SplitCase{"\"Doe, Jane\" <JANE@EXAMPLE.ORG>", "jane@example.org",
                                "Doe, Jane"},
                      SplitCase{"jane@example.org (Jane Doe)", "jane@example.org", "Jane Doe"},
                      SplitCase{"\"(Jane)\" <j@x>", "j@x", "(Jane)"},
                      SplitCase{"Jane jane@example.org", "jane@example.org", "Jane"},
                      SplitCase{"jane@example.org", "jane@example.org", ""},
                      SplitCase{"Postmaster Office", "postmaster office", ""},
                      SplitCase{"jane@example.org>", "jane@example.org>", ""},
                      SplitCase{"<a@b>", "a@b", ""}));

TEST(SplitAddress, CutsAddressAt60AndNameAt40) {
  StagedMessage m;
  clearStaged(m);
  // Both parts exceed their fields by ten characters. The address keeps 60 of the 70 letters, so
  // its "@x.org" is lost altogether.
  const std::string name(50, 'N'), local(70, 'a');
  SplitAddress(m.rec, ReceiverSide, name + " <" + local + "@x.org>");
  EXPECT_EQ(fieldText(m.rec.R_CISADRESS), local.substr(0, 60));
  EXPECT_EQ(fieldText(m.rec.R_NAME), name.substr(0, 40));
}

// A year of 0 means that neither a date nor a time is expected.
struct DateCase {
  const char* text;
  int year, month, day, hour, minute, second;
};

class HeaderDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(HeaderDate, Layouts) {
  const DateCase& c = GetParam();
  StagedMessage m;
  clearStaged(m);
  ParseHeaderDate(m.rec, c.text);
  // The unary plus passes the field's value on as a temporary, so the macro binds no reference to
  // the field itself.
  EXPECT_EQ(+m.rec.DATE, c.year ? dayNumber(c.year, c.month, c.day) : 0) << c.text;
  EXPECT_EQ(+m.rec.TIME, c.year ? clockValue(c.hour, c.minute, c.second) : 0) << c.text;
}

// A two-digit 98 is read as 1998, missing seconds count as 0, and "Dez" is accepted for December.
// The zone offset does not shift the time: 15:24:58 +0100 stays 15:24:58.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderDate,
    ::testing::Values(DateCase{"12-Jan-98 10:11", 1998, 1, 12, 10, 11, 0},
                      DateCase{"12 Jan 1998 10:11:12", 1998, 1, 12, 10, 11, 12},
                      DateCase{"2 Jan 1998 10:11:12", 1998, 1, 2, 10, 11, 12},
                      DateCase{"Mon, 2 Jan 1998 10:11:12 +0100", 1998, 1, 2, 10, 11, 12},
                      DateCase{"  Mon, 23 Feb 2009 15:24:58 +0100 (CET)", 2009, 2, 23, 15, 24, 58},
                      DateCase{"Monday, January 12, 1998 10:11", 1998, 1, 12, 10, 11, 0},
                      DateCase{"24 Dez 2002 08:00:00", 2002, 12, 24, 8, 0, 0},
                      DateCase{"   ", 0, 0, 0, 0, 0, 0}));

TEST(ParseHeaderDate, GarbageGivesNoDateAndNeverReadsOutside) {
  // The samples break off after a comma, a digit or a month name, or hold numbers too long for a
  // date.
  const char* garbage[] = {",",
                           "x,",
                           "Mon,",
                           "1",
                           "--",
                           "Mon, 99 Foo 12345678901234567890",
                           "\x01\x02,\x7F",
                           "Monday, January"};
  for (const char* g : garbage) {
    StagedMessage m;
    clearStaged(m);
    ParseHeaderDate(m.rec, g);
    EXPECT_EQ(+m.rec.DATE, 0) << g;
  }
}

TEST(ParseShortDate, HeaderAndSeparatorLayouts) {
  StagedMessage m;
  clearStaged(m);
  ParseShortDate(m.rec, "Wed, 2 Jan 98 10:11", 0);
  EXPECT_EQ(+m.rec.DATE, dayNumber(1998, 1, 2));
  EXPECT_EQ(+m.rec.TIME, clockValue(10, 11, 0));
  // The last argument picks the layout: 0 has the day first, 1 has the month first and the year
  // after the time. The record is not cleared in between, so this call has to replace the earlier
  // values.
  ParseShortDate(m.rec, "Feb 24 09:09:10 2009", 1);
  EXPECT_EQ(+m.rec.DATE, dayNumber(2009, 2, 24));
  EXPECT_EQ(+m.rec.TIME, clockValue(9, 9, 10));
}

}  // namespace
}  // namespace vm
