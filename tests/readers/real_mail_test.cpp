// Mail as real mailboxes hold it, which a literal reading of the header and
// MIME rules gets wrong: nested multiparts, sorted header fields, long lines
// cut into pieces, lists of receivers and encoded names. One small fixture
// per case, built byte by byte (here, or as a file in tests/data/readers
// so that it is a fuzz seed too).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fake_services.h"
#include "lib/readers/encoded_words.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mime_strip.h"
#include "mailbox_builders.h"
#include "platform/core/clock.h"
#include "reader_run.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

std::string readFixture(const std::string& name) { return readDataFile("readers/" + name); }

ReadResult readNetscape(const std::string& bytes) {
  FakeServices s(bytes, "Netscape Mail");
  return readAll(s);
}

ReadResult readOne(const std::string& extraHeaders, const std::string& body,
                   const std::string& to = "me@home.example",
                   const std::string& from = "Ann <ann@x.example>",
                   const std::string& subject = "s") {
  return readNetscape(
      netscapeFolder({mailText(from, to, subject, body, "1 Jan 2000 00:00", extraHeaders)}));
}

// ---- text parts inside nested multiparts ----------------------------------

// nested-multipart: multipart/signed around multipart/alternative around
// text/plain; three levels with an attachment after; HTML only, nested.
TEST(NestedMultipart, TextPartsAreFoundAtAnyDepthAndHtmlOnlyKeepsTheNote) {
  ReadResult r = readNetscape(readFixture("nested-multipart"));
  ASSERT_EQ(r.staged.size(), 3u);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "signed");
  EXPECT_EQ(r.staged[0].text, "How do I set the clock?\r\n");
  EXPECT_EQ(r.staged[1].text, "deep text\r\n");
  EXPECT_EQ(r.staged[2].text, std::string(kHtmlNote) + "\r\n");
}

// ---- a Content-Type before the first From/Date/To/Subject line --------------

// sorted-header: a multipart/alternative whose Content-Type (folded) comes
// first; an HTML mail whose Content-Type comes first; a plain mail.
TEST(SortedHeader, AContentTypeBeforeTheFirstHeaderLineStillCounts) {
  ReadResult r = readNetscape(readFixture("sorted-header"));
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.skipped, 1);  // the HTML mail
  EXPECT_EQ(r.staged[0].text, "plain words\r\n");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "sorted");
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "ann@x.example");
  EXPECT_EQ(r.staged[1].text, "ok\r\n");
  EXPECT_EQ(+r.staged[1].rec.MSGNUMBER, 1001u);
}

TEST(SortedHeader, OtherFieldsBeforeTheFirstHeaderLineAreStillDropped) {
  const std::string message =
      "X-Content-Type: text/html\r\nMIME-Version: 1.0\r\n"
      "From: a@b.example\r\nSubject: s\r\n\r\nbody\r\n";
  ReadResult r = readNetscape(netscapeFolder({message}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, "body\r\n");
}

// ---- a tab after the colon ---------------------------------------------------

// List servers write "From:<TAB>" and "Date:<TAB>": those lines are header
// lines too, and their values lose the tab.
TEST(TabbedHeader, FieldsWithATabAfterTheColonCount) {
  const std::string message =
      "Received: from relay.example by mx.example; Wed, 4 Apr 2007\r\n"
      "Date:\tWed, 4 Apr 2007 14:34:29 +0100 (BST)\r\n"
      "From:\tsathesh babu <sb@x.example>\r\n"
      "Subject:\tBack ground process\r\n"
      "To:\tme@home.example\r\n"
      "\r\nHi\r\n";
  ReadResult r = readNetscape(netscapeFolder({message}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "sb@x.example");
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "sathesh babu");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Back ground process");
  EXPECT_EQ(+r.staged[0].rec.DATE, dayNumber(2007, 4, 4));
  EXPECT_EQ(+r.staged[0].rec.TIME, clockValue(14, 34, 29));
  EXPECT_EQ(r.staged[0].text, "Hi\r\n");
}

// ---- long lines ------------------------------------------------------------

TEST(LongLines, ABlankAtThe400CharacterCutIsKept) {
  // The 400th character of the line is the blank between "and" and "Medina".
  const std::string line = std::string(396, 'w') + "and Medina and more";
  ReadResult r = readOne("", line + "\r\nnext\r\n");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].text, line + "\r\nnext\r\n");
}

TEST(LongLines, AHeaderContinuationOfBlanksDoesNotEndTheHeader) {
  for (std::size_t blanks : {400u, 401u, 800u}) {
    const std::string face =
        "X-Face: " + std::string(392, 'f') + "\r\n " + std::string(blanks, ' ') + "\r\n";
    const std::string message =
        "From: a@b.example\r\n" + face + "Subject: the subject\r\nX-After: x\r\n\r\nbody\r\n";
    ReadResult r = readNetscape(netscapeFolder({message}));
    ASSERT_EQ(r.staged.size(), 1u) << blanks;
    EXPECT_EQ(text(r.staged[0].rec.HEADING), "the subject") << blanks;
    EXPECT_EQ(r.staged[0].text, "body\r\n") << blanks;
  }
  // A header line that is 400 blanks by itself is a long line too.
  const std::string message =
      "From: a@b.example\r\n" + std::string(400, ' ') + " x\r\n" + "Subject: kept\r\n\r\nbody\r\n";
  ReadResult r = readNetscape(netscapeFolder({message}));
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "kept");
}

// ---- lists of receivers -------------------------------------------------------

struct ListCase {
  const char* to;
  const char* address;
  const char* name;
};
class ReceiverLists : public ::testing::TestWithParam<ListCase> {};

// Sent mail keeps the receiver as written (received mail replaces it by the
// mailbox), so the mail is sent from the mailbox's own address.
TEST_P(ReceiverLists, TheFirstAddressOfAListIsThePerson) {
  ReadResult r = readOne("", "t\r\n", GetParam().to, "me@home.example");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(+r.staged[0].rec.MAILTYPE, MailSent);
  EXPECT_EQ(text(r.staged[0].rec.R_CISADRESS), GetParam().address) << GetParam().to;
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), GetParam().name) << GetParam().to;
}
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiverLists,
    ::testing::Values(ListCase{"a@x.org, b@y.org", "a@x.org", ""},
                      ListCase{"\"Name\" <a@x.org>, b@y.org", "a@x.org", "Name"},
                      ListCase{"\"Doe, Jo\" <a@x.org>, b@y.org", "a@x.org", "Doe, Jo"},
                      ListCase{"Doe, Jo <a@x.org>", "a@x.org", "Doe, Jo"},
                      ListCase{"a@x.org (Ann, A.), b@y.org", "a@x.org", "Ann, A."},
                      ListCase{"a@x.org,", "a@x.org", ""},
                      ListCase{"Bob <bob@y.org>", "bob@y.org", "Bob"}));

// ---- encoded words ------------------------------------------------------------

struct WordCase {
  const char* in;
  const char* out;
};
class EncodedWords : public ::testing::TestWithParam<WordCase> {};
TEST_P(EncodedWords, DecodedInTheArchivesCharacterSetsOnly) {
  EXPECT_EQ(DecodeEncodedWords(GetParam().in), GetParam().out) << GetParam().in;
}
INSTANTIATE_TEST_SUITE_P(
    Table, EncodedWords,
    ::testing::Values(WordCase{"=?ISO-8859-1?Q?Andr=E9_M=FCller?=", "Andr\xE9 M\xFCller"},
                      WordCase{"=?iso-8859-1?q?caf=e9?=", "caf\xE9"},
                      WordCase{"=?windows-1252?Q?=93quoted=94?=", "\x93quoted\x94"},
                      WordCase{"=?US-ASCII?B?SGVsbG8=?=", "Hello"},
                      WordCase{"=?ISO-8859-1?B?SuRyZw==?=", "J\xE4rg"},
                      WordCase{"=?ISO-8859-1*de?Q?Gr=FC=DFe?=",
                               "Gr\xFC\xDF"
                               "e"},
                      WordCase{"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
                      WordCase{"=?ISO-8859-1?Q?a?=  plain =?ISO-8859-1?Q?b?=", "a  plain b"},
                      WordCase{"Re: =?ISO-8859-1?Q?R=E9union?= today", "Re: R\xE9union today"},
                      WordCase{"=?UTF-8?Q?caf=C3=A9?=", "=?UTF-8?Q?caf=C3=A9?="},
                      WordCase{"=?ISO-8859-1?X?abc?=", "=?ISO-8859-1?X?abc?="},
                      WordCase{"=?ISO-8859-1?Q?bad=ZZ?=", "=?ISO-8859-1?Q?bad=ZZ?="},
                      WordCase{"=?ISO-8859-1?Q?cut", "=?ISO-8859-1?Q?cut"},
                      WordCase{"a = ? b ?= c", "a = ? b ?= c"}, WordCase{"", ""}));

TEST(EncodedWordsInMail, NamesAndSubjectsAreDecodedAddressesAndOthersNot) {
  ReadResult r =
      readOne("", "t\r\n", "=?UTF-8?B?w6k=?= <bob@y.org>", "=?ISO-8859-1?Q?Andr=E9?= <andre@x.org>",
              "=?ISO-8859-1?Q?Re=3A_Caf=E9?= =?ISO-8859-1?Q?_ouvert?=");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "Andr\xE9");
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "andre@x.org");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Caf\xE9 ouvert");
}

TEST(EncodedWordsInMail, AReceiverNameIsDecodedAndALongSubjectCutAfterDecoding) {
  std::string subject = "=?ISO-8859-1?Q?";
  for (int i = 0; i < 40; ++i) subject += "=E9";  // 135 characters written, 40 decoded
  subject += "?=";
  ReadResult r = readOne("", "t\r\n", "=?windows-1252?Q?Zo=EB?= <zoe@y.org>, b@y.org",
                         "me@home.example", subject);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), "Zo\xEB");
  EXPECT_EQ(text(r.staged[0].rec.R_CISADRESS), "zoe@y.org");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), std::string(40, '\xE9'));
}

// ---- header faults seen on real mail ------------------------------------------

TEST(RealMailHeaders, ASentMailsToOfMoreThan100CharactersKeepsItsAddressWhole) {
  const std::string to =
      "\"Receiver With A Rather Long Display Name, Department Of Examples\" "
      "<receiver.long@mailhost.example.invalid>, second@y.org";
  ASSERT_GT(to.size(), 100u);
  ReadResult r = readOne("", "t\r\n", to, "Me <me@home.example>");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].rec.MAILTYPE, MailSent);
  EXPECT_EQ(text(r.staged[0].rec.R_CISADRESS), "receiver.long@mailhost.example.invalid");
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), "Receiver With A Rather Long Display Name");
}

TEST(RealMailHeaders, ALongFromKeepsItsAddressWhole) {
  const std::string from =
      "\"" + std::string(70, 'n') + "\" <sender.long@mailhost.example.invalid>";
  ReadResult r = readOne("", "t\r\n", "me@home.example", from);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "sender.long@mailhost.example.invalid");
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), std::string(40, 'n'));
}

TEST(RealMailHeaders, AQuotedDisplayNameLosesItsBackslashEscapes) {
  ReadResult r =
      readOne("", "t\r\n", "me@home.example", "\"O\\\"Brien, Pat \\\\ Co\" <pat@x.example>");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.S_NAME), "O\"Brien, Pat \\ Co");
  EXPECT_EQ(text(r.staged[0].rec.S_CISADRESS), "pat@x.example");
}

TEST(RealMailHeaders, OfTwoDateLinesTheFirstCounts) {
  // mailText writes "Date: 1 Jan 2000 00:00" first; a second Date: follows.
  ReadResult r = readOne("Date: Mon, 5 Feb 2001 01:02:03 +0000\r\n", "t\r\n");
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.staged[0].rec.DATE, dayNumber(2000, 1, 1));
}

}  // namespace
}  // namespace vm::test
