// News article files through the import run with the standard readers: the
// real article as Netscape News, replies linked to parents imported before
// or after them, and re-imports that store nothing twice.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/clock.h"
#include "tests/import/import_fixture.h"
#include "tests/readers/reader_run.h"

namespace vm::test {
namespace {

class NewsRun : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    ImportRun.ImpTypeName = "Netscape News";
    ImportRun.ImpNewsWanted = 1;
    ImportRun.ImpMailWanted = 0;
  }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(sources / name, std::ios::binary) << bytes;
  }

  // The run over the named files of the source folder.
  int32_t importFiles(const std::string& list) {
    ImportRun.ImpPath = sources.string();
    ImportRun.ImpFileList = list;
    return runStandardImport();
  }

  // The stored header of an article by its Message-ID.
  static bool storedArticle(const std::string& messageId, MsgNmbrRecord& out) {
    auto& ids = MsgIdIndex();
    ids.clear();
    setField(ids.rec().IDSTRING, messageId);
    if (ids.get(MST::IDSTRINGKEY) != 0) return false;
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = ids.rec().MSGNUMBER;
    if (MsgNmbr().get(MSG::IdKey) != 0) return false;
    out = MsgNmbr().rec();
    return true;
  }

  static std::string articleText(uint32_t number) {
    MsgText().clear();
    MsgText().rec().MSGNUMBER = number;
    if (MsgText().get(TXT::IdKey) != 0) return "<none>";
    return MsgText().memo(TXT::MSGTEXT);
  }
};

std::string readerSample(const std::string& name) { return readDataFile("readers/" + name); }

std::string article(const std::string& id, const std::string& subject,
                    const std::string& references, const std::string& body) {
  std::string a =
      "From: Poster <poster@x.invalid>\r\nNewsgroups: comp.test\r\nSubject: " + subject +
      "\r\nMessage-ID: " + id + "\r\n";
  if (!references.empty()) a += "References: " + references + "\r\n";
  return a + "Date: Mon, 23 Jun 2008 19:58:07 +0400\r\nLines: 1\r\n\r\n" + body + "\r\n";
}

TEST_F(NewsRun, TheRealArticleOnceAndNotAgain) {
  for (const char* name : {"news-post1-crlf", "news-post1-lf"}) {
    write(std::string(name) + ".snm", readerSample(name));
  }
  EXPECT_EQ(importFiles("news-post1-crlf.snm"), 1);
  EXPECT_EQ(importFiles("news-post1-lf.snm;news-post1-crlf.snm"), 0);
  ForumsRecord db;
  ASSERT_TRUE(findDatabase("test.filter", db));
  EXPECT_EQ(db.TYPE, 3);
  EXPECT_EQ(db.MSGCOUNT, 1u);
  EXPECT_FALSE(findDatabase("", db));
  ASSERT_TRUE(findDatabase("test.filter", db));
  openDatabase(db.DIRNUMBER, {3, 4, 6, 25});
  EXPECT_EQ(MsgNmbr().records(), 1);
  MsgNmbrRecord m;
  ASSERT_TRUE(storedArticle("<1@regular.invalid>", m));
  EXPECT_EQ(m.DATE, dayNumber(2008, 6, 23));
  EXPECT_EQ(articleText(m.MSGNUMBER), "This is the first body post.\r\n");
  OP_CLOSE(CloseCounted, {3, 4, 6, 25});
}

TEST_F(NewsRun, RepliesLinkToTheirParentsWhicheverComesFirst) {
  // A reply before its parent in one file; a reply whose parent comes in a
  // later run; an answer to a parent stored already.
  write("one.snm", article("<reply@x.invalid>", "Re: Question", "<parent@x.invalid>", "reply") +
                       article("<parent@x.invalid>", "Question", "", "parent") +
                       article("<late-reply@x.invalid>", "Re: Later", "<late@x.invalid>", "wait"));
  write("two.snm", article("<late@x.invalid>", "Later", "", "late parent") +
                       article("<answer@x.invalid>", "Re: Question",
                               "<other@x.invalid> <parent@x.invalid>", "answer"));
  EXPECT_EQ(importFiles("one.snm"), 3);
  EXPECT_EQ(importFiles("two.snm"), 2);
  // Everything again: nothing is stored twice.
  EXPECT_EQ(importFiles("one.snm;two.snm"), 0);

  ForumsRecord db;
  ASSERT_TRUE(findDatabase("comp.test", db));
  EXPECT_EQ(db.MSGCOUNT, 5u);
  openDatabase(db.DIRNUMBER, {3, 4, 5, 6, 7, 25});
  EXPECT_EQ(MsgNmbr().records(), 5);
  MsgNmbrRecord reply, parent, late, lateReply, answer;
  ASSERT_TRUE(storedArticle("<reply@x.invalid>", reply));
  ASSERT_TRUE(storedArticle("<parent@x.invalid>", parent));
  ASSERT_TRUE(storedArticle("<late-reply@x.invalid>", lateReply));
  ASSERT_TRUE(storedArticle("<late@x.invalid>", late));
  ASSERT_TRUE(storedArticle("<answer@x.invalid>", answer));
  EXPECT_EQ(reply.REFNUMBER, parent.MSGNUMBER);
  EXPECT_EQ(lateReply.REFNUMBER, late.MSGNUMBER);
  EXPECT_EQ(answer.REFNUMBER, parent.MSGNUMBER);
  EXPECT_EQ(answer.THREADNUMBER, parent.THREADNUMBER);
  EXPECT_EQ(parent.REFNUMBER, 0u);
  EXPECT_EQ(articleText(parent.MSGNUMBER), "parent\r\n");
  EXPECT_EQ(articleText(late.MSGNUMBER), "late parent\r\n");
  OP_CLOSE(CloseCounted, {3, 4, 5, 6, 7, 25});
}

TEST_F(NewsRun, ArticlesWithoutMessageIdAreStoredOnceAndNotAgain) {
  // Real spools hold articles without a Message-ID line: two different
  // ones and one with an id, then the same file again and a copy of it.
  auto noId = [](const std::string& subject, const std::string& body) {
    return "From: Poster <poster@x.invalid>\r\nNewsgroups: comp.test\r\nSubject: " + subject +
           "\r\nDate: Mon, 23 Jun 2008 19:58:07 +0400\r\nLines: 1\r\n\r\n" + body + "\r\n";
  };
  const std::string file = noId("First", "one") + noId("Second", "two") +
                           article("<with-id@x.invalid>", "Third", "", "three");
  write("one.snm", file);
  write("copy.snm", file);
  EXPECT_EQ(importFiles("one.snm"), 3);
  EXPECT_EQ(importFiles("one.snm"), 0);
  EXPECT_EQ(importFiles("copy.snm;one.snm"), 0);
  // The same subject and sender with another text is another article.
  write("three.snm", noId("First", "one, edited"));
  EXPECT_EQ(importFiles("three.snm"), 1);

  ForumsRecord db;
  ASSERT_TRUE(findDatabase("comp.test", db));
  EXPECT_EQ(db.MSGCOUNT, 4u);
  openDatabase(db.DIRNUMBER, {3, 4, 6, 25});
  EXPECT_EQ(MsgNmbr().records(), 4);
  std::vector<std::string> texts;
  for (MsgNmbr().set(); MsgNmbr().next() == 0;)
    texts.push_back(articleText(MsgNmbr().rec().MSGNUMBER));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{"one\r\n", "one, edited\r\n", "three\r\n", "two\r\n"}));
  OP_CLOSE(CloseCounted, {3, 4, 6, 25});
}

TEST_F(NewsRun, CrossPostsAreFiledUnderTheGroupLearnedFromTheirFile) {
  auto posted = [](const std::string& id, const std::string& groups) {
    return "From: p@x.invalid\r\nNewsgroups: " + groups + "\r\nSubject: s\r\nMessage-ID: " + id +
           "\r\nLines: 1\r\n\r\nx\r\n";
  };
  // The first file teaches comp.b; the second starts afresh and files its
  // cross-post under its first group.
  write("one.snm", posted("<1@x.invalid>", "comp.b") + posted("<2@x.invalid>", "comp.a,comp.b"));
  write("two.snm", posted("<3@x.invalid>", "comp.a,comp.b") + posted("<4@x.invalid>", "comp.b"));
  EXPECT_EQ(importFiles("one.snm;two.snm"), 4);
  ForumsRecord a, b;
  ASSERT_TRUE(findDatabase("comp.a", a));
  ASSERT_TRUE(findDatabase("comp.b", b));
  EXPECT_EQ(a.MSGCOUNT, 1u);
  EXPECT_EQ(b.MSGCOUNT, 3u);
  openDatabase(a.DIRNUMBER, {3, 25});
  MsgNmbrRecord m;
  EXPECT_TRUE(storedArticle("<3@x.invalid>", m));
  OP_CLOSE(CloseCounted, {3, 25});
}

}  // namespace
}  // namespace vm::test
