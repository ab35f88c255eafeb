#include "app/browse/text_pager.h"

#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr int32_t kOnePage = 24000;
constexpr int32_t kTwoPages = 48000;

// The first blank between first and last (1-based, inclusive); 0 when none.
int32_t firstBlank(const std::string& text, int32_t first, int32_t last) {
  for (int32_t p = first; p <= last && p <= static_cast<int32_t>(text.size()); ++p)
    if (text[static_cast<size_t>(p - 1)] == ' ') return p;
  return 0;
}

// text[first .. last], 1-based and inclusive.
std::string_view stretch(const std::string& text, int32_t first, int32_t last) {
  if (last < first) return {};
  return std::string_view(text).substr(static_cast<size_t>(first - 1),
                                       static_cast<size_t>(last - first + 1));
}

// A continuation page from first to last.
void continuation(const std::string& text, int32_t first, int32_t last, bool more, MsgPage& page) {
  page.text.assign(kContinuedMarker);
  page.text.append(stretch(text, first, last));
  if (more) page.text.append(kMoreMarker);
  page.firstPosition = first;
  page.lastPosition = last;
  page.displayOffset = first - static_cast<int32_t>(kContinuedMarker.size()) - 1;
}

}  // namespace

// Subject header, the 64000 cut, then the one-page or paged answer.
bool TextPager::load(std::string_view text, std::string_view subject, MsgPage& page) {
  std::string whole;
  if (!clip(subject).empty()) {
    whole = "Subject: ";
    whole.append(clip(subject));
    whole.append("\r\n\r\n");
  }
  whole.append(clip(text));
  if (whole.size() > static_cast<size_t>(kMaxPagedText)) whole.resize(kMaxPagedText);
  text_ = std::string(clip(whole));
  end1_ = begin2_ = end2_ = begin3_ = 0;
  const auto L = static_cast<int32_t>(text_.size());
  if (L <= kOnePage) {
    page.text = text_;
    page.firstPosition = 1;
    page.lastPosition = L;
    page.displayOffset = 0;
    return false;
  }
  page.pageCount = L <= kTwoPages ? 2 : 3;
  if (int32_t b = firstBlank(text_, 23950, 23980)) {
    end1_ = b - 1;
    begin2_ = b + 1;
  } else {
    end1_ = 23980;
    begin2_ = 23981;
  }
  pageOne(page);
  return true;
}

// Page 1 of the paged text.
void TextPager::pageOne(MsgPage& page) const {
  page.text.assign(stretch(text_, 1, end1_));
  page.text.append(kMoreMarker);
  page.firstPosition = 1;
  page.lastPosition = end1_;
  page.displayOffset = 0;
}

// The break between pages 2 and 3.
void TextPager::findSecondBreak() {
  if (int32_t b = firstBlank(text_, 47060, 47100)) {
    end2_ = b - 1;
    begin3_ = b + 1;
  } else {
    end2_ = 47100;
    begin3_ = 47101;
  }
}

// Pages 1 to 3; a page the loaded text does not have leaves the outputs.
void TextPager::showPage(int number, MsgPage& page) {
  const auto L = static_cast<int32_t>(text_.size());
  if (begin2_ == 0) return;  // the loaded text has one page
  if (number == 1) {
    pageOne(page);
  } else if (number == 2 && page.pageCount == 3) {
    findSecondBreak();
    continuation(text_, begin2_, end2_, true, page);
  } else if (number == 2 && page.pageCount == 2) {
    continuation(text_, begin2_, L, false, page);
  } else if (number == 3 && L > kTwoPages) {
    if (begin3_ == 0) findSecondBreak();
    continuation(text_, begin3_, L, false, page);
  }
}

TextPager& messagePager() {
  static TextPager pager;
  return pager;
}

// Reads the text (a missing record pages the subject header alone).
uint8_t SplitMsgText(int action, uint32_t id, MsgPage& page, std::string_view subject) {
  TextPager& pager = messagePager();
  switch (action) {
    case 1: {
      auto& file = MsgText();
      file.clear();
      file.rec().MSGNUMBER = id;
      std::string memo;
      if (file.get(TXT::IdKey) == store::Ok) memo = file.memo(TXT::MSGTEXT);
      return pager.load(memo, subject, page) ? 1 : 0;
    }
    case 2:
    case 3:
    case 4:
      pager.showPage(action - 1, page);
      return 1;
    default:
      return 0;
  }
}

}  // namespace vm
