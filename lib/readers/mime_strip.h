#pragma once
// Plain text out of MIME messages.
//
// The system keeps plain text only. These routines work on a message held as
// a queue of lines: they find the header block, recognise an HTML body or a
// multipart body with its boundary, mark every line that is not part of the
// first plain-text part for removal, and join the remaining lines into the
// text that is staged. Entries are addressed by 0-based index here.
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/readers/msg_line_queue.h"

namespace vm {

// The line that stands for a removed entry.
inline constexpr std::string_view kRemoveMark = "!!!Remove this!!!";
// Put in place of an HTML body.
inline constexpr std::string_view kHtmlNote =
    "[This message in HTML format has been stripped out as Vellumar only handles "
    "plain text messages!]";
// Longest staged text, CR LF line breaks included.
inline constexpr std::size_t kMaxMessageText = 64000;
// Longest MIME boundary kept.
inline constexpr std::size_t kMaxBoundary = 100;

// Replaces an entry by the removal mark.
void markRemoved(MsgLine& line);

// The media type of a Content-Type header line in lower case ("text/html"),
// empty when the line is no Content-Type line. This is the one rule for
// every content-type test of the readers and the MIME stripping: the name in
// any case, blanks allowed before and after ":" and around "/", the type
// ending at ";", a blank or the end of the line.
std::string MediaType(std::string_view line);

// True when entry i ends a header block: an empty line that is not a piece
// of a longer line (neither continued itself nor following a continued
// entry), so a long header line of blanks never ends its header.
bool endsHeader(const MsgLineQueue& q, std::size_t i);

// What the marking of a multipart body found.
enum class BodyParts {
  PlainFound,  // a text/plain part is kept
  HtmlOnly,    // no text/plain part, but an HTML part was dropped
  NoText,      // neither
};

// Looks for a boundary parameter in a header line, from the 0-based offset
// on. Takes a quoted value up to its closing quote (or the end of the line)
// and an unquoted one up to ";", a blank or the end; at most kMaxBoundary
// characters. Empty when the line has none.
std::string findBoundary(std::string_view line, std::size_t from = 0);

// Scans the header block from entry `first`, skips the empty lines after it
// and returns the index of the first body line (q.size() when none). An
// HTML body becomes the HTML note alone; in a multipart body the lines that
// are not part of the first plain-text part are marked, and a multipart
// body whose only text is HTML becomes the HTML note alone.
std::size_t StripHtmlParts(MsgLineQueue& q, std::size_t first);

// Marks, from the first body line on, the lines of every part that is not
// the first text/plain part: part headers, boundary lines, other parts and
// everything after the end of the first plain part. The preamble of the
// message is marked too when the plain part has text; it stays as the
// text of a message that has none other. A part that is itself multipart (with its own boundary in
// its part header) is searched the same way, at any depth; its preamble and
// epilogue are dropped.
BodyParts MarkNonTextParts(MsgLineQueue& q, std::size_t firstBody, std::string_view boundary);

// Replaces the body from `firstBody` by the HTML note alone.
void replaceByHtmlNote(MsgLineQueue& q, std::size_t firstBody);

// Joins the entries from `first` to the end into one text with CR LF after
// every kept line (continued pieces are joined without a break, with their
// trailing blanks, so a long line comes back whole); leading
// empty lines and marked entries are left out; at most kMaxMessageText
// characters, ending with CR LF when cut.
std::string JoinLines(const MsgLineQueue& q, std::size_t first);
// The same into `text` (its memory used again).
void JoinLines(const MsgLineQueue& q, std::size_t first, std::string& text);

// A whole text that begins with a mail header: the header block is removed
// and the non-text parts dropped; the result is cut to `size` characters.
void CleanMimeText(std::size_t size, std::string& text);

// True when the first 15 characters begin with a mail header name
// (SENDER:, RECEIVED:, MESSAGE-ID:, FROM:, DATE:, SUBJECT:, TO:; any case).
bool IsHeaderLine(std::string_view text);

// The subject without leading blanks and without one "Re:" prefix (any
// case) and the blanks after it; at most 100 characters.
std::string StripRe(std::string_view subject);

}  // namespace vm
