#pragma once
// Match primitives of the word scan: each tests one fixed-width, blank-padded
// word-list field against a search word and answers the 1-based position of
// what it found, or 0. Leaf routines without state, on raw bytes; the word
// scan uses their prepared forms (WordPattern, ApproxPattern), which answer
// the same for one search word over many fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// The field without its trailing blanks (sixteen bytes at a time).
std::string_view ClipField(std::string_view field);

// The Soundex code of an upper-case word: its first character, then the
// digits of the following letters, no zeros, no repeats of the last digit
// taken; not padded, not cut. Empty for a word of one character or one
// holding a character other than A to Z after the first.
std::string SoundexCode(std::string_view word);

// The Soundex digit of an upper-case letter A to Z ('0' for the vowels and
// the letters without one).
char SoundexDigit(unsigned char letter);

// First word-start in text whose Soundex code begins with code.
int32_t SoundexScan(std::string_view code, std::string_view text, const unsigned char* table);
// The same on an already clipped text.
int32_t SoundexFind(std::string_view code, std::string_view clippedText,
                    const unsigned char* table);

// First occurrence of pattern in text; with a boundary byte, the bytes just
// before and after it (where there are any) must be below that byte.
int32_t WordScan(std::string_view pattern, std::string_view text, unsigned char boundary);

// WordScan's search word prepared once for many fields.
class WordPattern {
 public:
  WordPattern(std::string_view pattern, unsigned char boundary);
  // WordScan on an already clipped text.
  int32_t find(std::string_view clippedText) const;

 private:
  std::string pattern_;
  unsigned char boundary_;
};

// Work area of ApproxMatch: columns of 257 entries (patterns up to 256).
struct ApproxWork {
  int32_t d[257], s[257], d2[257], s2[257];
};

// Start of the first part of text within k edit operations of pattern, the
// match ending before a byte below the boundary when one is given. Text
// bytes go through table unless exact; the pattern is taken as it is.
int32_t ApproxMatch(std::string_view pattern, std::string_view text, unsigned char boundary,
                    bool exact, int k, ApproxWork& work, const unsigned char* table);

// ApproxMatch's search word prepared once for many fields: the text bytes'
// classes against the pattern (through the table unless exact) held as bit
// masks, so that a field costs a few word operations a byte; a field that
// holds none of k + 1 pieces of the pattern whole cannot be within k edits
// and is passed over without that. The columns are only worked out again for
// a field that matches, for the start they answer.
class ApproxPattern {
 public:
  ApproxPattern(std::string_view pattern, unsigned char boundary, bool exact, int k,
                const unsigned char* table);
  // ApproxMatch on an already clipped text.
  int32_t find(std::string_view clippedText, ApproxWork& work) const;
  // False when a field (clipped or not) cannot match: no piece's first
  // bytes (three, or two when a piece is that short) stand side by side in
  // it. Always true when a piece is shorter than two bytes or one of those
  // bytes has more than two forms in a field.
  bool mayMatch(const unsigned char* field, size_t length) const;
  // Whether find() turns away a field that holds none of the pieces whole;
  // then the pieces, compared through the table unless exact.
  bool needsAPiece() const {
    return pieceCount_ > 0 && k_ >= 0 && pattern_.size() >= 2 && pattern_.size() <= 64;
  }
  int pieceCount() const { return pieceCount_; }
  std::string_view piece(int i) const {
    return std::string_view(pattern_).substr(pieces_[i].start, pieces_[i].end - pieces_[i].start);
  }
  bool exact() const { return exact_; }

 private:
  bool holdsAPiece(std::string_view text) const;
  void prepareStarts();

  std::string pattern_;
  unsigned char boundary_;
  bool exact_;
  int k_;
  const unsigned char* table_;
  uint64_t masks_[256] = {};
  // The pieces as [start, end) in the pattern, and each byte's place in the
  // pieces it opens (bit i: piece i begins with a byte of that class).
  struct Piece {
    uint32_t start, end;
  };
  Piece pieces_[8] = {};
  int pieceCount_ = 0;
  // Each piece's first bytes (startWidth_ of them) in the forms a field may
  // hold them (the second form repeats the first when there is one).
  struct PieceStart {
    unsigned char forms[3][2];
  };
  PieceStart starts_[8] = {};
  // The same bytes spread over sixteen lanes each, for the vector compare.
  alignas(16) unsigned char startLanes_[8][3][2][16] = {};
  int startWidth_ = 0;
  int startCount_ = 0;
  bool startsUsable_ = false;
  uint8_t opens_[256] = {};
  // Each byte's place as the second byte of the pieces (bit i: piece i's
  // second byte is of that class, or the piece is one byte long).
  uint8_t seconds_[256] = {};
  unsigned char mapped_[256] = {};
};

}  // namespace vm
