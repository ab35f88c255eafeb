/*
 * Lays messages out as a paged report and sends it to the printer. PrintMsg drives a
 * MessagePrintJob: start resets the report and places the title, repeated steps take a message
 * from the walk and add its band and folded text, and the document is printed once the steps have
 * ended. Placement hangs on y_: headerBand and textLine reserve height with ensureRoom, move y_
 * down and then call text, which puts an item at y_ without moving it.
 */
#include "lib/files/message_print.h"

#include "lib/files/globals.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

constexpr double kLeft = 42, kTop = 42, kBottom = 42;
constexpr double kHeaderSize = 9, kHeaderLine = 12;  // Arial
constexpr double kTextSize = 9, kTextLine = 11;      // Times New Roman
constexpr double kTitleSize = 14;
constexpr size_t kTextLimit = 33000;
constexpr size_t kFoldWidth = 100;
const char* const kHeaderFont = "Arial";
const char* const kTextFont = "Times New Roman";

// A field's text for the page: clipped, in UTF-8.
std::string shown(std::string_view field) { return toUtf8(clip(field)); }

}  // namespace

bool MessagePrintJob::start(int scope, uint32_t id, int kind) {
  kind_ = kind;
  count_ = 0;
  doc_ = PrintDocument();
  // The report is emptied before the walk starts, so a failed start leaves no pages from an
  // earlier run. The last argument makes a missing person print as nothing instead of a lone
  // comma.
  if (!walk_.start(kind, id, scope == PrintConversation, true)) return false;
  doc_.title = kind == MailKind ? "Mail from the Vellumar Message Archiver Database"
                                : "Messages from the Vellumar Message Archiver Database";
  doc_.pages.emplace_back();
  y_ = kTop + kTitleSize;
  text(kLeft, kHeaderFont, kTitleSize, true, doc_.title);
  y_ += kHeaderLine / 2;
  return true;
}

bool MessagePrintJob::step() {
  MessageParts parts;
  if (!walk_.next(parts)) return false;
  ++count_;
  headerBand(parts);
  textLine("");
  for (const std::string& line :
       FoldText(clip(std::string_view(parts.text).substr(0, kTextLimit)), kFoldWidth))
    textLine(line);
  return true;
}

// Starts a new page unless height more points fit on this one.
void MessagePrintJob::ensureRoom(double height) {
  // On a page 842 points high the lowest baseline is 800: with y_ at 790 a text line of 11 would
  // reach 801, so it opens a new page and lands at 53.
  if (y_ + height <= doc_.pageHeight - kBottom) return;
  doc_.pages.emplace_back();
  y_ = kTop;
}

void MessagePrintJob::text(double x, const std::string& font, double size, bool bold,
                           const std::string& t) {
  // An empty text adds no item, but the caller has already moved y_, so a blank line keeps its
  // height.
  if (t.empty()) return;
  doc_.pages.back().items.push_back({x, y_, font, size, bold, t});
}

// The header band: labels and fields, kept together on one page.
void MessagePrintJob::headerBand(const MessageParts& p) {
  // Must equal the number of row calls below, or a band could split over two pages. The extra line
  // is the gap, so a forum band reserves 72 points and a mail band 60.
  const int rows = kind_ == MailKind ? 4 : 5;
  ensureRoom(kHeaderLine * (rows + 1));
  y_ += kHeaderLine;  // a gap above each band
  auto row = [&](const char* label, const std::string& value) {
    y_ += kHeaderLine;
    if (*label) text(kLeft, kHeaderFont, kHeaderSize, true, label);
    text(kLeft + 60, kHeaderFont, kHeaderSize, false, value);
  };
  const std::string date = HeaderDate(p.date);
  if (kind_ == MailKind) {
    row("Date:", date);
  } else {
    row("MsgNo:", std::to_string(p.number));
    text(kLeft + 150, kHeaderFont, kHeaderSize, true, "Reply to MsgNo:");
    text(kLeft + 230, kHeaderFont, kHeaderSize, false, std::to_string(p.reference));
    text(kLeft + 320, kHeaderFont, kHeaderSize, true, "Date:");
    text(kLeft + 350, kHeaderFont, kHeaderSize, false, date);
    row("Forum:", shown(p.forum));
  }
  row("Subject:", shown(p.subject));
  row("From:", shown(p.sender));
  row("", shown(p.receiver));
}

void MessagePrintJob::textLine(const std::string& line) {
  ensureRoom(kTextLine);
  y_ += kTextLine;
  text(kLeft, kTextFont, kTextSize, false, toUtf8(line));
}

void PrintMsg(int scope, uint32_t id, int kind) {
  MessagePrintJob job;
  if (!job.start(scope, id, kind)) return;
  const bool finished = runPrintSteps(
      " Printing ..", [&] { return job.step(); },
      [&] { return std::to_string(job.count()) + " msg"; });
  if (!finished || job.count() == 0) return;
  std::string reason;
  Printer* p = printer();
  if (!p)
    reason = "No printer is installed.";
  else if (p->print(job.document(), reason))
    return;
  if (!reason.empty() && !unattended())
    message("The report cannot be printed:\r\n" + reason, "Print Error", Icon::Exclamation);
}

}  // namespace vm
