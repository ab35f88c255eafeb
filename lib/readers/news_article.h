#pragma once
// The header of one news article, forum message or mail that a reader has
// queued line by line: newsgroup, article number and Message-ID rows, the
// reference to the article replied to, subject, sender, receiver, date and
// time, and the entry where the text starts.
//
// Two readers use it: the news file reader, which also hands over the
// prepared header it took from the index record in front of an article,
// and the Virtual Access / Agent reader, whose files mix mail, forum
// messages and news, so the parser also tells which kind a message is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/files/records.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader_services.h"

namespace vm {

// What an index record in front of an article holds; each field at most the
// size noted, no padding.
struct NewsIndexHeader {
  std::string messageId;   // 60
  std::string subject;     // 50
  std::string sender;      // 100
  std::string references;  // 400
  std::string newsgroups;  // 100

  void clear() { *this = NewsIndexHeader{}; }
  bool blank() const;
};

// The kind of a parsed message.
enum NewsKind : uint8_t {
  NewsHtml = 0,     // an HTML article: not to be converted
  NewsForum = 1,    // a forum message
  NewsMail = 2,     // a mail
  NewsArticle = 3,  // a newsgroup article
};

// Longest Message-ID kept (TempID's IDSTRING).
inline constexpr std::size_t kMessageIdSize = 60;

// What ParseNewsArticle hands back besides the record.
struct NewsParse {
  uint8_t kind = NewsMail;
  int32_t lines = 0;          // the value of a Lines: header, 0 without one
  std::size_t bodyStart = 0;  // 0-based first text entry; q.size() when none
};

// Parses the header lines of `q` from the 0-based entry `firstHeader` into
// `r` (cleared by the caller). Numbers for the article's own Message-ID and
// for each reference are drawn from the run counter, each with a TempID row
// (ReaderServices::addTempID). `prepared` (may be null) fills, for a
// newsgroup article, what its lines lack. A MIME multipart body has its
// non-text parts marked for JoinLines.
NewsParse ParseNewsArticle(MsgLineQueue& q, const NewsIndexHeader* prepared,
                           std::size_t firstHeader, NewHRRecord& r, ReaderServices& services);

// Splits a sender or receiver text of a Virtual Access mail or forum
// message, which may hold an online-service id ("Jo Smith 701.234",
// "Jo Smith [701,234]") or an Internet address, into the side's fields.
// For mail the sender side also decides the mail direction.
void SplitNewsAddress(NewHRRecord& r, int side, uint8_t kind, std::string_view text,
                      ReaderServices& services);

// The last blank-separated word of a references value (at most 60
// characters); the value itself, cut to 60, when it has no blank.
std::string lastReference(std::string_view value);

// True when `name` is a newsgroup name: components of letters, digits, "+",
// "-", "_" (and non-ASCII bytes) joined by single dots. Text of any other
// form (a wrong file's bytes) is never taken as a database name.
bool IsNewsgroupName(std::string_view name);

}  // namespace vm
