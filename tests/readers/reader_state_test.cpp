// A reader's state belongs to its file: two readers over two files, stepped
// in turns in one process, stage exactly what each stages alone.
#include <gtest/gtest.h>

#include "fake_services.h"
#include "mailbox_builders.h"

namespace vm::test {
namespace {

std::string summary(const std::vector<StagedMessage>& staged) {
  std::string s;
  for (const auto& m : staged)
    s += std::to_string(m.rec.MSGNUMBER) + "|" + text(m.rec.HEADING) + "|" +
         text(m.rec.S_CISADRESS) + "|" + m.text + "\n";
  return s;
}

TEST(ReaderState, TwoReadersSteppedInTurnsShareNothing) {
  // Long bodies so that each file spans several window slides.
  const std::string longBody = std::string(30000, 'n') + "\r\nend\r\n";
  const std::string netscape =
      netscapeFolder({mailText("a@x.example", "me@home.example", "first", "one\r\n"),
                      mailText("b@x.example", "me@home.example", "second", longBody),
                      mailText("c@x.example", "me@home.example", "third", "three\r\n")});
  const std::string marked =
      byteMarkedMailbox({mailText("d@y.example", "me@home.example", "alpha", longBody),
                         mailText("e@y.example", "me@home.example", "beta", "be=\r\nta\r\n")});

  FakeServices aloneA(netscape, "Netscape Mail"), aloneB(marked, "IE Mail");
  const std::string expectA = summary(readAll(aloneA, 100).staged);
  const std::string expectB = summary(readAll(aloneB, 500).staged);
  ASSERT_EQ(aloneA.staged.size(), 3u);
  ASSERT_EQ(aloneB.staged.size(), 2u);

  FakeServices a(netscape, "Netscape Mail"), b(marked, "IE Mail");
  a.counter = 100;
  b.counter = 500;
  auto readerA = a.makeReader();
  auto readerB = b.makeReader();
  ASSERT_EQ(readerA->open(a.source(), a), StepResult::More);
  ASSERT_EQ(readerB->open(b.source(), b), StepResult::More);
  bool doneA = false, doneB = false;
  for (int turn = 0; turn < 100 && !(doneA && doneB); ++turn) {
    if (!doneA) doneA = readerA->step(10) != StepResult::More;
    if (!doneB) doneB = readerB->step(10) != StepResult::More;
  }
  ASSERT_TRUE(doneA && doneB);
  EXPECT_EQ(summary(a.staged), expectA);
  EXPECT_EQ(summary(b.staged), expectB);
  EXPECT_EQ(readerA->progress(), static_cast<double>(netscape.size()));
  EXPECT_EQ(readerB->progress(), static_cast<double>(marked.size()));
}

// A new reader over the same file starts from its beginning: nothing of an
// earlier reader's file carries over.
TEST(ReaderState, ANewReaderStartsItsFileAfresh) {
  const std::string folder =
      netscapeFolder({mailText("a@x.example", "me@home.example", "s", "t\r\n"),
                      mailText("b@x.example", "me@home.example", "u", "v\r\n")});
  FakeServices s(folder);
  auto first = s.makeReader();
  ASSERT_EQ(first->open(s.source(), s), StepResult::More);
  ASSERT_EQ(first->step(1), StepResult::More);  // dropped half-way through its file
  first.reset();
  s.staged.clear();
  ReadResult r = readAll(s, 7);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(+r.staged[0].rec.MSGNUMBER, 7u);
  EXPECT_EQ(r.staged[0].text, "t\r\n");
  EXPECT_EQ(r.staged[1].text, "v\r\n");
}

}  // namespace
}  // namespace vm::test
