// The text clean-up routines: line breaks, line codes, online-service
// numbers and address prefixes, each on a table of small texts.
#include "lib/readers/text_cleanup.h"

#include <gtest/gtest.h>

#include <string>

namespace vm {
namespace {

// Far above the length of the table texts, so the limit plays no part in their results; the two
// tests of cutting pass 4 and 6 instead.
constexpr std::size_t kSize = 64000;

// One row of the StripChar table. The mode goes to StripChar unchanged, and the name is printed
// when the row fails.
struct TextCase {
  const char* name;
  uint8_t mode;
  std::string in;
  std::string out;
};

// Only the two ends are trimmed, and in several passes: from "\r\n@bword@l\r\n" the outer breaks
// go first, which bares @b and @l, and then these go too. The ends differ on blanks: trailing ones
// are removed with the break, leading ones stay as indentation.
TEST(StripChar, TrimsBreaksAndLineCodesAtBothEnds) {
  const TextCase cases[] = {
      {"codes_and_breaks_around_a_word", 1, "\r\n@bword@l\r\n", "word"},
      {"only_line_breaks_leave_blank", 1, "\r\n\r\n\n\r", ""},
      {"inner_breaks_and_codes_stay", 1, "\nab\r\n@bcd\r\n", "ab\r\n@bcd"},
      {"code_without_at_stays", 1, "b\r\nword\r\nl", "b\r\nword\r\nl"},
      {"lone_at_at_end_stays", 1, "word@", "word@"},
      {"trailing_blanks_before_break", 1, "word  \r\n   ", "word"},
      {"leading_blanks_stay", 1, "\r\n  word", "  word"},
      {"upper_case_code_is_no_code", 1, "@Bword@L", "@Bword@L"},
      {"empty", 1, "", ""},
  };
  for (const auto& c : cases) {
    // StripChar edits its argument in place, so each row works on a copy and the table stays
    // constant.
    std::string t = c.in;
    StripChar(c.mode, kSize, t);
    EXPECT_EQ(t, c.out) << c.name;
  }
}

// The same text in two modes. Mode 1 keeps the header lines and trims the last break; mode 2 drops
// everything up to the blank line and leaves the body's own final break in place.
TEST(StripChar, MailHeaderTextIsMimeCleanedOnlyOutsideForumMode) {
  const std::string text = "From: a@b.invalid\r\nSubject: x\r\n\r\nBody line\r\n";
  std::string forum = text;
  StripChar(1, kSize, forum);
  EXPECT_EQ(forum, "From: a@b.invalid\r\nSubject: x\r\n\r\nBody line");
  std::string mail = text;
  StripChar(2, kSize, mail);
  EXPECT_EQ(mail, "Body line\r\n");
}

// The size counts from the first character kept: the leading break goes before the cut. Cutting to
// 4 first would leave "\r\nab" and so only "ab".
TEST(StripChar, CutsToTheSize) {
  std::string t = "\r\nabcdef\r\n";
  StripChar(1, 4, t);
  EXPECT_EQ(t, "abcd");
}

// The result reports a converted line feed, not just a different text: "abc\n" loses its end and
// still gives false, since that line feed was trimmed rather than converted. Blanks before a
// converted run go as well.
TEST(ReflowLF, BareLineFeedsBecomeLineBreaks) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    bool changed;
  };
  const Case cases[] = {
      {"run_of_three_after_blanks", "abc  \n\n\ndef", "abc\r\n\r\n\r\ndef", true},
      {"last_character_kept", "abc\nd", "abc\r\nd", true},
      {"final_line_feed_left_to_strip", "abc\n", "abc", false},
      {"crlf_is_no_bare_line_feed", "abc\r\ndef", "abc\r\ndef", false},
      {"mixed", "a\r\nb\nc", "a\r\nb\r\nc", true},
      {"leading_line_feeds_stripped", "\n\nabc", "abc", true},
      {"two_lines_and_end", "Hello\nWorld\n", "Hello\r\nWorld", true},
      {"nothing_to_do", "plain", "plain", false},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    std::size_t len = t.size();
    EXPECT_EQ(ReflowLF(1, kSize, t, len), c.changed) << c.name;
    EXPECT_EQ(t, c.out) << c.name;
    // The length is passed in and out, so it has to follow the text when a line feed grows to two
    // characters or an end is trimmed.
    EXPECT_EQ(len, c.out.size()) << c.name;
  }
}

// A code counts only directly before a line break, and blanks in front of it go with it. In "ab
// @b\n\ncd" the code and the first line feed make one break and the second line feed makes
// another. A code within the last three characters is left as it is.
TEST(ReflowAt, LineCodeBeforeALineBreakBecomesOne) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    bool changed;
  };
  const Case cases[] = {
      {"code_before_crlf", "ab@b\r\ncd", "ab\r\ncd", true},
      {"code_before_two_line_feeds", "ab  @b\n\ncd", "ab\r\n\r\ncd", true},
      {"code_before_letter_stays", "ab@bcd", "ab@bcd", false},
      {"code_in_last_three_characters", "abcd@b\n", "abcd@b\n", false},
      {"el_code_is_not_converted", "ab@l\ncdef", "ab@l\ncdef", false},
      {"cim_forum_text", "Hello@b\nWorld\n", "Hello\r\nWorld", true},
      {"several", "a@b\nb@b\r\nc@b\nd", "a\r\nb\r\nc\r\nd", true},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    std::size_t len = t.size();
    EXPECT_EQ(ReflowAt(1, kSize, t, len), c.changed) << c.name;
    EXPECT_EQ(t, c.out) << c.name;
  }
}

TEST(FixLineBreaks, SeparatorsBecomeLineBreaks) {
  struct Case {
    const char* name;
    std::string in;
    uint8_t separator;
    std::string out;
  };
  using namespace std::string_literals;
  // The s suffix keeps the NUL characters: a plain literal would be read only up to its first NUL,
  // and "\0l1" would arrive empty. For separator 10, a single CR LF in the text is enough to leave
  // all of it unchanged.
  const Case cases[] = {
      {"nul_first_dropped", "\0l1\0l2\0l3"s, 0, "l1\r\nl2\r\nl3"},
      {"nul_inner", "l1\0l2"s, 0, "l1\r\nl2"},
      {"line_feed_without_crlf", "a\nb\nc", 10, "a\r\nb\r\nc"},
      {"line_feed_with_one_crlf_changes_nothing", "a\nb\r\nc\n", 10, "a\nb\r\nc\n"},
      {"other_separator_never", "a;b;c", ';', "a;b;c"},
      {"two_characters_left_alone", "\0a"s, 0, "\0a"s},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    FixLineBreaks(kSize, t, c.separator);
    EXPECT_EQ(t, c.out) << c.name;
  }
}

// The size applies to the converted text: "aa\r\nbb\r\ncc" has 10 characters, and its first 6 are
// "aa\r\nbb".
TEST(FixLineBreaks, CutToTheSize) {
  std::string t = "aa\nbb\ncc";
  FixLineBreaks(6, t, 10);
  EXPECT_EQ(t, "aa\r\nbb");
}

// The last dot turns into the comma, so "1.2.3" gives "1.2,3". An at sign before that place marks
// an internet address and refuses it, one after it does not. A refused text must come back
// unchanged, which is why those rows repeat the input.
TEST(FixCISId, NormalisesOnlineServiceNumbers) {
  struct Case {
    const char* name;
    std::string in;
    bool accepted;
    std::string out;
  };
  const Case cases[] = {
      {"dot_becomes_comma", "70123.456", true, "70123,456"},
      {"blank_after_comma_removed", "70123, 456", true, "70123,456"},
      {"blank_after_dot_removed", "70123. 456", true, "70123,456"},
      {"brackets_removed", "[70123,456]", true, "70123,456"},
      {"already_normal", "70123,456", true, "70123,456"},
      {"at_before_comma_refused", "bob@example.com", false, "bob@example.com"},
      {"internet_address_refused", "INTERNET:Bob@Example.COM", false, "INTERNET:Bob@Example.COM"},
      {"two_dots_last_counts", "1.2.3", true, "1.2,3"},
      {"no_separator_refused", "Jo Smith", false, "Jo Smith"},
      {"blank_refused", "   ", false, "   "},
      {"at_after_comma_accepted", "1,2@x", true, "1,2@x"},
      {"comma_last_keeps_blank_rule", "70123,", true, "70123,"},
  };
  for (const auto& c : cases) {
    std::string a = c.in;
    EXPECT_EQ(FixCISId(60, a), c.accepted) << c.name;
    EXPECT_EQ(a, c.out) << c.name;
  }
}

// The prefix is matched in capitals and only at the start. Without the colon just the eight
// letters go, so the blank after them stays in the result.
TEST(CleanAddress, PrefixOffOrNumberNormalised) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"internet_prefix_removed", "INTERNET:bob@example.com", "bob@example.com"},
      {"internet_without_colon", "INTERNET bob@example.com", " bob@example.com"},
      {"number_normalised", "70123.456", "70123,456"},
      {"plain_internet_address_unchanged", "bob@example.com", "bob@example.com"},
      {"lower_case_prefix_kept", "internet:bob@example.com", "internet:bob@example.com"},
      {"prefix_inside_a_word_kept", "XINTERNET:bob@example.com", "XINTERNET:bob@example.com"},
      {"name_without_number_unchanged", "Jo Smith", "Jo Smith"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanAddress(60, c.in), c.out) << c.name;
}

// The cut comes before the prefix is looked at. 14 characters leave "INTERNET:bob@e", which gives
// "bob@e"; 12 leave "INTERNET:bob", which has no at sign and keeps its prefix. A length of 400 is
// still held to 100.
TEST(CleanAddress, LengthBoundsTheAddress) {
  EXPECT_EQ(CleanAddress(14, "INTERNET:bob@example.com"), "bob@e");
  EXPECT_EQ(CleanAddress(12, "INTERNET:bob@example.com"), "INTERNET:bob");
  EXPECT_EQ(CleanAddress(400, std::string(150, 'a') + "@x").size(), 100u);
}

// Mode 1 keeps the final break that mode 2 drops, and it cuts a text of 80 characters to 60.
TEST(TidyStr, ModeTwoDropsAFinalLineBreak) {
  EXPECT_EQ(TidyStr(2, "Subject\r\n"), "Subject");
  EXPECT_EQ(TidyStr(2, "\r\n"), "");
  EXPECT_EQ(TidyStr(1, "Subject\r\n"), "Subject\r\n");
  EXPECT_EQ(TidyStr(1, std::string(80, 'x')), std::string(60, 'x'));
}

}  // namespace
}  // namespace vm
