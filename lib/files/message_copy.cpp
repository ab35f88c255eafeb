#include "lib/files/message_copy.h"

#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/clipboard.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr size_t kTextLimit = 33000;   // characters of a text that are copied
constexpr size_t kQuoteLimit = 33000;  // characters of a quote block
constexpr size_t kFoldWidth = 80;
const std::string kDash(64, '-');

// The header lines of one message; prefix "> " for a quote, " " for the file.
std::vector<std::string> headerLines(int kind, const MessageParts& p, bool quote) {
  const std::string lead = quote ? "> " : " ";
  if (kind == ForumMessageKind) {
    return {lead + "MsgNo:     " + NumberField(p.number, 7, false) + "   Reply to MsgNo: " +
                NumberField(p.reference, 7, true) + "  Date: " + Fixed(HeaderDate(p.date), 16),
            lead + "Forum:     " + Fixed(p.forum, 60), lead + "Subject:   " + Fixed(p.subject, 30),
            lead + "From:      " + Fixed(p.sender, 50),
            lead + "To:        " + Fixed(p.receiver, 50)};
  }
  return {lead + "Mail date: " + Fixed(HeaderDate(p.date), 16),
          lead + "Subject:   " + Fixed(p.subject, 50), lead + "From:      " + Fixed(p.sender, 50),
          lead + "To:        " + Fixed(p.receiver, 50)};
}

// The copied part of a stored text, folded.
std::vector<std::string> foldedText(const MessageParts& p) {
  return FoldText(std::string_view(p.text).substr(0, kTextLimit), kFoldWidth);
}

// Tells the user that the copy went wrong (never while a task runs).
void report(const std::string& text) {
  if (!unattended()) message(text, "Copy Error", Icon::Exclamation);
}

// SaveMsg.Txt opened through the line file: anew (emptied) or to append
// (created when it cannot be opened). False, after the report, when neither
// works.
bool openSaveFile(bool append) {
  auto& f = LineFile();
  f.close();
  f.setName(SaveMsgPath());
  if (append && f.open() == store::Ok) return true;
  if (f.create() == store::Ok && f.open() == store::Ok) return true;
  report("SaveMsg.Txt cannot be created or opened:\r\n" + SaveMsgPath() + "\r\n" +
         f.lastErrorText());
  f.close();
  return false;
}

// Writes the lines; false, after the report, at the first refused line.
bool writeLines(const std::vector<std::string>& lines) {
  auto& f = LineFile();
  for (const std::string& line : lines) {
    f.clear();
    setField(f.rec().LINE, line);
    if (f.add() != store::Ok) {
      report("SaveMsg.Txt cannot be written:\r\n" + SaveMsgPath() + "\r\n" + f.lastErrorText());
      return false;
    }
  }
  return true;
}

}  // namespace

std::string SaveMsgPath() { return Mem.TempDir + "/SaveMsg.Txt"; }

std::string QuoteBlock(int kind, const MessageParts& parts) {
  std::vector<std::string> head = {
      kDash,
      kind == ForumMessageKind ? "         Message retrieved by Vellumar Message Archiver         "
                               : "         Mail retrieved by Vellumar Message Archiver            ",
      kDash};
  for (auto& l : headerLines(kind, parts, true)) head.push_back(std::move(l));
  head.push_back(kDash);
  const std::vector<std::string> tail = {
      kDash, "                            End Of Quote                        ", kDash, ""};
  auto join = [](std::string& out, const std::vector<std::string>& lines) {
    for (const auto& l : lines) out += l + "\r\n";
  };
  std::string block;
  join(block, head);
  std::string closing;
  join(closing, tail);
  // Whole text lines as long as the closing lines still fit.
  for (const std::string& line : foldedText(parts)) {
    if (block.size() + line.size() + 3 + closing.size() > kQuoteLimit) break;
    block += ">" + line + "\r\n";
  }
  return block + closing;
}

std::vector<std::string> SaveFileLines(int kind, const MessageParts& parts) {
  std::vector<std::string> lines = {kDash};
  for (auto& l : headerLines(kind, parts, false)) lines.push_back(std::move(l));
  lines.push_back(kDash);
  lines.push_back("");
  for (auto& l : foldedText(parts)) lines.push_back(std::move(l));
  return lines;
}

void CopyMsg(int mode, uint32_t id, int kind) {
  if (mode < CopyToClipboard || mode > AppendAllToSaveFile) return;
  const bool whole = mode == CopyAllToSaveFile || mode == AppendAllToSaveFile;
  MessageWalk walk;
  if (!walk.start(kind, id, whole, false)) return;
  MessageParts parts;
  if (mode == CopyToClipboard) {
    if (!walk.next(parts)) return;
    if (!setClipboardText(toUtf8(QuoteBlock(kind, parts))))
      report("The message cannot be copied to the clipboard.");
    return;
  }
  const bool append = mode == AppendToSaveFile || mode == AppendAllToSaveFile;
  if (!openSaveFile(append)) return;
  while (walk.next(parts))
    if (!writeLines(SaveFileLines(kind, parts))) break;
  LineFile().close();
}

}  // namespace vm
