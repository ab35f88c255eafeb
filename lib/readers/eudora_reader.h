#pragma once
// The Eudora mailbox reader: "*.MBX" files whose messages each begin with a
// separator line "From ???@??? <weekday> <date>", with the table of
// contents beside them (the mailbox name with the extension "TOC") telling
// which separator lines really start a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/readers/byte_source.h"
#include "lib/readers/byte_window.h"
#include "lib/readers/import_context.h"
#include "lib/readers/msg_line_queue.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// The separator that starts every message of a mailbox.
inline constexpr std::string_view kEudoraSeparator = "From ???@???";

// The table of contents of a mailbox: the mailbox's path with its last
// three characters replaced by "TOC" when the fourth character from the end
// is "."; a file of that name in another case is found too. Empty when the
// mailbox name has no three-character extension or no such file exists.
std::string EudoraTocPath(const std::string& mailboxPath);

// The message offsets a table of contents lists, as 1-based byte numbers
// of the mailbox, sorted: 1 for the first entry, the stored offset plus 1
// for every later one. An entry is marked by six bytes FFh followed by a
// byte other than FFh; its offset, a 4-byte little-endian number counting
// from 0, stands 38 bytes after the mark. A mark whose offset would lie
// beyond the end of the file adds nothing.
std::vector<int64_t> ScanTocFile(ByteSource& toc, uint64_t size);

// Reads the table of contents of the mailbox at `mailboxPath` (none: empty).
std::vector<int64_t> ReadEudoraToc(const std::string& mailboxPath);

// Parses the header of one message queue (entry 0 the separator line):
// subject, date, sender and receiver, and the mail direction from the place
// of the To: line: right after the separator it marks sent mail, dated by
// the separator line; anywhere else, received mail dated by its Date:
// header. The mailbox (its name and main address) stands on its own side.
// Header names count only in the case written ("From:", not "FROM:").
// Sets bodyStart to the entry after the blank line ending the header
// (q.size() when there is none). True when the header held one of the
// four fields read.
bool ParseEudoraMsg(const MsgLineQueue& q, std::size_t& bodyStart, NewHRRecord& r,
                    const ImportRunContext& options);

// The reader of one mailbox file. The k-th step stages at most k messages,
// and never more than the budget.
class EudoraReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  // The count of bytes read so far.
  double progress() const override { return static_cast<double>(window_.count()); }

  // The message offsets of the table of contents (empty without one).
  const std::vector<int64_t>& offsets() const { return offsets_; }

 private:
  bool listed(int64_t byteNumber) const;
  bool atLineStart() const;
  bool atMessageStart() const;
  bool seekMessage();
  bool readMessage();
  void queueLine(std::string& line, bool continued);
  bool processMessage();

  ReaderServices* services_ = nullptr;
  ByteWindow window_;
  std::vector<int64_t> offsets_;
  MsgLineQueue queue_;
  std::size_t queuedBytes_ = 0;
  uint32_t calls_ = 0;
  bool finished_ = true;
};

}  // namespace vm
