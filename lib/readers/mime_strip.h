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

// Looks for a boundary parameter in a header line, from the 0-based offset
// on. Takes a quoted value up to its closing quote (or the end of the line)
// and an unquoted one up to ";", a blank or the end; at most kMaxBoundary
// characters. Empty when the line has none.
std::string findBoundary(std::string_view line, std::size_t from = 0);

// Scans the header block from entry `first`, skips the empty lines after it
// and returns the index of the first body line (q.size() when none). An
// HTML body becomes the HTML note alone; in a multipart body the lines that
// are not part of the first plain-text part are marked.
std::size_t StripHtmlParts(MsgLineQueue& q, std::size_t first);

// Marks, from the first body line on, the lines of every part that is not
// the first text/plain part: part headers, boundary lines, other parts and
// everything after the end of the first plain part. The preamble stays.
void MarkNonTextParts(MsgLineQueue& q, std::size_t firstBody, std::string_view boundary);

// Joins the entries from `first` to the end into one text with CR LF after
// every kept line (continued pieces are joined without a break); leading
// empty lines and marked entries are left out; at most kMaxMessageText
// characters, ending with CR LF when cut.
std::string JoinLines(const MsgLineQueue& q, std::size_t first);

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
