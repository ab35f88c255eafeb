// The word finder's window: the words each match mode finds, shown in the
// professional search's found list, and the rules between its options.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "lib/wordindex/ui/search_dialog.h"
#include "lib/wordindex/ui/search_lists.h"
#include "lib/wordindex/ui/word_finder_dialog.h"
#include "tests/gui_wordindex/wordindex_ui_fixture.h"

namespace vm::test {
namespace {

using Dialog = ui::ProfessionalSearchDialog;
using Finder = ui::WordFinderDialog;

// One way of finding words: what is typed, which boxes change, what shows.
struct ModeCase {
  const char* name;
  const char* typed;
  std::function<void(Finder&)> options;
  QStringList shown;
};

class WordFinderWindow : public WordIndexUi {};

TEST_F(WordFinderWindow, EachModeShowsItsWords) {
  addSmallForum();
  ASSERT_EQ(indexInWindow(IndexRun::Full), 1);
  const ModeCase cases[] = {
      {"starts with", "al", [](Finder&) {}, {"ALPHA", "ALPS"}},
      {"contains", "eta", [](Finder& f) { f.startsWithBox()->setChecked(false); }, {"BETA"}},
      {"whole word", "alp", [](Finder& f) { f.wholeWordBox()->setChecked(true); }, {}},
      {"soundex", "alfa", [](Finder& f) { f.soundexBox()->setChecked(true); }, {"ALPHA", "ALPS"}},
      {"approximate",
       "gama",
       [](Finder& f) {
         // Cleared before approximate is checked, because checking that box disables this one.
         f.startsWithBox()->setChecked(false);
         f.approximateBox()->setChecked(true);
       },
       {"GAMMA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture hands this same queue to each search, so the words of the previous case are
    // dropped first.
    found.clear();
    QStringList shown;
    // Declared inside the loop so that its destructor checks, case by case, that both steps ran.
    // It comes after the list its second step fills, and so is destroyed before it.
    UiScript script;
    script
        .when<Finder>([&c](Finder& f) {
          c.options(f);
          f.entry()->setText(QString::fromLatin1(c.typed));
          f.pressOk();
        })
        .when<Dialog>([&](Dialog& d) {
          // Read while the dialog is still open; rejecting it is what lets the blocked search call
          // return.
          shown = ui::shownWords(d.foundList());
          d.reject();
        });
    // Blocks in the modal windows; the script's timer fires in their event loops and works through
    // the two steps.
    searchInWindow();
    EXPECT_EQ(shown, c.shown);
  }
}

// The option boxes as the rules leave them.
struct OptionState {
  bool startsEnabled, wholeEnabled, approxEnabled, degreeVisible;
};

OptionState stateOf(const Finder& f) {
  // The degree box is asked for isHidden, not isVisible: the finder is never shown in these tests,
  // and a child of an unshown window always reports itself as not visible.
  return {f.startsWithBox()->isEnabled(), f.wholeWordBox()->isEnabled(),
          f.approximateBox()->isEnabled(), !f.degreeBox()->isHidden()};
}

TEST_F(WordFinderWindow, OptionsFollowEachOther) {
  SearchState none;
  Finder f(none, false, [](const FinderOptions&, bool) { return true; });
  EXPECT_TRUE(f.startsWithBox()->isChecked());
  EXPECT_FALSE(f.memosBox()->isEnabled());
  EXPECT_TRUE(f.nextButton()->isHidden());

  f.approximateBox()->setChecked(true);
  auto s = stateOf(f);
  EXPECT_FALSE(s.startsEnabled);
  EXPECT_TRUE(s.degreeVisible);

  // Soundex takes over from approximate: it unchecks that box, which also hides the degree again,
  // and locks both whole word and approximate.
  f.soundexBox()->setChecked(true);
  s = stateOf(f);
  EXPECT_FALSE(f.approximateBox()->isChecked());
  EXPECT_FALSE(s.wholeEnabled);
  EXPECT_FALSE(s.approxEnabled);
  EXPECT_FALSE(s.degreeVisible);

  // A phrase forces whole word and starts-with on and locks soundex out. The next button stays
  // hidden, since the empty search state holds no phrase to go on with.
  f.phraseBox()->setChecked(true);
  EXPECT_FALSE(f.soundexBox()->isChecked());
  EXPECT_TRUE(f.wholeWordBox()->isChecked());
  EXPECT_TRUE(f.startsWithBox()->isChecked());
  EXPECT_FALSE(f.soundexBox()->isEnabled());
  EXPECT_TRUE(f.nextButton()->isHidden());

  f.phraseBox()->setChecked(false);
  s = stateOf(f);
  EXPECT_TRUE(s.startsEnabled && s.wholeEnabled && s.approxEnabled);
}

TEST_F(WordFinderWindow, APhraseSearchThatCanGoOnOpensWithItsText) {
  SearchState pending;
  pending.PhraseFlag = 1;
  pending.PhraseText = "alpha beta";
  // Together with the flag and the text, this nonzero position makes the pending search one that
  // can go on, so the next button shows.
  pending.AndPosition = 12;
  Finder f(pending, false, [](const FinderOptions&, bool) { return true; });
  EXPECT_TRUE(f.phraseBox()->isChecked());
  EXPECT_EQ(f.entry()->text(), QStringLiteral("alpha beta"));
  EXPECT_FALSE(f.nextButton()->isHidden());
}

}  // namespace
}  // namespace vm::test
