#pragma once
// What copying and printing a message share: the text cut into lines and
// folded to a width, the sender and receiver texts, the forum text, and the
// walks over a thread or over a mail partner's conversation, oldest first.
// Texts stay 8-bit here; they are turned into UTF-8 only where they reach
// the clipboard or a printed page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// Message kinds of the copy and print services.
enum MessageKind : int { ForumMessageKind = 1, MailKind = 2 };

// The lines of a text: split at each CR LF (a last line without one counts
// when it is not empty), each clipped.
VM_API std::vector<std::string> TextLines(std::string_view text);

// One clipped line folded to lines shorter than width (80 for copies, 100
// for print): while the rest is width characters or longer a piece is cut
// off. The piece ends before the blank at offset width - 2, else before the
// last blank among the first width - 2 characters, else after width - 3
// characters; a dropped blank takes one more blank along when a non-blank
// follows that one.
VM_API void FoldLine(std::string_view line, std::size_t width, std::vector<std::string>& out);

// Every line of the text folded to the width.
VM_API std::vector<std::string> FoldText(std::string_view text, std::size_t width);

// "LASTNAME,FIRSTNAME ADDRESS" (each clipped) of a person, cut to 50; a
// missing person gives the text of a cleared one (", ") or, with
// emptyWhenMissing, an empty text.
VM_API std::string PersonText(uint32_t personId, bool emptyWhenMissing);

// The forum text of a section: the database's name, " / ", the section
// number in two digits, a blank and the section's name, cut to 80. A
// missing section counts as cleared.
VM_API std::string ForumText(uint32_t sectionId);

// The date of a header in the date format setting: "" for a format other
// than 2, 6, 10 and 17, and for no date.
VM_API std::string HeaderDate(int32_t day);

// A number in at least width positions, left- or right-aligned; never cut.
VM_API std::string NumberField(uint32_t n, std::size_t width, bool rightAligned);
// Text cut or blank-padded to exactly width characters.
VM_API std::string Fixed(std::string_view text, std::size_t width);

// The message of one copy or print step: header values and the text.
struct MessageParts {
  uint32_t number = 0;     // MSG:MSGNUMBER or MAI:MAILID
  uint32_t reference = 0;  // MSG:REFNUMBER
  int32_t date = 0;
  std::string forum;    // forum text (kind 1)
  std::string subject;  // thread heading or mail subject
  std::string sender, receiver;
  std::string text;  // the stored text (empty when missing)
};

// The messages one copy or print call covers: the one message or mail of
// the id, or (whole) every message of its thread in ascending message
// number, or every mail with its mail partner, oldest first. The thread
// heading and forum text of a thread are those of the thread read at the
// start. Uses the key positions of the current logical thread and gives
// back its record buffers of the files it reads as they were; the
// database's files are open.
class VM_API MessageWalk {
 public:
  MessageWalk();
  ~MessageWalk();
  MessageWalk(const MessageWalk&) = delete;
  MessageWalk& operator=(const MessageWalk&) = delete;

  // Reads the message (kind 1) or mail (kind 2); false when it is missing.
  bool start(int kind, uint32_t id, bool whole, bool emptyPersons);
  // The next message of the walk; false at its end.
  bool next(MessageParts& parts);

 private:
  void fill(MessageParts& parts) const;

  int kind_ = 0;
  bool whole_ = false;
  bool emptyPersons_ = false;
  bool pending_ = false;  // the single message not yet handed out
  std::string forum_, heading_;
  std::string alpha_;              // thread or partner alpha of the walk
  uint32_t group_ = 0;             // thread number or partner id of the walk
  std::vector<std::string> kept_;  // the caller's record buffers
};

}  // namespace vm
