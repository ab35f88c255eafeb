// Printing messages: the report's bands and lines, the walks oldest first,
// the progress window's count and Abort, and the PDF that Qt's print system
// writes.
#include "lib/files/message_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/files/message_copy.h"
#include "platform/core/clipboard.h"
#include "platform/core/clock.h"
#include "platform/qt/print_qt.h"
#include "tests/browse/browse_fixture.h"
#include "tests/qt/qt_app.h"

namespace vm {
namespace {

// The texts of a document line by line: the items of one baseline joined
// with " | " in their order across the page.
std::vector<std::string> lines(const PrintDocument& doc) {
  std::vector<std::string> out;
  for (const auto& page : doc.pages) {
    // The map sorts rows by height, so they come out from top to bottom. Items share a row only if
    // their y values are exactly equal, and a new map for each page keeps equal heights on
    // different pages apart.
    std::map<double, std::vector<const PrintText*>> rows;
    for (const auto& t : page.items) rows[t.y].push_back(&t);
    for (auto& [y, items] : rows) {
      std::sort(items.begin(), items.end(),
                [](const PrintText* a, const PrintText* b) { return a->x < b->x; });
      std::string line;
      // The separator depends on the line so far being empty, so the first text gets none in
      // front.
      for (const PrintText* t : items) line += (line.empty() ? "" : " | ") + t->text;
      out.push_back(line);
    }
  }
  return out;
}

// A progress window that answers Abort after a number of steps.
struct ScriptedProgress : PrintProgress {
  int abortAfter = -1;  // -1: never
  std::vector<std::string> labels;
  std::string title;
  // Records the label once before the first step and again after each step that returns true. The
  // step that returns false ends the run as complete and adds no label, so one mail leaves "0 msg"
  // and "1 msg".
  bool run(const std::string& t, const std::function<bool()>& step,
           const std::function<std::string()>& label) override {
    title = t;
    labels.push_back(label());
    for (int n = 0;; ++n) {
      // Tested before the step, so abortAfter = 1 lets exactly one step run. The default of -1
      // never equals n, which counts up from 0.
      if (n == abortAfter) return false;
      if (!step()) return true;
      labels.push_back(label());
    }
  }
};

// Replaces the printer and the progress window with recording ones, so a test can inspect the
// finished document and the labels without any window.
class PrintTest : public test::BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    // Both setters return what was installed before. TearDown puts it back, since the replacements
    // are members that are destroyed with the test.
    previousPrinter_ = setPrinter(&printer);
    previousProgress_ = setPrintProgress(&progress);
    setDateFormat(10);
    addPerson(11, "Smith", "Anna", "anna@example.org");
    addPerson(12, "Jones", "Bob", "bob@example.org");
  }
  void TearDown() override {
    setPrinter(previousPrinter_);
    setPrintProgress(previousProgress_);
    BrowseFixture::TearDown();
  }
  static int32_t march(int day) { return dayNumber(2026, 3, day); }

  RecordingPrinter printer;
  ScriptedProgress progress;
  Printer* previousPrinter_ = nullptr;
  PrintProgress* previousProgress_ = nullptr;
};

// A label and its value are separate texts on one baseline, which lines() joins with " | ". The
// receiver's row has no label. The text is printed in UTF-8 and loses its trailing blanks.
TEST_F(PrintTest, MailReportBandsAndText) {
  addMail(501, march(5), "Lunch", 11, 12, 12, "JONES");
  addText(501, "caf\xE9 at noon\r\nsee you   ");
  PrintMsg(PrintOne, 501, MailKind);
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(lines(printer.printed[0]),
            (std::vector<std::string>{
                "Mail from the Vellumar Message Archiver Database", "Date: | 2026-03-05",
                "Subject: | Lunch", "From: | Smith,Anna anna@example.org",
                "Jones,Bob bob@example.org", "caf\xC3\xA9 at noon", "see you"}));
  EXPECT_EQ(progress.title, " Printing ..");
  EXPECT_EQ(progress.labels, (std::vector<std::string>{"0 msg", "1 msg"}));
}

// Unlike the quote block, which shows ", " for a person who is not stored, the report leaves the
// receiver's row empty, so From is the last row here.
TEST_F(PrintTest, ForumReportBand) {
  Mem.Description = "Aviation";
  addSection(700, 3, "Gliders");
  addThread(800, 700, "Thermals");
  addMessage(4711, 800, 700, 4700, march(7), 11, 99);
  PrintMsg(PrintOne, 4711, ForumMessageKind);
  ASSERT_EQ(printer.printed.size(), 1u);
  EXPECT_EQ(lines(printer.printed[0]),
            (std::vector<std::string>{
                "Messages from the Vellumar Message Archiver Database",
                "MsgNo: | 4711 | Reply to MsgNo: | 4700 | Date: | 2026-03-07",
                "Forum: | Aviation / 03 Gliders", "Subject: | Thermals",
                "From: | Smith,Anna anna@example.org"}));  // no receiver: an empty text
}

// Without text: the header and one empty line, the same space as between
// two text lines.
TEST_F(PrintTest, EmptyTextGivesOneEmptyLine) {
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  addText(501, "");
  addMail(502, march(6), "b", 11, 12, 12, "JONES");
  addText(502, "one\r\ntwo");
  PrintMsg(PrintOne, 502, MailKind);
  // at() throws if nothing was printed, which fails this test instead of reading past the end of
  // the vector.
  const auto& items = printer.printed.at(0).pages.at(0).items;
  ASSERT_GE(items.size(), 2u);
  // The last three items of this document are the receiver and the two text lines, so they can be
  // picked by counting from the end.
  const double receiver = items[items.size() - 3].y, one = items[items.size() - 2].y,
               two = items.back().y;
  // With a line step of two - one, the first text line stands two steps below the receiver, which
  // leaves exactly one empty line between header and text.
  EXPECT_EQ(one - receiver, 2 * (two - one));
  PrintMsg(PrintOne, 501, MailKind);
  // An empty text adds no item of its own, so the receiver is the last row.
  EXPECT_EQ(lines(printer.printed.at(1)).back(), "Jones,Bob bob@example.org");
}

TEST_F(PrintTest, LinesFoldBelowOneHundred) {
  // At the print width of 100 a line of 99 stays whole, and one of 100 without blanks is cut three
  // short of the width, at 97.
  std::string n99(99, 'y'), n100(100, 'z');
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  addText(501, n99 + "\r\n" + n100);
  PrintMsg(PrintOne, 501, MailKind);
  std::vector<std::string> l = lines(printer.printed.at(0));
  ASSERT_GE(l.size(), 3u);
  // Only the last three rows are compared, which leaves the header out of this test.
  EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
            (std::vector<std::string>{n99, std::string(97, 'z'), "zzz"}));
}

TEST_F(PrintTest, ConversationOldestFirst) {
  addMail(501, march(3), "second", 11, 12, 12, "JONES");
  addMail(502, march(1), "first", 12, 11, 12, "JONES");
  addMail(503, march(9), "third", 11, 12, 12, "JONES");
  // The walk starts from the mail in the middle by date and still has to begin with the oldest.
  PrintMsg(PrintConversation, 501, MailKind);
  ASSERT_EQ(printer.printed.size(), 1u);
  std::vector<std::string> subjects;
  // The prefix "Subject: | " is 11 characters long, so substr(11) leaves the bare subject.
  for (const auto& l : lines(printer.printed[0]))
    if (l.rfind("Subject: | ", 0) == 0) subjects.push_back(l.substr(11));
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(progress.labels.back(), "3 msg");
}

// Neither a section record nor a second message is needed: a thread of one still gives one
// document.
TEST_F(PrintTest, ThreadOfOneMessage) {
  addThread(800, 0, "Alone");
  addMessage(10, 800, 0, 0, march(1), 11, 12);
  PrintMsg(PrintConversation, 10, ForumMessageKind);
  EXPECT_EQ(printer.printed.size(), 1u);
}

// The message handled in the first step is dropped too. A report reaches the printer whole or not
// at all.
TEST_F(PrintTest, AbortAfterTheFirstPrintsNothing) {
  for (uint32_t id : {501u, 502u, 503u}) addMail(id, march(id - 500), "s", 11, 12, 12, "JONES");
  progress.abortAfter = 1;
  PrintMsg(PrintConversation, 501, MailKind);
  EXPECT_TRUE(printer.printed.empty());
  // The second label shows that one step did run before the abort, so there was something to
  // discard.
  EXPECT_EQ(progress.labels, (std::vector<std::string>{"0 msg", "1 msg"}));
}

TEST_F(PrintTest, MissingMailPrintsNothing) {
  PrintMsg(PrintOne, 77, MailKind);
  EXPECT_TRUE(printer.printed.empty());
  // run() records a label at once, so an empty list means that the progress window was never
  // started.
  EXPECT_TRUE(progress.labels.empty());
}

// Many lines run over several pages; a header band is never split.
TEST_F(PrintTest, LongTextsTakeSeveralPages) {
  std::string text;
  for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  for (uint32_t id : {501u, 502u}) {
    // The ids 501 and 502 give 1 and 2 March, so the two mails have a fixed order.
    addMail(id, march(id - 500), "s" + std::to_string(id), 11, 12, 12, "JONES");
    addText(id, text);
  }
  PrintMsg(PrintConversation, 501, MailKind);
  const PrintDocument& doc = printer.printed.at(0);
  EXPECT_GE(doc.pages.size(), 3u);
  for (const auto& page : doc.pages)
    for (const auto& t : page.items) EXPECT_LE(t.y, doc.pageHeight);
  std::vector<std::string> l = lines(doc);
  // Each mail's last line turns up once, so no text is lost or repeated at the page breaks.
  EXPECT_EQ(std::count(l.begin(), l.end(), "line 149"), 2);
}

TEST_F(PrintTest, RefusingPrinterIsReported) {
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  // The reason given by the printer itself has to appear in the message box.
  printer.refuseWith = "out of paper";
  PrintMsg(PrintOne, 501, MailKind);
  EXPECT_TRUE(dir.boxes().sawText("out of paper"));
}

// ---- Qt's print system ----

QApplication& app() { return vm::test::qtApp(); }

// The shell's exit status tells whether the tool is there; its output is discarded to keep the
// test log quiet.
bool havePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the same reports through Qt's printing in place of the recording printer, keeping the
// scripted progress window and the two people from PrintTest.
class PdfPrintTest : public PrintTest {
 protected:
  void SetUp() override {
    // Qt's application object has to exist before a test prints, opens a dialog or uses the
    // clipboard.
    app();
    PrintTest::SetUp();
    pdf = dir.path() / "report.pdf";
    // The returned pointer can be ignored: it is the recording printer, and PrintTest already
    // holds the original one, which its TearDown restores.
    setPrinter(&qtPrinter);
  }
  std::filesystem::path pdf;
  qt::QtPrinter qtPrinter{""};
};

TEST_F(PdfPrintTest, ReportBecomesAPdfFile) {
  // Assigning to the member changes the printer in place, so the pointer given to setPrinter in
  // SetUp stays valid.
  qtPrinter = qt::QtPrinter(pdf.string());
  addMail(501, march(5), "Lunch on Friday", 11, 12, 12, "JONES");
  addText(501, "caf\xE9 at noon");
  addMail(502, march(2), "Earlier", 12, 11, 12, "JONES");
  PrintMsg(PrintConversation, 501, MailKind);
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // A PDF file starts with the characters %PDF, so this check needs no outside tool.
  EXPECT_EQ(readAll(pdf).rfind("%PDF", 0), 0u);
  EXPECT_TRUE(dir.boxes().shown.empty());
  // Skipping leaves the test here, after the checks on the file itself; only those on its text are
  // missed.
  if (!havePdfToText()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string txt = (dir.path() / "report.txt").string();
  ASSERT_EQ(std::system(("pdftotext -layout " + pdf.string() + " " + txt).c_str()), 0);
  const std::string text = readAll(txt);
  EXPECT_NE(text.find("Mail from the Vellumar Message Archiver Database"), std::string::npos);
  EXPECT_NE(text.find("Lunch on Friday"), std::string::npos);
  EXPECT_NE(text.find("caf\xC3\xA9 at noon"), std::string::npos);
  // Mail 502 is dated 2 March and 501 is dated 5 March, so the later id is printed first.
  EXPECT_LT(text.find("Earlier"), text.find("Lunch on Friday"));
}

TEST_F(PdfPrintTest, AbortWritesNoFile) {
  qtPrinter = qt::QtPrinter(pdf.string());
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  addMail(502, march(6), "b", 11, 12, 12, "JONES");
  progress.abortAfter = 1;
  PrintMsg(PrintConversation, 501, MailKind);
  // After an abort the document is not handed to the printer, so the file is never created.
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(PdfPrintTest, UnwritablePdfIsReportedWithItsPath) {
  // The directory in between is never created, so Qt cannot open the file for writing.
  const std::string path = (dir.path() / "missing" / "report.pdf").string();
  qtPrinter = qt::QtPrinter(path);
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  PrintMsg(PrintOne, 501, MailKind);
  EXPECT_TRUE(dir.boxes().sawText(path));
}

// The print dialog cancelled: nothing printed and nothing reported.
TEST_F(PdfPrintTest, CancelledPrintDialogIsQuiet) {
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  // PrintMsg blocks while the dialog is open, so the closing has to be queued beforehand. The
  // timer fires once the dialog's own event loop runs, when the dialog is the active modal widget.
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  PrintMsg(PrintOne, 501, MailKind);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// Copies reach Qt's clipboard in UTF-8.
TEST_F(PdfPrintTest, QuoteBlockOnQtsClipboard) {
  qt::QtClipboard qtClipboard;
  // The Qt clipboard object is local to this test, so the previous one is put back before it goes
  // out of scope.
  Clipboard* previous = setClipboard(&qtClipboard);
  addMail(501, march(5), "a", 11, 12, 12, "JONES");
  addText(501, "caf\xE9");
  CopyMsg(CopyToClipboard, 501, MailKind);
  setClipboard(previous);
  EXPECT_NE(QApplication::clipboard()->text().indexOf(QString::fromUtf8(">caf\xC3\xA9\r\n")), -1);
}

// The Qt progress window steps by its own timer and closes at the end.
TEST_F(PdfPrintTest, QtProgressWindowRunsTheSteps) {
  qt::QtPrintProgress window;
  int steps = 0;
  EXPECT_TRUE(window.run(
      " Printing ..", [&] { return ++steps < 3; }, [&] { return std::to_string(steps) + " msg"; }));
  // The step returns true at counts 1 and 2 and false at 3, so it is called three times, and that
  // false counts as completion, not as an abort.
  EXPECT_EQ(steps, 3);
}

}  // namespace
}  // namespace vm
