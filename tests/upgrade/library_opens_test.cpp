// The converted installation in the program's own file layer: its databases
// are listed, a mailbox browsed along its keys, and a mailbox indexed and
// searched. The utility itself never links the library; this test links
// both to check one against the other.
#include <algorithm>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/wordindex/index_run.h"
#include "lib/wordindex/professional_search.h"
#include "platform/core/text.h"
#include "tests/upgrade/upgrade_fixture.h"

namespace vm::upg::test {
namespace {

class LibraryOpens : public UpgradeTest {
 protected:
  // Converts a freshly made old installation in this process, then sets the library's globals by
  // hand to the result. A fatal assertion here ends SetUp early, and the test body is then not
  // run.
  void SetUp() override {
    UpgradeTest::SetUp();
    makeKind0(prog);
    Conversion c;
    ASSERT_TRUE(c.checkVersion());
    ASSERT_TRUE(c.runSteps()) << boxTexts();
    // The utility and the library each have a closeAllFiles of their own. The utility's files are
    // closed here, before the library opens the same ones.
    upg::closeAllFiles();
    // The program starts in the converted program directory.
    Mem.Net = prog.string();
    Mem.FileDir = prog.string();
    Mem.TempDir = (prog / "TEMP").string();
    MasIdxPath = prog.string();
  }
  void TearDown() override {
    vm::closeAllFiles();
    UpgradeTest::TearDown();
  }

  // Makes the row's database the current one for the library calls that follow. Files are closed
  // first, so that none stays open from the database used before.
  void useDatabase(const DatabaseRow& row) {
    vm::closeAllFiles();
    Mem.ForumNumber = row.id;
    Mem.Description = row.name;
    Mem.Dirnamn = row.directory;
    Mem.ForumType = row.type;
  }

  // An unknown name is recorded as a failure but does not stop the test: the caller goes on with
  // an empty row.
  DatabaseRow row(const std::vector<DatabaseRow>& rows, const std::string& name) {
    for (const DatabaseRow& r : rows)
      if (r.name == name) return r;
    ADD_FAILURE() << name;
    return {};
  }
};

TEST_F(LibraryOpens, DatabasesAreListedBrowsedAndSearched) {
  auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const DatabaseRow& r : rows) listed.emplace_back(r.name, r.directory);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"Anna Alpha", "F5"},
                                                                      {"Bert Beta", "F10"},
                                                                      {"Carl Gamma", "F11"},
                                                                      {"Cooking", "F7"},
                                                                      {"Hardware", "F3"},
                                                                      {"Software", "F9"}}));
  EXPECT_EQ(row(rows, "Bert Beta").messages, 2u);
  EXPECT_EQ(row(rows, "Bert Beta").type, 2);
  // The directories in use are F3, F5, F7, F9, F10 and F11. The answer is one past the highest, so
  // the gaps at 4, 6 and 8 are not filled.
  EXPECT_EQ(nextFreeDirNumber(), 12u);

  // Bert's mailbox along the date key, newest first, with its texts and persons.
  useDatabase(row(rows, "Bert Beta"));
  OP_CLOSE(OpenShared, {4, 5, 13});
  std::vector<uint32_t> order;
  // Setting the key without a value starts at its beginning; next() then answers nonzero after the
  // last record, which ends the loop.
  Mail().set(MAI::DateKey);
  while (Mail().next() == 0) order.push_back(+Mail().rec().MAILID);
  EXPECT_EQ(order, (std::vector<uint32_t>{5, 4}));
  MsgText().clear();
  MsgText().rec().MSGNUMBER = 4;
  ASSERT_EQ(MsgText().get(TXT::IdKey), 0);
  EXPECT_EQ(MsgText().memo(TXT::MSGTEXT), "Text of mail 4\r\n");
  Person().clear();
  Person().rec().PERSONID = 202;
  ASSERT_EQ(Person().get(PER::PersonKey), 0);
  EXPECT_EQ(clipped(fieldText(Person().rec().LASTNAME)), "Echo");
  EXPECT_EQ(+Person().rec().FROMCOUNT, 1u);
  OP_CLOSE(CloseCounted, {4, 5, 13});

  // Anna's mailbox indexed and searched: the header-free text is found.
  useDatabase(row(rows, "Anna Alpha"));
  uint32_t position = 0, count = 0;
  int32_t needs = 0;
  ASSERT_EQ(INDEXFILE1(1, 4, position, 0, 2, needs, count), 1);
  EXPECT_EQ(count, 3u);
  // Builds a search term from the word list's own record, since the term carries the word's count
  // and id beside its text. It needs the index made above, and it opens and closes the list
  // itself, so it can be called between searches.
  auto termOf = [](const std::string& word) {
    OP_CLOSE(OpenShared, {28});
    WordList().clear();
    setField(WordList().rec().THEWORD, word);
    EXPECT_EQ(WordList().get(WOR::by_theWord), 0) << word;
    SearchTerm t{"", word, WordList().rec().WORDCOUNT, WordList().rec().WORDID, 0};
    OP_CLOSE(CloseCounted, {28});
    return t;
  };
  // Runs one search for a single required word: the term goes into andQ, while orQ and the phrase
  // stay empty. All queues and the state are new on each call, so no hit is carried over from an
  // earlier word. The ids are sorted because the order of the hits is not what is tested.
  auto search = [&](const std::string& word) {
    SearchResultQueue results;
    SearchWordQueue words;
    SearchTermQueue orQ, andQ = {termOf(word)};
    PhraseWordQueue phrase;
    FoundWordQueue found;
    SearchState state;
    ProfessionalSearch::forgetHeader();
    ProfessionalSearch s(results, words, orQ, andQ, phrase, found, state);
    s.open();
    s.getMsgs();
    s.close();
    std::vector<uint32_t> ids;
    for (const auto& h : results) ids.push_back(h.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // The two words split Anna's three mails between them: mail 1 has only BODY, while mails 2 and 3
  // read "Text of mail 2" and "Text of mail 3". The latter are found as MAIL, so the case of the
  // text does not matter.
  EXPECT_EQ(search("BODY"), (std::vector<uint32_t>{1}));
  EXPECT_EQ(search("MAIL"), (std::vector<uint32_t>{2, 3}));
  OP_CLOSE(OpenShared, {28});
  WordList().clear();
  setField(WordList().rec().THEWORD, "FROM");  // the removed header is not indexed
  // Nonzero means that the exact key was not found, the opposite of the lookup in termOf.
  EXPECT_NE(WordList().get(WOR::by_theWord), 0);
  OP_CLOSE(CloseCounted, {28});
}

}  // namespace
}  // namespace vm::upg::test
