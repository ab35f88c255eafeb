#pragma once
// The utility's own mail-header stripping: a mail text that begins with an
// Internet header loses the header block and every MIME part but the first
// plain-text one. The header block ends at an empty line or at a line whose
// first character is CR; a line that begins with LF does not end it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vm::upg {

// Put in place of an HTML body.
inline constexpr std::string_view HtmlNote =
    "[This message in HTML format has been stripped out as Vellumar only handles "
    "plain text messages!]";

// True when the first 15 characters begin with a mail header name
// (SENDER:, RECEIVED:, MESSAGE-ID:, FROM:, DATE:, SUBJECT:, TO:; any case).
bool isHeaderLine(std::string_view text);

// Removes the header block and the non-text parts; the result, CR LF after
// every line, is cut to `size` characters.
void cleanMimeText(std::size_t size, std::string& text);

}  // namespace vm::upg
