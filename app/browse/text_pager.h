#pragma once
// The text pager of the message browses: the text of one message or mail,
// with the subject in front of it where the view highlights hits in both,
// handed to the text pane one page of about 24000 characters at a time.
//
// Pages and positions (1-based over the whole text, CR and LF one character
// each; L is the text's length without trailing blanks):
//   L <= 24000         one page, the whole text; the page count is untouched
//   24001 <= L <= 48000 two pages; 48001 <= L three pages
//   page 1   text[1 .. e1] + " ..........<MORE>>"
//   page 2   "<CONTINUED>> " CR LF + text[b1 .. e2 or L] (+ the end marker
//            when a third page follows)
//   page 3   "<CONTINUED>> " CR LF + text[b2 .. L]
// A break is the first blank (code 32) at 23950-23980 (47060-47100 for the
// second); the blank itself is shown on neither page. Without one the page
// ends at 23980 (47100) and the next starts right after it, so that no
// character is lost. A page is never cut: its text holds the whole page
// however long it is.
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// The page the pane shows and the positions that tie it to the whole text.
struct MsgPage {
  uint8_t pageCount = 0;      // 2 or 3 for a paged text; a one-page load leaves it alone
  std::string text;           // the page with its markers
  int32_t firstPosition = 0;  // whole-text position of the page's first text character
  int32_t lastPosition = 0;   // whole-text position of its last text character
  int32_t displayOffset = 0;  // page position + offset = whole-text position
};

inline constexpr std::string_view kMoreMarker = " ..........<MORE>>";
inline constexpr std::string_view kContinuedMarker = "<CONTINUED>> \r\n";
inline constexpr int32_t kMaxPagedText = 64000;

// The pager's working text and breaks. One browse uses it at a time.
class TextPager {
 public:
  // Action 1 on a text at hand: the subject header is put in front of it
  // when the subject is not blank, the whole cut at 64000 characters, and
  // page 1 shown. True when the text is paged.
  bool load(std::string_view text, std::string_view subject, MsgPage& page);
  // Actions 2, 3 and 4: page 1, 2 or 3 of the loaded text.
  void showPage(int number, MsgPage& page);

  // The working text, without trailing blanks.
  const std::string& text() const { return text_; }

 private:
  void pageOne(MsgPage& page) const;
  void findSecondBreak();

  std::string text_;
  int32_t end1_ = 0, begin2_ = 0;  // last position of page 1, first of page 2
  int32_t end2_ = 0, begin3_ = 0;  // the same for pages 2 and 3
};

// The pager of the browses (SplitMsgText): action 1 reads the text of the
// message or mail id from MsgText (open) and shows page 1, result 0 for a
// one-page text and 1 for a paged one; actions 2, 3 and 4 show page 1, 2 or
// 3 and return 1. Any other action returns 0 and changes nothing.
uint8_t SplitMsgText(int action, uint32_t id, MsgPage& page, std::string_view subject);

// The process-wide pager behind SplitMsgText.
TextPager& messagePager();

}  // namespace vm
