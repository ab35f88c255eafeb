// The professional search dialog driven as a user would: the word finder
// opens at once, its words land in the found list, the buttons build the
// term lists and Get Msgs hands the hits back to the caller.
#include "lib/wordindex/ui/search_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/wordindex/ui/search_lists.h"
#include "lib/wordindex/ui/word_finder_dialog.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"

namespace vm::test {
namespace {

using Dialog = ui::ProfessionalSearchDialog;
using Finder = ui::WordFinderDialog;

// Fixture with a small forum that is already fully indexed, so the finder has words to offer. Each
// test first writes a script of steps for the finder and the dialog, then calls searchInWindow,
// which returns when the dialog has closed, and finally checks the queues handed back.
class SearchDialog : public WordIndexUi {
 public:
  void SetUp() override {
    WordIndexUi::SetUp();
    addSmallForum();
    ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  }

  // A finder step: types the text and presses OK.
  static std::function<void(Finder&)> type(const std::string& text) {
    // The text is captured by copy, because the step runs later, when the caller's temporary
    // string no longer exists.
    return [text](Finder& f) {
      f.entry()->setText(QString::fromStdString(text));
      f.pressOk();
    };
  }
};

TEST_F(SearchDialog, FoundWordsJoinTheAndListAndGetMsgsReturnsTheHits) {
  QStringList shown;
  UiScript script;
  // The steps follow the order in which the windows appear: the finder's OK fills the found list,
  // and only then does the dialog step read it.
  script.when<Finder>(type("alp")).when<Dialog>([&](Dialog& d) {
    shown = ui::shownWords(d.foundList());
    d.foundList()->topLevelItem(0)->setSelected(true);  // ALPHA
    d.addToAnd();
    d.getMsgs();
  });
  searchInWindow();
  EXPECT_EQ(shown, (QStringList{"ALPHA", "ALPS"}));
  EXPECT_EQ(resultIds(), (std::set<uint32_t>{1, 2}));
  EXPECT_EQ(words, SearchWordQueue{"ALPHA"});
  EXPECT_EQ(GlobalResponse, 1);
  ASSERT_EQ(andQ.size(), 1u);
  EXPECT_EQ(andQ[0].word, "ALPHA");
  EXPECT_TRUE(orQ.empty());
}

TEST_F(SearchDialog, OrListWithANotEntryFromTheNotButton) {
  UiScript script;
  script.when<Finder>(type("beta omega")).when<Dialog>([](Dialog& d) {
    d.selectAll();
    d.addToOr();
    // toggleNot needs both a chosen list and a marked entry in it; making OMEGA current chooses
    // the Or list, and the next line marks the entry.
    d.orList()->setCurrentItem(d.orList()->topLevelItem(1));  // OMEGA, the list is chosen
    d.orList()->topLevelItem(1)->setSelected(true);
    d.toggleNot();
    d.getMsgs();
  });
  // The answer is queued beforehand, since the box comes up while searchInWindow is still running.
  dir.boxes().answers = {BtnOk};  // "Too Many Matches": scan the texts
  searchInWindow();
  ASSERT_EQ(orQ.size(), 2u);
  EXPECT_EQ(orQ[1].notMarker, "NOT");
  EXPECT_TRUE(dir.boxes().sawText("has too many matches"));
  // Messages with BETA, or without OMEGA.
  EXPECT_EQ(resultIds(), (std::set<uint32_t>{1, 2, 3, 4}));
}

TEST_F(SearchDialog, DroppedFoundWordsJoinTheListAndStayMarked) {
  QStringList orShown;
  bool stillMarked = false;
  UiScript script;
  script.when<Finder>(type("al")).when<Dialog>([&](Dialog& d) {
    d.foundList()->topLevelItem(1)->setSelected(true);  // ALPS
    d.dropFoundOn(ProfessionalSearch::List::Or);
    orShown = ui::shownWords(d.orList());
    // Dropping copies the word into the Or list and leaves the found list as it was, so the same
    // word could be dropped on another list too.
    stillMarked = d.foundList()->topLevelItem(1)->isSelected();
    d.getMsgs();
  });
  searchInWindow();
  EXPECT_EQ(orShown, QStringList{"ALPS"});
  EXPECT_TRUE(stillMarked);
  EXPECT_EQ(resultIds(), (std::set<uint32_t>{3}));
}

TEST_F(SearchDialog, ALetterJumpsToTheNextWordWithIt) {
  std::vector<QString> current;
  // Starts as And, so the None expected at the end can only have come from the script's step.
  auto chosenAfterJump = ProfessionalSearch::List::And;
  UiScript script;
  script.when<Finder>(type("a")).when<Dialog>([&](Dialog& d) {
    QTreeWidget* list = d.foundList();  // ALPHA, ALPS
    // Two words begin with the letter, so three jumps go to ALPHA, then ALPS, then round to ALPHA
    // again. Each jump must leave just one word marked.
    for (int i = 0; i < 3; ++i) {
      list->keyboardSearch(QStringLiteral("a"));
      current.push_back(list->currentItem()->text(1));
      EXPECT_EQ(list->selectedItems().size(), 1);
    }
    d.chooseList(ProfessionalSearch::List::And);
    // Jumping by letter inside the And list also takes away its state as the chosen list, although
    // it was chosen one line earlier.
    d.andList()->keyboardSearch(QStringLiteral("a"));
    chosenAfterJump = d.chosenList();
    d.reject();
  });
  andQ = {{"", "ALPHA", 2, 1, 0}};
  searchInWindow();
  EXPECT_EQ(chosenAfterJump, ProfessionalSearch::List::None);
  EXPECT_EQ(current, (std::vector<QString>{"ALPHA", "ALPS", "ALPHA"}));
}

// All the outputs are filled before the search, so finding them empty, and Invalid turned from 0
// to 1, shows that Cancel cleared them. GlobalResponse tells the caller the difference: 2 here, 1
// after Get Msgs.
TEST_F(SearchDialog, CancelHandsBackNothing) {
  andQ = {{"", "ALPHA", 2, 1, 0}};
  results = {{7, ' '}};
  words = {"ALPHA"};
  searchState.Invalid = 0;
  UiScript script;
  script.when<Finder>([](Finder& f) { f.reject(); }).when<Dialog>([](Dialog& d) {
    EXPECT_EQ(ui::shownWords(d.andList()), QStringList{"ALPHA"});
    // The button is on because the And list came in with a term, even though the finder was
    // cancelled.
    EXPECT_TRUE(d.getMsgsButton()->isEnabled());
    d.reject();
  });
  searchInWindow();
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(words.empty());
  EXPECT_TRUE(andQ.empty());
  EXPECT_TRUE(orQ.empty());
  EXPECT_EQ(searchState.Invalid, 1);
  EXPECT_EQ(GlobalResponse, 2);
}

// Both words exist in the index, but no message holds the two together, so the And search comes
// out empty.
TEST_F(SearchDialog, NoMatchesIsSaidInABox) {
  UiScript script;
  script.when<Finder>(type("alpha omega")).when<Dialog>([](Dialog& d) {
    d.selectAll();
    d.addToAnd();
    d.getMsgs();
  });
  searchInWindow();
  EXPECT_TRUE(results.empty());
  ASSERT_FALSE(dir.boxes().shown.empty());
  EXPECT_EQ(dir.boxes().shown.back().title, "No Matches");
  EXPECT_EQ(dir.boxes().shown.back().text, "No Messages Match your Search Criteria. Sorry!");
}

// Warnings of the buttons: (action, title, text).
struct ButtonWarning {
  const char* name;
  std::function<void(Dialog&)> act;
  const char* title;
  const char* text;
};

TEST_F(SearchDialog, ButtonsWithNothingToWorkOnWarn) {
  const ButtonWarning cases[] = {
      {"or without found words", [](Dialog& d) { d.addToOr(); }, "No Search Words",
       "Please use the Insert Button to Locate words of Interest!|Then Try Again."},
      {"delete without a chosen list", [](Dialog& d) { d.deleteTerms(); }, "Pick One First",
       "Please Pick an Entry in one of the Lists Above to Delete and Try Again."},
      {"not without a mark",
       [](Dialog& d) {
         // The list is chosen first and its mark then removed, so the warning is about the missing
         // mark and not about a missing list.
         d.chooseList(ProfessionalSearch::List::And);
         d.andList()->clearSelection();
         d.toggleNot();
       },
       "Nothing Selected",
       "Please Click on a Search Word in one of the Lists Above to NOT and Try Again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass begins afresh: old boxes would spoil the count of exactly one, Cancel in the
    // previous pass emptied the And list, and leftover found words would give the Or button
    // something to add.
    dir.boxes().clear();
    andQ = {{"", "ALPHA", 2, 1, 0}};
    found.clear();
    UiScript script;
    script.when<Finder>([](Finder& f) { f.reject(); }).when<Dialog>([&c](Dialog& d) {
      c.act(d);
      d.reject();
    });
    searchInWindow();
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].title, c.title);
    EXPECT_EQ(dir.boxes().shown[0].text, c.text);
  }
}

// Only the finder has a step, because a phrase search ends the dialog without any further button.
// The box is ticked before OK, so the two words are taken as a phrase, which only message 1
// contains.
TEST_F(SearchDialog, APhraseSearchClosesTheDialogWithItsHits) {
  UiScript script;
  script.when<Finder>([](Finder& f) {
    f.phraseBox()->setChecked(true);
    f.entry()->setText(QStringLiteral("alpha beta"));
    f.pressOk();
  });
  searchInWindow();
  EXPECT_EQ(GlobalResponse, 1);
  EXPECT_EQ(resultIds(), (std::set<uint32_t>{1}));
  EXPECT_EQ(searchState.PhraseFlag, 1);
  ASSERT_EQ(phrase.size(), 2u);
  EXPECT_EQ(phrase[0].word, "ALPHA");
  EXPECT_EQ(phrase[1].word, "BETA");
}

TEST_F(SearchDialog, KeepsItsPlaceInSlotTen) {
  UiScript script;
  script.when<Finder>([](Finder& f) { f.reject(); }).when<Dialog>([](Dialog& d) {
    d.move(40, 30);
    d.resize(700, 420);
    d.reject();
  });
  searchInWindow();
  WindowRect stored;
  ASSERT_TRUE(WindowPos2(3, 10, stored));
  // The first look only checks that a usable size was stored. The second opening then compares it
  // with a margin of 8 pixels, so a width from 692 to 708 and a height from 412 to 428 pass.
  EXPECT_GT(stored.width, 0);
  EXPECT_GT(stored.height, 0);

  QSize reopened;
  UiScript again;
  again.when<Finder>([](Finder& f) { f.reject(); }).when<Dialog>([&](Dialog& d) {
    reopened = d.size();
    d.reject();
  });
  searchInWindow();
  EXPECT_NEAR(reopened.width(), 700, 8);
  EXPECT_NEAR(reopened.height(), 420, 8);
}

TEST_F(SearchDialog, BlankSearchKeepsTheFinderOpen) {
  bool stillOpen = false;
  UiScript script;
  // Two finder steps in a row: the empty text is refused with a box, and the second step can only
  // run if the finder is still there.
  script.when<Finder>(type(""))
      .when<Finder>([&](Finder& f) {
        stillOpen = true;
        f.reject();
      })
      .when<Dialog>([](Dialog& d) { d.reject(); });
  searchInWindow();
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(dir.boxes().sawText("No searchwords!"));
}

}  // namespace
}  // namespace vm::test

namespace vm::test {
namespace {

// Separate from SearchDialog, whose SetUp would already have added and indexed the small forum;
// the counts below need exactly 1105 messages.
class SearchBlocks : public WordIndexUi {};

TEST_F(SearchBlocks, NextBlockGoesOnWithoutTheFinder) {
  // All 1105 messages match, so the first block brings 1000 and leaves 105 for the second.
  for (uint32_t n = 1; n <= 1105; ++n) addForumMessage(n, "", "common filler");
  ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  // Cancel at the question ends the first search after its block, with the rest still pending.
  dir.boxes().answers = {BtnCancel};  // "Search More?"
  UiScript script;
  script
      .when<Finder>([](Finder& f) {
        f.entry()->setText(QStringLiteral("common"));
        f.pressOk();
      })
      .when<Dialog>([](Dialog& d) {
        d.selectAll();
        d.addToAnd();
        d.getMsgs();
      });
  searchInWindow();
  ASSERT_EQ(results.size(), 1000u);
  std::set<uint32_t> all = resultIds();

  bool nextEnabled = false;
  UiScript again;  // no finder: a block is pending
  again.when<Dialog>([&](Dialog& d) {
    // Read before the click, because the click starts the next block and ends the dialog.
    nextEnabled = d.nextBlockButton()->isEnabled();
    d.nextBlockButton()->click();
  });
  searchInWindow();
  EXPECT_TRUE(nextEnabled);
  EXPECT_EQ(results.size(), 105u);
  // insert reports false for an id that is already in the set, so a message returned in both
  // blocks is caught here; the final size of 1105 then shows that none was left out.
  for (uint32_t id : resultIds()) EXPECT_TRUE(all.insert(id).second) << id;
  EXPECT_EQ(all.size(), 1105u);
}

}  // namespace
}  // namespace vm::test
