// The help texts by number.
#include "lib/files/help_texts.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(HelpTexts, TheFixedTextsAreExact) {
  EXPECT_EQ(GetMenuText(1),
            "Choose the kind of message file(s) that you want to import from; then proceed by "
            "pushing the Next button!");
  EXPECT_EQ(GetMenuText(4),
            "Push the Select button to choose the Message and Mail file(s) from which to import; "
            "then proceed by pushing the Next button!");
}

TEST(HelpTexts, NumbersWithoutATextGiveNothing) {
  // 7 is a gap inside the range and 28 lies just past the last text; a negative number is accepted
  // too and gives the empty string.
  for (int n : {7, 28, 29, 100, 255, -1}) EXPECT_EQ(GetMenuText(n), "") << n;
}

TEST(HelpTexts, EveryOtherNumberHasATextWithinTheBox) {
  for (int n = 0; n <= 27; ++n) {
    if (n == 7) continue;
    std::string t = GetMenuText(n);
    EXPECT_FALSE(t.empty()) << n;
    EXPECT_LE(t.size(), 2500u) << n;
    // Three line breaks in a row would leave two empty lines between paragraphs.
    EXPECT_EQ(t.find("\r\n\r\n\r\n"), std::string::npos) << n;
  }
}

TEST(HelpTexts, ParagraphsAreKeptApartByAnEmptyLine) {
  std::string welcome = GetMenuText(0);
  // Searching backwards from position 0 can match at the very start alone, so this is a
  // starts-with check.
  EXPECT_EQ(welcome.rfind("Welcome to the Vellumar Import Wizard!\r\n\r\n", 0), 0u);
  EXPECT_NE(welcome.find("\"Save this session for use in the Task Manager\""), std::string::npos);
  std::string mailbox = GetMenuText(9);
  std::size_t breaks = 0;
  // Moving on by 4, the length of the separator, counts a break once; two breaks mean three
  // paragraphs.
  for (std::size_t at = mailbox.find("\r\n\r\n"); at != std::string::npos;
       at = mailbox.find("\r\n\r\n", at + 4))
    ++breaks;
  EXPECT_EQ(breaks, 2u);
  EXPECT_NE(GetMenuText(10).find("\"Unknown:F1\", \"Unknown:F2\""), std::string::npos);
}

}  // namespace
}  // namespace vm
