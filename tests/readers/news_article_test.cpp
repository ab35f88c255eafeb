// The news article parser over queued header lines: numbers and TempID
// rows, the kind, the prepared header, the receiver of replies, and the
// splitting of online-service ids and addresses.
#include "lib/readers/news_article.h"

#include <gtest/gtest.h>

#include "fake_services.h"
#include "lib/readers/inet_address.h"
#include "lib/readers/mime_strip.h"
#include "platform/core/clock.h"

namespace vm::test {
namespace {

// Each string is one queue entry without its line end. The bodyStart values in the tests are
// indexes into this queue, counted from 0.
MsgLineQueue queueOf(std::initializer_list<std::string_view> lines) {
  MsgLineQueue q;
  for (auto l : lines) q.push_back(makeLine(l));
  return q;
}

struct Parsed {
  NewsParse p;
  StagedMessage m;
};

Parsed parse(FakeServices& s, MsgLineQueue& q, const NewsIndexHeader* prepared = nullptr) {
  Parsed r;
  // The record is cleared first because the parser fills only what the header offers; the tests
  // for blank or zero fields rely on it.
  clearStaged(r.m);
  r.p = ParseNewsArticle(q, prepared, 0, r.m.rec, s);
  return r;
}

TEST(NewsArticle, ArticleHeaderFillsRecordAndOwnMessageId) {
  FakeServices s("", "Netscape News");
  s.counter = 500;
  MsgLineQueue q = queueOf({"Date: Mon, 23 Jun 2008 19:58:07 +0400",
                            "From: Normal Person <fake@acme.invalid>", "Newsgroups: test.filter",
                            "Subject: Re: First post!", "Message-ID: <1@regular.invalid>",
                            "Lines: 1", "", "", "This is the first body post."});
  Parsed r = parse(s, q);
  EXPECT_EQ(r.p.kind, NewsArticle);
  EXPECT_EQ(r.p.lines, 1);
  EXPECT_EQ(r.p.bodyStart, 8u);
  // The unary plus passes the value of the field instead of a reference into the record, as
  // EXPECT_EQ binds its arguments by reference.
  EXPECT_EQ(+r.m.rec.MSGNUMBER, 500u);
  EXPECT_EQ(+r.m.rec.REFNUMBER, 0u);
  EXPECT_EQ(s.counter, 501u);
  ASSERT_EQ(s.tempIds.size(), 1u);
  EXPECT_EQ(s.tempIds[0].first, "<1@regular.invalid>");
  EXPECT_EQ(s.tempIds[0].second, 500u);
  EXPECT_EQ(text(r.m.rec.FOR_DESCRIPTION), "test.filter");
  EXPECT_EQ(text(r.m.rec.HEADING), "First post!");
  EXPECT_EQ(text(r.m.rec.S_NAME), "Normal Person");
  EXPECT_EQ(text(r.m.rec.S_CISADRESS), "fake@acme.invalid");
  // Without a reference the article is addressed to "All"; one that refers to another article gets
  // "Unknown" instead, as the next test shows.
  EXPECT_EQ(text(r.m.rec.R_NAME), "All");
  EXPECT_EQ(text(r.m.rec.R_CISADRESS), "");
  EXPECT_EQ(+r.m.rec.DATE, dayNumber(2008, 6, 23));
  EXPECT_EQ(+r.m.rec.TIME, clockValue(19, 58, 7));
}

// The article itself draws 10. The line starting with a tab continues References, so the last id
// there is r3, which draws 11. In-Reply-To then draws 12 for r4 and overwrites the reference,
// while the TempID rows of both remain.
TEST(NewsArticle, EveryReferenceLineDrawsANumberAndTheLastStays) {
  FakeServices s("", "Netscape News");
  s.counter = 10;
  MsgLineQueue q = queueOf({"Newsgroups: a.b", "Message-ID: <own@x.invalid>",
                            "References: <r1@x.invalid> <r2@x.invalid>", "\t<r3@x.invalid>",
                            "In-Reply-To: <r4@x.invalid>", "Subject: Re: x", "", "text"});
  Parsed r = parse(s, q);
  EXPECT_EQ(+r.m.rec.MSGNUMBER, 10u);
  EXPECT_EQ(+r.m.rec.REFNUMBER, 12u);
  ASSERT_EQ(s.tempIds.size(), 3u);
  EXPECT_EQ(s.tempIds[1], std::make_pair(std::string("<r3@x.invalid>"), 11u));
  EXPECT_EQ(s.tempIds[2], std::make_pair(std::string("<r4@x.invalid>"), 12u));
  EXPECT_EQ(text(r.m.rec.R_NAME), "Unknown");
  EXPECT_EQ(r.p.bodyStart, 7u);
}

// The Message-ID stands after the Content-Type line and must not be reached: an article that will
// be thrown away draws no number and leaves no TempID row. The type is recognised whatever its
// letter case.
TEST(NewsArticle, HtmlEndsTheParseAtOnce) {
  FakeServices s("", "Netscape News");
  MsgLineQueue q = queueOf({"Newsgroups: a.b", "Content-Type: Text/HTML; charset=x",
                            "Message-ID: <x@y.invalid>", "", "<p>x</p>"});
  Parsed r = parse(s, q);
  EXPECT_EQ(r.p.kind, NewsHtml);
  EXPECT_TRUE(s.tempIds.empty());
}

// The parser draws a number only for a Message-ID. The 0 is left for the caller to deal with; the
// file reader gives such an article a number of its own before staging it.
TEST(NewsArticle, NoMessageIdKeepsNumberZero) {
  FakeServices s("", "Netscape News");
  MsgLineQueue q = queueOf({"Newsgroups: a.b", "From: a@b.invalid", "", "x"});
  Parsed r = parse(s, q);
  EXPECT_EQ(+r.m.rec.MSGNUMBER, 0u);
  EXPECT_TRUE(s.tempIds.empty());
}

// The lines hold nothing but a line count, so number, reference, newsgroup, heading and sender
// must all come from the index header. Its ids draw numbers just as header lines do: 20 for the
// article, 21 for the reference.
TEST(NewsArticle, PreparedHeaderFillsWhatTheLinesLack) {
  FakeServices s("", "Outlook Express News");
  s.counter = 20;
  NewsIndexHeader h;
  h.messageId = "<a1@x.invalid>";
  h.subject = "Index subject";
  h.sender = "Ann <ann@x.invalid>";
  h.references = "<p1@x.invalid>";
  h.newsgroups = "comp.test";
  MsgLineQueue q = queueOf({"Lines: 2", "", "one", "two"});
  Parsed r = parse(s, q, &h);
  EXPECT_EQ(r.p.kind, NewsArticle);
  EXPECT_EQ(+r.m.rec.MSGNUMBER, 20u);
  EXPECT_EQ(+r.m.rec.REFNUMBER, 21u);
  ASSERT_EQ(s.tempIds.size(), 2u);
  EXPECT_EQ(s.tempIds[0].first, "<a1@x.invalid>");
  EXPECT_EQ(s.tempIds[1].first, "<p1@x.invalid>");
  EXPECT_EQ(text(r.m.rec.FOR_DESCRIPTION), "comp.test");
  EXPECT_EQ(text(r.m.rec.HEADING), "Index subject");
  EXPECT_EQ(text(r.m.rec.S_NAME), "Ann");
  EXPECT_EQ(text(r.m.rec.S_CISADRESS), "ann@x.invalid");
  EXPECT_EQ(r.p.bodyStart, 2u);
}

// The differing Message-ID shows that the index header belongs to another article. It is then
// dropped as a whole, so neither its subject nor its newsgroup may reach the record.
TEST(NewsArticle, PreparedHeaderOfAnotherArticleIsDropped) {
  FakeServices s("", "Outlook Express News");
  NewsIndexHeader h;
  h.messageId = "<other@x.invalid>";
  h.subject = "Index subject";
  h.newsgroups = "comp.test";
  MsgLineQueue q = queueOf({"Message-ID: <mine@x.invalid>", "", "x"});
  Parsed r = parse(s, q, &h);
  EXPECT_EQ(text(r.m.rec.HEADING), "");
  EXPECT_EQ(text(r.m.rec.FOR_DESCRIPTION), "");
}

TEST(NewsArticle, PreparedHeaderStaysWhenOneMessageIdLineMatchesIt) {
  FakeServices s("", "Outlook Express News");
  NewsIndexHeader h;
  h.messageId = "<mine@x.invalid>";
  h.newsgroups = "comp.test";
  // Both orders are tried because a first or a last line that differs must not be enough to drop
  // the index header.
  for (auto order : {std::pair{"<mine@x.invalid>", "<archive@x.invalid>"},
                     std::pair{"<archive@x.invalid>", "<mine@x.invalid>"}}) {
    MsgLineQueue q = queueOf({std::string("Message-ID: ") + order.first,
                              std::string("Message-ID: ") + order.second, "", "x"});
    Parsed r = parse(s, q, &h);
    EXPECT_EQ(text(r.m.rec.FOR_DESCRIPTION), "comp.test");
  }
}

// With no body, bodyStart equals the size of the queue, with or without blank lines at the end. A
// loop from bodyStart to the end then simply finds no line.
TEST(NewsArticle, HeaderWithoutBodyHasBodyStartAtTheEnd) {
  FakeServices s("", "Netscape News");
  MsgLineQueue q = queueOf({"Newsgroups: a.b", "Subject: x", "", ""});
  EXPECT_EQ(parse(s, q).p.bodyStart, 4u);
  MsgLineQueue q2 = queueOf({"Newsgroups: a.b", "Subject: x"});
  EXPECT_EQ(parse(s, q2).p.bodyStart, 2u);
}

// The blank line at entry 1 comes before From and To, so it does not end the header; the one at
// entry 5 does, and the body starts at 6. "Reply to" supplies the heading, and "You" as sender
// makes the mail a sent one.
TEST(NewsArticle, MailHeaderPassesOverEarlyBlankLineAndSeesYouAsTheMailbox) {
  FakeServices s("", "VirtualAccess");
  MsgLineQueue q = queueOf({"Reply to: Plans", "", "From: You", "To: Jo Smith 701.234",
                            "Date: 05-Mar-97 10:11", "", "Body line"});
  Parsed r = parse(s, q);
  EXPECT_EQ(r.p.kind, NewsMail);
  EXPECT_EQ(r.p.bodyStart, 6u);
  EXPECT_EQ(+r.m.rec.MAILTYPE, MailSent);
  EXPECT_EQ(text(r.m.rec.HEADING), "Plans");
  EXPECT_EQ(text(r.m.rec.S_CISADRESS), "me@home.example");
  EXPECT_EQ(text(r.m.rec.S_NAME), "My Mailbox");
  EXPECT_EQ(text(r.m.rec.R_CISADRESS), "701,234");
  EXPECT_EQ(text(r.m.rec.R_NAME), "Jo Smith");
}

// There is no Newsgroups line here, and the queue opens with Subject. MAILTYPE stays 0 because a
// forum message is neither sent nor received mail.
TEST(NewsArticle, ForumMessageBySubjectFirst) {
  FakeServices s("", "VirtualAccess");
  MsgLineQueue q = queueOf({"Subject: Toner low", "Fm: Jo Smith 701.234", "To: All", "", "x"});
  Parsed r = parse(s, q);
  EXPECT_EQ(r.p.kind, NewsForum);
  EXPECT_EQ(text(r.m.rec.S_CISADRESS), "701,234");
  EXPECT_EQ(text(r.m.rec.S_NAME), "Jo Smith");
  EXPECT_EQ(text(r.m.rec.R_NAME), "All");
  EXPECT_EQ(text(r.m.rec.R_CISADRESS), "");
  EXPECT_EQ(+r.m.rec.MAILTYPE, 0);
}

// An empty address means that the split found none and left the whole text as the name.
struct SplitCase {
  const char* text;
  uint8_t kind;
  const char* address;
  const char* name;
};

// The receiver side of a forum message stores what the split found.
TEST(SplitNewsAddress, ReceiverOfForumMessage) {
  // An id counts at the end of the text, with a dot or a comma, in brackets or with a blank after
  // the dot, and is stored with a comma. In front of a name it is not split off. Mail addresses
  // are stored in small letters; a bare one lends its part before the @ as the name, while one
  // after INTERNET: leaves the name empty.
  const SplitCase cases[] = {{"Jo Smith 701.234", 1, "701,234", "Jo Smith"},
                             {"Jo Smith [701,234]", 1, "701,234", "Jo Smith"},
                             {"Jo Smith 701. 234", 1, "701,234", "Jo Smith"},
                             {"701.234 Jo Smith", 1, "", "701.234 Jo Smith"},
                             {"701,234", 1, "701,234", ""},
                             {"Jo", 1, "", "Jo"},
                             {"Jo Smith", 1, "", "Jo Smith"},
                             {"Ann <Ann@X.invalid>", 1, "ann@x.invalid", "Ann"},
                             {"\"Ann B\" <ann@x.invalid>", 1, "ann@x.invalid", "Ann B"},
                             {"<ann@x.invalid>", 1, "ann@x.invalid", "<ann"},
                             {"Jo INTERNET:jo@x.invalid", 1, "jo@x.invalid", "Jo"},
                             {"INTERNET:jo@x.invalid", 1, "jo@x.invalid", ""},
                             {"Ann ann@x.invalid", 1, "ann@x.invalid", "Ann"},
                             {"ann@x.invalid", 1, "ann@x.invalid", "ann"}};
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    FakeServices s("", "VirtualAccess");
    StagedMessage m;
    // Every row starts from a cleared record, so a field that the split leaves alone cannot show
    // the value of the row before.
    clearStaged(m);
    SplitNewsAddress(m.rec, ReceiverSide, c.kind, c.text, s);
    EXPECT_EQ(text(m.rec.R_CISADRESS), c.address);
    EXPECT_EQ(text(m.rec.R_NAME), c.name);
  }
}

TEST(SplitNewsAddress, MailSenderWithoutIdTakesTheLastWord) {
  FakeServices s("", "VirtualAccess");
  StagedMessage m;
  clearStaged(m);
  // With neither an id nor a mail address to find, the last word is taken as the address and loses
  // its prefix up to the colon. The ">" left at the end of the name is removed.
  SplitNewsAddress(m.rec, SenderSide, NewsMail, "Jo Smith> MCI:12345", s);
  EXPECT_EQ(text(m.rec.S_CISADRESS), "12345");
  EXPECT_EQ(text(m.rec.S_NAME), "Jo Smith");
  EXPECT_EQ(+m.rec.MAILTYPE, MailReceived);
  // The order matters: the sender was split first and marked the record as received mail. The
  // receiver is therefore the mailbox itself, and Bob from the text is not stored.
  SplitNewsAddress(m.rec, ReceiverSide, NewsMail, "Bob bob@x.invalid", s);
  EXPECT_EQ(text(m.rec.R_CISADRESS), "me@home.example");
  EXPECT_EQ(text(m.rec.R_NAME), "My Mailbox");
}

// The last word wins, blanks around it are ignored, and an id longer than 60 characters is cut to
// 60.
TEST(NewsArticle, LastReference) {
  EXPECT_EQ(lastReference(" <a@b> <c@d> "), "<c@d>");
  EXPECT_EQ(lastReference(std::string(70, 'x')), std::string(60, 'x'));
  EXPECT_EQ(lastReference(""), "");
}

}  // namespace
}  // namespace vm::test
