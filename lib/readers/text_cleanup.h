#pragma once
// Texts and addresses brought to the forms the databases keep.
//
// Message texts from the online-service formats come with bare line feeds,
// NUL bytes between lines, the two-character line codes "@b" and "@l", and
// user numbers written with a dot or in brackets. These routines turn them
// into CR LF line breaks, a text without line breaks or line codes at either
// end, and user numbers of the form digits, comma, digits.
//
// A text here is a std::string that stands for a blank-padded field: its
// length is the number of characters up to the last non-blank one, and
// trailing blanks never survive a change. Every routine is bounded by the
// size it is given; none keeps state between calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// Line breaks and line codes ("@b", "@l") trimmed at both ends. Unless the
// mode is 1 (forum), a text that begins with a mail header goes through the
// MIME clean-up and is cut to `size`. The mode is the message kind: 1 forum,
// 2 mail, 3 newsgroup.
void StripChar(uint8_t mode, std::size_t size, std::string& text);

// Bare line feeds (not preceded by CR) become CR LF, blanks before them are
// dropped; a line feed in the last character is left to StripChar, which is
// applied in every case. `length` is updated to the text's length. True when
// a line feed was converted.
bool ReflowLF(uint8_t mode, std::size_t size, std::string& text, std::size_t& length);

// "@b" before a line feed (and each line feed following at once) or before a
// CR LF becomes CR LF; codes within the last three characters stay. When
// anything changed, StripChar is applied. `length` is updated. True when a
// code was converted.
bool ReflowAt(uint8_t mode, std::size_t size, std::string& text, std::size_t& length);

// Every separator character becomes CR LF: separator 0 always, separator 10
// only when the text holds no CR LF yet, any other separator never. A text
// of two characters or less is left alone; a separator in the first
// character is dropped. Cut to `size`.
void FixLineBreaks(std::size_t size, std::string& text, uint8_t separator);

// The address without an "INTERNET:" prefix (when it holds "@"), or the
// normalised online-service number (when it holds none); at most 100
// characters. `length` bounds the part of the address looked at.
std::string CleanAddress(std::size_t length, std::string_view address);

// Normalises an online-service number in place: "70123.456", "70123, 456"
// and "[70123,456]" become "70123,456". False, with the address unchanged,
// for a blank address, an "@" before any comma, or neither comma nor dot.
// The result is cut to `size`.
bool FixCISId(std::size_t size, std::string& address);

// The text cut to 60 characters; with mode 2 a final CR LF is removed (a
// text of nothing but CR LF becomes blank).
std::string TidyStr(uint8_t mode, std::string_view text);

}  // namespace vm
