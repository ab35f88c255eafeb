// The news file reader over the real Netscape News article and over built
// Outlook Express News index files and article files: what it stages, what
// it skips, how many articles a step takes, and that every prefix of a
// file ends cleanly.
#include "lib/readers/news_file_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_services.h"
#include "platform/core/clock.h"
#include "reader_run.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

// The fake with the run's newsgroup choice (the learned newsgroup).
class NewsServices : public FakeServices {
 public:
  explicit NewsServices(std::string bytes, std::string type = "Netscape News")
      : FakeServices(std::move(bytes), std::move(type)) {
    // News is wanted and mail is not, so articles pass unless a test changes these switches.
    ctx.ImpNewsWanted = 1;
    ctx.ImpMailWanted = 0;
  }
  // The run's rule in short: a single name is learned when none is; of a
  // list, the learned name when the list holds it, else the first entry.
  std::string SelectRecipient(const std::string& list) override {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string n; std::getline(in, n, ',');) names.push_back(n);
    // An empty list gives no names at all and takes this branch too, so front() below is never
    // called on an empty vector. Only a single name is learned; a list never changes what was
    // learned before.
    if (names.size() <= 1) {
      if (ctx.ImpLearnedGroup.empty()) ctx.ImpLearnedGroup = list;
      return list;
    }
    for (const auto& n : names)
      if (n == ctx.ImpLearnedGroup) return n;
    return names.front();
  }
};

struct NewsRead {
  std::vector<StagedMessage> staged;
  std::vector<std::size_t> stagedAfterStep;  // staged so far, after each step
  int skipped = 0;
  int steps = 0;
};

// Opens a news reader on the source and steps it as the run does, with a
// bound on the steps so that a reader that never ends fails the test.
NewsRead readNews(NewsServices& s, int32_t budget = 10, uint32_t firstNumber = 1000) {
  NewsRead r;
  // The counter is set before open, so the first number drawn is exactly firstNumber and the tests
  // can name the numbers they expect.
  s.counter = firstNumber;
  NewsFileReader reader;
  // The bound grows with the file: one step for each byte, plus ten so that an empty or tiny file
  // still has room to end.
  const int limit = static_cast<int>(s.size) + 10;
  if (reader.open(s.source(), s) == StepResult::More) {
    while (r.steps < limit) {
      ++r.steps;
      StepResult res = reader.step(budget);
      // The count is noted before the result is looked at, so the last step has its entry too.
      r.stagedAfterStep.push_back(s.staged.size());
      if (res != StepResult::More) break;
    }
    // The loop also stops when the bound is reached, so a count equal to the limit is reported as
    // a reader without end.
    EXPECT_LT(r.steps, limit) << "the reader did not end";
  }
  r.staged = s.staged;
  r.skipped = s.skipped;
  return r;
}

std::string readFixture(const std::string& name) { return readDataFile("readers/" + name); }

// An index record of an Outlook Express News file.
std::string indexRecord(const std::string& id, const std::string& subject,
                        const std::string& sender, const std::string& references,
                        const std::string& group) {
  // A record is the byte BC, 21 NULs and then five fields, each closed by a NUL: id, subject,
  // sender, references and the newsgroup. In the last one the group stands between the blank after
  // the server name and the colon before the number. The length is given because the fields are
  // found by their position.
  std::string r("\xBC", 1);
  r += std::string(21, '\0');
  r += id + '\0' + subject + '\0' + sender + '\0' + references + '\0';
  r += "srv " + group + ":17" + '\0';
  return r;
}

// An article without a Newsgroups: line, with "Lines: 2" and a line more
// than it announces.
std::string indexedArticle(const std::string& from, const std::string& one,
                           const std::string& two) {
  // Subject, Message-ID and Newsgroups are missing on purpose: when a test finds them in the
  // staged record, they can only have come from the index record in front.
  return "From: " + from +
         "\r\nDate: Mon, 23 Jun 2008 19:58:07 +0400\r\nLines: 2\r\n"
         "Xref: srv comp.test:17\r\n\r\n" +
         one + "\r\n" + two + "\r\nnot announced by Lines\r\n";
}

// Two indexed articles, each more than 423 bytes before the end.
std::string outlookNewsFile() {
  // The 440 blanks keep even the second record far enough from the end. They also stand after the
  // announced lines, so the reader has to pass over them to find the next record.
  std::string padding(440, ' ');
  return indexRecord("<a1@x.invalid>", "Index subject", "Ann <ann@x.invalid>", "", "comp.test") +
         indexedArticle("Ann <ann@x.invalid>", "line one", "line two") + padding + "\r\n" +
         indexRecord("<a2@x.invalid>", "Re: Index subject", "Bob <bob@x.invalid>",
                     "<a0@x.invalid> <a1@x.invalid>", "comp.test") +
         indexedArticle("Bob <bob@x.invalid>", "reply one", "reply two") + padding + "\r\n";
}

std::string article(const std::string& group, const std::string& id, const std::string& body,
                    const std::string& extra = "") {
  // The extra text goes in between two header lines, so it must consist of whole header lines,
  // each with its line end. The body is appended as given, which lets a test leave the last line
  // without one.
  return "From: Ann <ann@x.invalid>\r\nNewsgroups: " + group + "\r\nSubject: S " + id +
         "\r\nMessage-ID: <" + id + "@x.invalid>\r\n" + extra +
         "Date: Mon, 23 Jun 2008 19:58:07 +0400\r\n\r\n" + body;
}

// ---- the real article ------------------------------------------------------

TEST(NewsFileReader, RealArticleAsNetscapeNews) {
  // Both fixtures must give the same record and text: whichever line end the file uses, the staged
  // text has CR LF.
  for (const char* name : {"news-post1-crlf", "news-post1-lf"}) {
    SCOPED_TRACE(name);
    NewsServices s(readFixture(name));
    NewsRead r = readNews(s, 10, 4000);
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(r.skipped, 0);
    const StagedMessage& m = r.staged[0];
    EXPECT_EQ(text(m.rec.FOR_DESCRIPTION), "test.filter");
    EXPECT_EQ(text(m.rec.SEC_DESCRIPTION), "test.filter");
    // A newsgroup has no sections of its own, so the article goes into section 1, which bears the
    // name of the group.
    EXPECT_EQ(+m.rec.SECTIONNUMBER, 1);
    EXPECT_EQ(+m.rec.MSGNUMBER, 4000u);
    EXPECT_EQ(+m.rec.REFNUMBER, 0u);
    ASSERT_EQ(s.tempIds.size(), 1u);
    EXPECT_EQ(s.tempIds[0], std::make_pair(std::string("<1@regular.invalid>"), 4000u));
    EXPECT_EQ(text(m.rec.HEADING), "First post!");
    EXPECT_EQ(text(m.rec.S_NAME), "Normal Person");
    EXPECT_EQ(text(m.rec.S_CISADRESS), "fake@acme.invalid");
    EXPECT_EQ(text(m.rec.R_NAME), "All");
    EXPECT_EQ(text(m.rec.R_CISADRESS), "");
    EXPECT_EQ(+m.rec.DATE, dayNumber(2008, 6, 23));
    EXPECT_EQ(+m.rec.TIME, clockValue(19, 58, 7));
    EXPECT_EQ(m.text, "This is the first body post.\r\n");
    EXPECT_EQ(m.text.find("Path:"), std::string::npos);
    EXPECT_EQ(s.targets, std::vector<std::string>{"test.filter"});
    // The group was the only name in its line, so it is learned for later cross-posts.
    EXPECT_EQ(s.ctx.ImpLearnedGroup, "test.filter");
  }
}

// ---- index files -------------------------------------------------------------

TEST(NewsFileReader, IndexRecordsFileArticlesUnderTheirNewsgroup) {
  for (const char* type : {"Outlook Express News", "IE News"}) {
    SCOPED_TRACE(type);
    NewsServices s(outlookNewsFile(), type);
    NewsRead r = readNews(s, 10, 100);
    ASSERT_EQ(r.staged.size(), 2u);
    EXPECT_EQ(r.skipped, 0);
    const StagedMessage& a = r.staged[0];
    EXPECT_EQ(text(a.rec.FOR_DESCRIPTION), "comp.test");
    EXPECT_EQ(text(a.rec.SEC_DESCRIPTION), "comp.test");
    EXPECT_EQ(text(a.rec.HEADING), "Index subject");
    EXPECT_EQ(text(a.rec.S_CISADRESS), "ann@x.invalid");
    EXPECT_EQ(text(a.rec.S_NAME), "Ann");
    EXPECT_EQ(text(a.rec.R_NAME), "All");
    EXPECT_EQ(+a.rec.MSGNUMBER, 100u);
    // Lines: 2 ends the text here; the third line of the article is passed over.
    EXPECT_EQ(a.text, "line one\r\nline two\r\n");
    const StagedMessage& b = r.staged[1];
    EXPECT_EQ(text(b.rec.HEADING), "Index subject");
    EXPECT_EQ(+b.rec.MSGNUMBER, 101u);
    // The second article draws 101 for itself and 102 for the last of its two references. That
    // reference is the first article, already known as 100, so its id gets a second row and not
    // its old number.
    EXPECT_EQ(+b.rec.REFNUMBER, 102u);
    EXPECT_EQ(text(b.rec.R_NAME), "Unknown");
    EXPECT_EQ(b.text, "reply one\r\nreply two\r\n");
    std::vector<std::pair<std::string, uint32_t>> ids = {
        {"<a1@x.invalid>", 100}, {"<a2@x.invalid>", 101}, {"<a1@x.invalid>", 102}};
    EXPECT_EQ(s.tempIds, ids);
  }
}

// The seed file of the fuzz target holds the same bytes.
TEST(NewsFileReader, TheIndexFixtureFileIsTheBuiltFile) {
  // If the builder above is changed, the fixture file has to be written anew, or the two drift
  // apart.
  EXPECT_EQ(readFixture("news-oe-index"), outlookNewsFile());
}

// The text may begin with any header line straight after the record.
TEST(NewsFileReader, TheArticleTextMayStartRightAfterTheRecord) {
  std::string rec =
      indexRecord("<r@x.invalid>", "Index subject", "Ann <a@x.invalid>", "", "comp.r");
  // The first line has a continuation line that starts with a tab, and neither is a field the
  // record needs. Newsgroup and heading therefore come from the index record, although the text
  // has its own From line.
  NewsServices s(rec + "Received: by host\r\n\tfor someone\r\nFrom: b@x.invalid\r\n\r\nbody\r\n");
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.r");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "Index subject");
  EXPECT_EQ(r.staged[0].text, "body\r\n");
}

TEST(NewsFileReader, AnIndexFieldWithoutEndStaysBlank) {
  // The subject runs on past 400 bytes: it stays blank, and the reader
  // moves on 402 bytes to read the next field there.
  std::string rec("\xBC", 1);
  // The 402 bytes of subject are chosen so that the move ends exactly on "Ann". One byte more or
  // less would shift every field after it.
  rec += std::string(21, '\0') + "<x@y.invalid>" + '\0' + std::string(402, 's') + "Ann" + '\0' +
         "<p@y.invalid>" + '\0' + "srv comp.z:1" + '\0';
  NewsServices s(rec + "From: b@x.invalid\r\n\r\nbody\r\n");
  NewsRead r = readNews(s, 10, 1);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.z");
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "");
  // The article drew 1 and the reference 2, which shows that the fields after the overlong subject
  // were read from the right place.
  EXPECT_EQ(+r.staged[0].rec.REFNUMBER, 2u);
  EXPECT_EQ(r.staged[0].text, "body\r\n");
}

// ---- references, groups, kinds ------------------------------------------------

TEST(NewsFileReader, ReferencesAndInReplyToDrawNumbersWithTempIdRows) {
  // The folded References line gives only its last id, p3, which draws 51. In-Reply-To names the
  // same id and still draws 52, so the id has two rows and the later number becomes the reference.
  NewsServices s(article("comp.a", "r", "text\r\n",
                         "References: <p1@x.invalid> <p2@x.invalid>\r\n <p3@x.invalid>\r\n"
                         "In-Reply-To: <p3@x.invalid>\r\n"));
  NewsRead r = readNews(s, 10, 50);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(+r.staged[0].rec.MSGNUMBER, 50u);
  EXPECT_EQ(+r.staged[0].rec.REFNUMBER, 52u);
  EXPECT_EQ(text(r.staged[0].rec.R_NAME), "Unknown");
  std::vector<std::pair<std::string, uint32_t>> ids = {
      {"<r@x.invalid>", 50}, {"<p3@x.invalid>", 51}, {"<p3@x.invalid>", 52}};
  EXPECT_EQ(s.tempIds, ids);
}

TEST(NewsFileReader, CrossPostsGoToTheLearnedNewsgroup) {
  NewsServices s(article("b", "1", "x\r\n", "Lines: 1\r\n") +
                 article("a,b,c", "2", "x\r\n", "Lines: 1\r\n") +
                 article("c,d", "3", "x\r\n", "Lines: 1\r\n"));
  // The old name must be cleared when the reader opens the file. If it stayed, the single "b"
  // would not be learned, and the list "a,b,c" would give "a" instead of "b".
  s.ctx.ImpLearnedGroup = "left over from the file before";
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 3u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "b");
  EXPECT_EQ(text(r.staged[1].rec.FOR_DESCRIPTION), "b");
  EXPECT_EQ(text(r.staged[2].rec.FOR_DESCRIPTION), "c");
}

// The HTML article has a Lines header, so the reader knows where it ends and still finds the plain
// article behind it.
TEST(NewsFileReader, HtmlArticlesAreSkippedAndCounted) {
  NewsServices s(article("comp.a", "1", "<p>x</p>\r\n", "Content-Type: text/html\r\nLines: 1\r\n") +
                 article("comp.a", "2", "plain\r\n", "Lines: 1\r\n"));
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.staged[0].text, "plain\r\n");
}

TEST(NewsFileReader, ArticlesAreSkippedWhenNotWantedOrTheTargetTakesNone) {
  std::string file = article("comp.a", "1", "x\r\n");
  NewsServices notWanted(file);
  notWanted.ctx.ImpNewsWanted = 0;
  EXPECT_EQ(readNews(notWanted).staged.size(), 0u);
  EXPECT_EQ(notWanted.skipped, 1);
  NewsServices closed(file);
  closed.takes = false;
  EXPECT_EQ(readNews(closed).staged.size(), 0u);
  EXPECT_EQ(closed.skipped, 1);
  NewsServices none(file);
  none.ctx.ImpFilter = 2;
  EXPECT_EQ(readNews(none).staged.size(), 0u);
  EXPECT_EQ(none.skipped, 1);
  // The target is asked for although the filter then refuses the article, so a name in this list
  // does not prove that anything was staged.
  EXPECT_EQ(none.targets, std::vector<std::string>{"comp.a"});
}

// ---- articles per step -----------------------------------------------------------

TEST(NewsFileReader, TheKthStepStagesAtMostKArticles) {
  std::string file;
  for (int i = 0; i < 8; ++i) file += article("comp.a", std::to_string(i), "x\r\n", "Lines: 1\r\n");
  NewsServices s(file);
  NewsRead r = readNews(s, 10);
  EXPECT_EQ(r.staged.size(), 8u);
  ASSERT_GE(r.stagedAfterStep.size(), 3u);
  // The steps grow by one article each: 1, then 2 more for 3, then 3 more for 6. The fourth has
  // only the last two of the eight left, so the budget of 10 plays no part.
  EXPECT_EQ(r.stagedAfterStep[0], 1u);
  EXPECT_EQ(r.stagedAfterStep[1], 3u);
  EXPECT_EQ(r.stagedAfterStep[2], 6u);

  // Here the budget takes over as the upper bound: the first step stages 1 and the later ones no
  // more than 2, which gives 5 after three steps.
  NewsServices t(file);
  NewsRead small = readNews(t, 2);
  EXPECT_EQ(small.stagedAfterStep[2], 5u);  // 1, 2, 2, ...
}

TEST(NewsFileReader, SkippedArticlesDoNotCountAgainstTheStep) {
  std::string file = article("comp.a", "h", "x\r\n", "Content-Type: text/html\r\nLines: 1\r\n") +
                     article("comp.a", "1", "x\r\n", "Lines: 1\r\n") +
                     article("comp.a", "2", "x\r\n", "Lines: 1\r\n");
  NewsServices s(file);
  NewsRead r = readNews(s, 10);
  // The HTML article comes first, yet the step goes on past it and still stages the one article it
  // is allowed.
  EXPECT_EQ(r.stagedAfterStep[0], 1u);
  EXPECT_EQ(r.skipped, 1);
}

// ---- where an article ends ------------------------------------------------------

TEST(NewsFileReader, LinesHeaderEndsTheArticleAndTheRestIsPassedOver) {
  // The body has five lines but announces three. The last two and the stray text hold no header
  // line, so they are passed over until the next article begins.
  NewsServices s(article("comp.a", "1", "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n", "Lines: 3\r\n") +
                 "stray text\r\n" + article("comp.a", "2", "next\r\n"));
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[0].text, "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(r.staged[1].text, "next\r\n");
}

TEST(NewsFileReader, ALineOfBlanksInTheHeaderDoesNotStartTheBody) {
  // The third line holds one blank and is therefore not empty. Were it taken as the end of the
  // header, Lines: 1 would be missed, and the article would run on and swallow the second one.
  NewsServices s(
      "Newsgroups: comp.a\r\nSubject: s\r\n \r\nMessage-ID: <1@x.invalid>\r\n"
      "Lines: 1\r\n\r\none\r\ntwo\r\n" +
      article("comp.a", "2", "next\r\n"));
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(r.staged[1].text, "next\r\n");
}

TEST(NewsFileReader, WithoutLinesTheArticleRunsToSixNulsOrTheEnd) {
  std::string two = article("comp.a", "1", "one\r\n") + article("comp.a", "2", "two\r\n");
  NewsServices s(two);
  NewsRead r = readNews(s);
  // Without a Lines header nothing marks the end of the first article, so the header of the second
  // one becomes part of its text and only one message is staged.
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_NE(r.staged[0].text.find("Message-ID: <2@x.invalid>"), std::string::npos);

  // Six NULs between the same two articles are enough to part them, and none of the NULs may show
  // up in the text.
  NewsServices n(article("comp.a", "1", "one\r\n") + std::string(6, '\0') +
                 article("comp.a", "2", "two\r\n"));
  NewsRead rn = readNews(n);
  ASSERT_EQ(rn.staged.size(), 2u);
  EXPECT_EQ(rn.staged[0].text, "one\r\n");
  EXPECT_EQ(rn.staged[1].text, "two\r\n");
}

TEST(NewsFileReader, AFirstLineWithoutColonIsNotCollected) {
  // The line after the index record has no ":": it is dropped and the
  // search goes on; the header line found next opens a new article.
  NewsServices s(indexRecord("<i@x.invalid>", "Index subject", "Ann <a@x.invalid>", "", "comp.i") +
                 "\r\nno colon here\r\nNewsgroups: comp.b\r\n\r\nbody\r\n");
  NewsRead r = readNews(s);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.b");
  // The index record is given up together with the dropped line. Its subject must not be carried
  // over to the article of comp.b, which has none.
  EXPECT_EQ(text(r.staged[0].rec.HEADING), "");
  EXPECT_EQ(r.staged[0].text, "body\r\n");
}

TEST(NewsFileReader, TheLastLineOfTheFileIsKeptWithoutLineEnd) {
  // In each case the last line lacks its line end in the file and gets one in the staged text. The
  // third case does the same with a bare LF inside the body.
  const std::pair<const char*, const char*> cases[] = {{"only line", "only line\r\n"},
                                                       {"first\r\nlast", "first\r\nlast\r\n"},
                                                       {"a\nb", "a\r\nb\r\n"}};
  for (const auto& [body, expected] : cases) {
    NewsServices s(article("comp.a", "1", body));
    NewsRead r = readNews(s);
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(r.staged[0].text, expected);
  }
}

// ---- mended faults -------------------------------------------------------------

TEST(NewsFileReader, ArticlesWithoutMessageIdGetNumbersOfTheirOwn) {
  std::string noId = "From: a@x.invalid\r\nNewsgroups: comp.a\r\nLines: 1\r\n\r\nx\r\n";
  NewsServices s(noId + noId);
  NewsRead r = readNews(s, 10, 70);
  ASSERT_EQ(r.staged.size(), 2u);
  EXPECT_EQ(+r.staged[0].rec.MSGNUMBER, 70u);
  EXPECT_EQ(+r.staged[1].rec.MSGNUMBER, 71u);
  EXPECT_TRUE(s.tempIds.empty());
}

TEST(NewsFileReader, ANewsgroupNameOfAnotherFormIsSkippedAndCounted) {
  // Text of another file where the newsgroup stands (seen in an Outlook
  // Express .dbx): never a database name.
  for (const char* group :
       {"class=viewStats>Pers\xC3\xB6nliche V", "a..b", ".a", "a.", "a b", "<p>", "a/b"}) {
    NewsServices s(article(group, "1", "x\r\n", "Lines: 1\r\n") +
                   article("comp.ok", "2", "y\r\n", "Lines: 1\r\n"));
    NewsRead r = readNews(s);
    // The good article behind the refused one must still arrive, so a bad name costs only its own
    // article.
    ASSERT_EQ(r.staged.size(), 1u) << group;
    EXPECT_EQ(r.skipped, 1) << group;
    EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.ok") << group;
    EXPECT_EQ(s.targets, (std::vector<std::string>{"comp.ok"})) << group;
  }
  // These names must keep passing: plus, minus, underscore, digits and bytes above 7F are allowed
  // within a part. The names above fail on an empty part between or beside the dots, a blank, an
  // angle bracket or a slash.
  for (const char* group :
       {"comp.lang.c++", "de.alt.test_1", "alt.a-b", "fr.comp.\xC3\xA9t\xC3\xA9"}) {
    NewsServices s(article(group, "1", "x\r\n"));
    NewsRead r = readNews(s);
    ASSERT_EQ(r.staged.size(), 1u) << group;
    EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), group);
  }
}

TEST(NewsFileReader, AnArticleWithoutNewsgroupGoesToTheForumTargetOrIsSkipped) {
  std::string noGroup = "From: a@x.invalid\r\nMessage-ID: <n@x.invalid>\r\n\r\nx\r\n";
  NewsServices withTarget(noGroup);
  // Kind 1 is a forum target, the only kind that takes an article without a newsgroup, and the
  // article is then filed under the chosen name.
  withTarget.ctx.ImpTargetKind = 1;
  withTarget.ctx.ImpTargetName = "Chosen Forum";
  NewsRead r = readNews(withTarget);
  ASSERT_EQ(r.staged.size(), 1u);
  EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "Chosen Forum");
  EXPECT_EQ(withTarget.targets, std::vector<std::string>{"Chosen Forum"});

  // Neither no target at all (0) nor a mailbox (2) can take such an article. It is skipped before
  // any target is asked for, even though the mailbox has a name.
  for (uint8_t kind : {0, 2}) {
    NewsServices without(noGroup);
    without.ctx.ImpTargetKind = kind;
    without.ctx.ImpTargetName = kind == 2 ? "My Mailbox" : "";
    NewsRead n = readNews(without);
    EXPECT_EQ(n.staged.size(), 0u);
    EXPECT_EQ(n.skipped, 1);
    EXPECT_TRUE(without.targets.empty());
  }
}

TEST(NewsFileReader, AnArticleWithoutBodyIsStagedWithEmptyText) {
  // The three files end after the header, after the blank line, and in the middle of the last
  // header line. Even an unfinished header line counts, so each gives one article with its
  // newsgroup.
  for (std::string file : {std::string("Newsgroups: comp.a\r\nMessage-ID: <e@x.invalid>\r\n"),
                           std::string("Newsgroups: comp.a\r\nMessage-ID: <e@x.invalid>\r\n\r\n"),
                           std::string("Newsgroups: comp.a\r\nMessage-ID: <e@x.invalid>")}) {
    NewsServices s(file);
    NewsRead r = readNews(s);
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(r.staged[0].text, "");
    EXPECT_EQ(text(r.staged[0].rec.FOR_DESCRIPTION), "comp.a");
  }
}

// Every prefix of every fixture: the reader ends, stages no more than the
// whole file holds, never a blank newsgroup, and only numbered articles.
TEST(NewsFileReader, EveryPrefixOfAFixtureEndsCleanly) {
  // The last entry joins several cases in one file: references, an end by line count, six NULs, a
  // cross-post and a body without a line end.
  const std::string fixtures[] = {
      readFixture("news-post1-crlf"), readFixture("news-post1-lf"), outlookNewsFile(),
      article("comp.a", "1", "one\r\ntwo\r\n", "Lines: 2\r\nReferences: <a@b> <c@d>\r\n") +
          std::string(6, '\0') + article("x,y", "2", "z")};
  for (const std::string& whole : fixtures) {
    NewsServices all(whole);
    // The count of the whole file is taken with the same type and budget as the prefixes, so the
    // two can be compared.
    const std::size_t most = readNews(all).staged.size();
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      NewsServices s(whole.substr(0, n));
      NewsRead r = readNews(s);
      ASSERT_LE(r.staged.size(), most) << n;
      for (const auto& m : r.staged) {
        ASSERT_FALSE(fieldBlank(m.rec.FOR_DESCRIPTION)) << n;
        // A cut can remove the Message-ID line, so this also holds the rule that an article
        // without one gets a number before it is staged.
        ASSERT_NE(+m.rec.MSGNUMBER, 0u) << n;
      }
    }
  }
}

// A news reader and a second one over another file, stepped in turns, stage
// what each stages alone.
TEST(NewsFileReader, TwoReadersSteppedInTurnsShareNothing) {
  std::string fa = outlookNewsFile(), fb = readFixture("news-post1-crlf");
  NewsServices aloneA(fa, "Outlook Express News"), aloneB(fb);
  // Each file is first read on its own; these results are the measure for the interleaved run.
  auto ra = readNews(aloneA), rb = readNews(aloneB);
  NewsServices a(fa, "Outlook Express News"), b(fb);
  // This is the number readNews starts from by default, so both runs draw alike.
  a.counter = b.counter = 1000;
  NewsFileReader x, y;
  ASSERT_EQ(x.open(a.source(), a), StepResult::More);
  ASSERT_EQ(y.open(b.source(), b), StepResult::More);
  bool moreA = true, moreB = true;
  // The turns go on until both readers have ended, and a reader that has ended is not stepped
  // again. The bound of 100 keeps the test finite if one never does.
  for (int i = 0; i < 100 && (moreA || moreB); ++i) {
    if (moreA) moreA = x.step(1) == StepResult::More;
    if (moreB) moreB = y.step(1) == StepResult::More;
  }
  // Equal sizes are asserted first because the loop below uses one index for both lists. The runs
  // also differ in budget, 1 here and 10 alone, so the texts must not depend on how the work is
  // cut into steps.
  ASSERT_EQ(a.staged.size(), ra.staged.size());
  ASSERT_EQ(b.staged.size(), rb.staged.size());
  for (std::size_t i = 0; i < a.staged.size(); ++i) EXPECT_EQ(a.staged[i].text, ra.staged[i].text);
  EXPECT_EQ(b.staged[0].text, rb.staged[0].text);
  EXPECT_EQ(text(b.staged[0].rec.FOR_DESCRIPTION), "test.filter");
}

}  // namespace
}  // namespace vm::test
