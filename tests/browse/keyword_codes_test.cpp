// Key words and topics: the form's insert, change and delete, the blank
// text refused, the pick list's texts and rows, and the look-up that
// ignores case.
#include "lib/files/keyword_codes.h"

#include <gtest/gtest.h>

#include "lib/files/globals.h"
#include "platform/store/transaction.h"
#include "tests/browse/browse_fixture.h"

namespace vm {
namespace {

// The form and the look-up speak to their callers through globals, and these tests set and read
// them directly. Codes() holds the current entry, GlobalRequest says what the form is for (1
// insert, 2 change, 3 delete), and GlobalResponse tells the outcome, 1 for done and 2 for not
// done. Record and request must be set before an UpdateCodesForm is built. The pick list is
// replaced by a hook that records how it was called and then cancels or chooses, as the test
// wishes.
class CodesTest : public test::BrowseFixture {
 protected:
  void SetUp() override {
    BrowseFixture::SetUp();
    setCodesPicker(
        [this](uint32_t& id, uint8_t type, std::string& text, uint8_t insert, uint32_t& count) {
          picked.push_back({text, type, insert});
          // Returning 0 stands for a cancelled list and leaves id, text and count as they were.
          // With choose set, the three are filled with values no entry here has, so a test can
          // tell that the result came from the list.
          if (!choose) return uint8_t{0};
          id = 42;
          text = "chosen";
          count = 7;
          return uint8_t{1};
        });
    setCodesChangedNotifier([this] { ++changes; });
  }
  void TearDown() override {
    // Both hooks capture this fixture and are removed before it is destroyed.
    setCodesPicker({});
    setCodesChangedNotifier({});
    BrowseFixture::TearDown();
  }

  // Runs the form for an insert of the type and text; its outcome.
  UpdateCodesForm::Outcome insert(uint8_t type, const std::string& text, bool matchCase = false) {
    // Clearing first keeps fields of the entry read last from slipping into the new one. The type
    // goes in before the form is built, the text through the form as a user would enter it.
    Codes().clear();
    Codes().rec().TYPE = type;
    GlobalRequest = 1;
    UpdateCodesForm form;
    form.text = text;
    form.matchCase = matchCase;
    return form.accept();
  }
  // Reads the entry of the type and text; false when missing.
  bool find(uint8_t type, const std::string& text) {
    // A successful read leaves the entry as the current record in Codes(), and the change and
    // delete tests rely on that: the form works on the entry found here.
    Codes().clear();
    Codes().rec().TYPE = type;
    setField(Codes().rec().INDEX, text);
    return Codes().get(COD::ClassKey) == store::Ok;
  }

  struct Picked {
    std::string text;
    uint8_t type, insert;
  };
  std::vector<Picked> picked;
  bool choose = false;
  int changes = 0;
};

TEST_F(CodesTest, InsertFillsANewEntry) {
  EXPECT_EQ(insert(KeyWordCode, "Tech", true), UpdateCodesForm::Outcome::Completed);
  EXPECT_EQ(GlobalResponse, 1);
  // The form uses up the request and sets it back to 0, so every further form needs it set again.
  EXPECT_EQ(GlobalRequest, 0);
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(find(KeyWordCode, "Tech"));
  const auto& r = Codes().rec();
  EXPECT_GE(r.ID, 250000u);
  EXPECT_EQ(r.COUNT, 0u);
  EXPECT_EQ(r.DATE, 0);
  EXPECT_EQ(r.CHARCASE, 1);
  EXPECT_EQ(r.WORDONLY, 0);
  // The same text as a topic is another entry; a topic has no options.
  EXPECT_EQ(insert(TopicCode, "Tech", true), UpdateCodesForm::Outcome::Completed);
  ASSERT_TRUE(find(TopicCode, "Tech"));
  // The option was asked for with true but is dropped for a topic, whereas the key word above
  // stored 1.
  EXPECT_EQ(Codes().rec().CHARCASE, 0);
  // Twice as a key word: refused, the form stays open.
  EXPECT_EQ(insert(KeyWordCode, "Tech"), UpdateCodesForm::Outcome::StayOpen);
  EXPECT_EQ(GlobalResponse, 2);
  EXPECT_FALSE(dir.boxes().shown.empty());
}

TEST_F(CodesTest, BlankTextIsRefused) {
  for (const char* blank : {"", "    "}) {
    Codes().clear();
    Codes().rec().TYPE = KeyWordCode;
    // Set anew in each round, because a request does not last beyond its form.
    GlobalRequest = 1;
    {
      // The inner block ends the form's life before the response is read, so the value checked is
      // the one its caller would find.
      UpdateCodesForm form;
      form.text = blank;
      EXPECT_EQ(form.accept(), UpdateCodesForm::Outcome::StayOpen);
      EXPECT_TRUE(form.blankRefused());
    }
    EXPECT_EQ(GlobalResponse, 2);
  }
  // A refused text leaves no trace: no entry is stored and nobody is told of a change.
  EXPECT_EQ(CountCodes(KeyWordCode), 0u);
  EXPECT_EQ(changes, 0);
}

// Texts with quotes reach the records as they are.
TEST_F(CodesTest, QuotesInTextsAreJustText) {
  const std::string nasty = "O'Brien\"); DROP TABLE rec; --";
  EXPECT_EQ(insert(KeyWordCode, nasty), UpdateCodesForm::Outcome::Completed);
  EXPECT_TRUE(find(KeyWordCode, nasty));
  uint32_t id = 0, count = 0;
  std::string text = "o'brien";
  // The start of a text is enough and case is ignored, so "o'brien" finds the entry, quotes and
  // all. The text passed in is replaced by the stored spelling.
  EXPECT_EQ(Lkup1(id, 0, KeyWordCode, text, 0, count), 1);
  EXPECT_EQ(text, nasty);
}

TEST_F(CodesTest, FormTexts) {
  struct Case {
    int request;
    uint8_t type;
    const char *title, *tip, *group;
  } cases[] = {
      {1, KeyWordCode, " Add New Key Word", " Accept new Key Word", " Key Word "},
      {3, KeyWordCode, " Delete Key Word", " Confirm deletion of Key Word", " Key Word "},
      {1, TopicCode, " Add New Topic", " Accept new Topic", " Topic "},
      {2, TopicCode, " Update Topic", " Accept updated Topic", " Topic "},
      {3, TopicCode, " Delete Topic", " Confirm deletion of Topic", " Topic "},
  };
  // Each form is built afresh, since title, tip and group name come from the type and request in
  // force at that time. For a deletion the entry field is disabled, and the options appear only
  // for key words.
  for (const auto& c : cases) {
    Codes().clear();
    Codes().rec().TYPE = c.type;
    GlobalRequest = c.request;
    UpdateCodesForm form;
    EXPECT_EQ(form.title(), c.title);
    EXPECT_EQ(form.okTip(), c.tip);
    EXPECT_EQ(form.group(), c.group);
    EXPECT_EQ(form.entryEnabled(), c.request != 3);
    EXPECT_EQ(form.optionsShown(), c.type == KeyWordCode);
  }
}

TEST_F(CodesTest, ChangeChecksForOtherUsers) {
  ASSERT_EQ(insert(TopicCode, "Travel"), UpdateCodesForm::Outcome::Completed);
  ASSERT_TRUE(find(TopicCode, "Travel"));
  GlobalRequest = 2;
  {
    // The form closes with this block, so the changed entry is read back after the update is
    // complete.
    UpdateCodesForm form;
    form.text = "Journeys";
    EXPECT_EQ(form.accept(), UpdateCodesForm::Outcome::Completed);
  }
  EXPECT_TRUE(find(TopicCode, "Journeys"));
  // Another user changes the entry while the form is open.
  GlobalRequest = 2;
  UpdateCodesForm form;
  // Plays the second user. The entry is stored with another COUNT, then the buffer is put back to
  // what this user had read, so the store no longer matches what the form started from and accept
  // must refuse.
  CodesRecord asRead = Codes().rec();
  Codes().rec().COUNT = 5;
  ASSERT_EQ(Codes().put(), store::Ok);
  Codes().rec() = asRead;
  form.text = "Trips";
  EXPECT_EQ(form.accept(), UpdateCodesForm::Outcome::StayOpen);
  EXPECT_TRUE(dir.boxes().sawText("changed by another user"));
}

// Deleting a topic linked to 1000 messages removes every link of it in one
// transaction; links of other ids stay.
TEST_F(CodesTest, DeleteRemovesTheLinks) {
  ASSERT_EQ(insert(TopicCode, "Old"), UpdateCodesForm::Outcome::Completed);
  ASSERT_TRUE(find(TopicCode, "Old"));
  const uint32_t id = Codes().rec().ID;
  auto& s = SIndex();
  store::Transaction t;
  // The 1002 links are added in one transaction, so they are all there after the commit.
  ASSERT_EQ(t.begin({&s}), store::Ok);
  for (uint32_t n = 1; n <= 1000; ++n) {
    s.clear();
    s.rec().ID = id;
    s.rec().MSGNUMBER = n;
    ASSERT_EQ(s.add(), store::Ok);
  }
  // The ids directly below and above the deleted one catch a deletion that runs past either end of
  // its range. These two links are the 2 records left at the end.
  for (uint32_t other : {id - 1, id + 1}) {
    s.clear();
    s.rec().ID = other;
    s.rec().MSGNUMBER = 5;
    ASSERT_EQ(s.add(), store::Ok);
  }
  ASSERT_EQ(t.commit(), store::Ok);
  // The loops above worked on SIndex(); the topic is read again so that the form deletes this
  // entry.
  ASSERT_TRUE(find(TopicCode, "Old"));
  GlobalRequest = 3;
  {
    UpdateCodesForm form;
    EXPECT_EQ(form.accept(), UpdateCodesForm::Outcome::Completed);
  }
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_FALSE(find(TopicCode, "Old"));
  EXPECT_EQ(s.records(), 2);
}

TEST_F(CodesTest, PickListTextsAndRows) {
  ASSERT_EQ(insert(KeyWordCode, "beta", true), UpdateCodesForm::Outcome::Completed);
  ASSERT_EQ(insert(KeyWordCode, "Alpha"), UpdateCodesForm::Outcome::Completed);
  ASSERT_EQ(insert(TopicCode, "Gamma"), UpdateCodesForm::Outcome::Completed);
  // The count in the title is per type: two key words and one topic, though three entries are
  // stored.
  EXPECT_EQ(CodesPickTitle(KeyWordCode, CountCodes(KeyWordCode)), " Harbour Mail Key Words [2]");
  EXPECT_EQ(CodesPickTitle(TopicCode, CountCodes(TopicCode)), " Harbour Mail Topics [1]");
  std::vector<CodeRow> rows = CodeRows(KeyWordCode);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "Alpha");  // the key's order: capitals first
  EXPECT_EQ(rows[0].matchCase, "No");
  EXPECT_EQ(rows[1].matchCase, "Yes");
  EXPECT_EQ(CodesPickLayoutOf(KeyWordCode).positionSlot, 9);
  EXPECT_EQ(CodesPickLayoutOf(KeyWordCode).columns, 5);
  EXPECT_EQ(std::string(CodesPickLayoutOf(KeyWordCode).helpTopic), "Standard_Word_Indexing");
  EXPECT_EQ(CodesPickLayoutOf(TopicCode).columnSlot, 18);
  EXPECT_EQ(std::string(CodesPickLayoutOf(TopicCode).helpTopic), "Message_classification");
  EXPECT_EQ(std::string(CodesListFormat(TopicCode)),
            "62L(2)|M~Topic~C(0)@s40@45R(2)|M~Indexes~C(0)@N_6@");
  // Formats 2, 6 and 10 carry their own number into the picture, as 10 gives "@d10-"; format 4
  // gives "@D17" instead.
  for (auto [format, picture] : {std::pair{2, "@d2-"}, {6, "@d6-"}, {10, "@d10-"}, {4, "@D17"}}) {
    setDateFormat(format);
    EXPECT_EQ(CodesDatePicture(), picture);
  }
}

TEST_F(CodesTest, LookUpIgnoresCase) {
  ASSERT_EQ(insert(TopicCode, "Tech"), UpdateCodesForm::Outcome::Completed);
  ASSERT_EQ(insert(TopicCode, "technics"), UpdateCodesForm::Outcome::Completed);
  ASSERT_EQ(insert(TopicCode, "Travel"), UpdateCodesForm::Outcome::Completed);
  ASSERT_EQ(insert(KeyWordCode, "teacup"), UpdateCodesForm::Outcome::Completed);
  uint32_t id = 0, count = 0;
  // Ambiguous: the pick list opens with the first match filled in.
  std::string text = "tec";
  // "tec" fits both "Tech" and "technics", whatever their case. The list is cancelled here, as
  // choose is still false, so the result is 0.
  EXPECT_EQ(Lkup1(id, 0, TopicCode, text, 0, count), 0);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].text, "Tech");
  EXPECT_EQ(picked[0].type, TopicCode);
  // Unique: filled, no pick list.
  text = "TRA";
  // Only "Travel" begins this way, so the entry is taken without asking and its stored spelling
  // replaces what was typed.
  EXPECT_EQ(Lkup1(id, 0, TopicCode, text, 0, count), 1);
  EXPECT_EQ(text, "Travel");
  EXPECT_GE(id, 250000u);
  EXPECT_EQ(picked.size(), 1u);
  // Unique with force: the pick list opens on it, its choice is the result.
  choose = true;
  text = "tra";
  // The second argument is the insert flag handed on to the pick list; the fifth forces the list
  // to open even though "tra" has a single match.
  EXPECT_EQ(Lkup1(id, 1, TopicCode, text, 1, count), 1);
  EXPECT_EQ(picked.back().text, "Travel");
  EXPECT_EQ(picked.back().insert, 1);
  EXPECT_EQ(text, "chosen");
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(GlobalResponse, 1);
  // No match: the nearest entry before the text.
  choose = false;
  text = "Tz";
  // Nothing begins with "Tz". With case ignored the topics run Tech, technics, Travel, so the list
  // is offered "Travel", the last one before the text.
  EXPECT_EQ(Lkup1(id, 0, TopicCode, text, 0, count), 0);
  EXPECT_EQ(picked.back().text, "Travel");
  EXPECT_EQ(GlobalResponse, 2);
}

TEST_F(CodesTest, EmptyLookUp) {
  uint32_t id = 9, count = 3;
  std::string text = "  ";
  // Blank text without force counts as a valid answer: the result is 1, the list stays closed, and
  // id and count keep the values they came with.
  EXPECT_EQ(Lkup1(id, 0, TopicCode, text, 0, count), 1);
  EXPECT_EQ(id, 9u);
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(picked.empty());
  // With force the list opens even for blank text, and cancelling it turns the result into 0.
  EXPECT_EQ(Lkup1(id, 0, TopicCode, text, 1, count), 0);
  EXPECT_EQ(picked.size(), 1u);
}

}  // namespace
}  // namespace vm
