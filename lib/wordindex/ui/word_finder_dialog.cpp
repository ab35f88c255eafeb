#include "lib/wordindex/ui/word_finder_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "lib/wordindex/ui/dlu_place.h"
#include "lib/wordindex/ui/ui_text.h"
#include "platform/qt/dialog_units.h"

namespace vm::ui {
namespace {

// A check box at (x, y) in dialogue units.
QCheckBox* check(const char* text, QWidget* parent, int x, int y) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  placeDlu(box, x, y, 90, 10);
  return box;
}

}  // namespace

// The dialog; a phrase search that can go on opens with its text, ready
// for Next.
WordFinderDialog::WordFinderDialog(const SearchState& state, bool hasMemo, Press press,
                                   QWidget* parent)
    : QDialog(parent), state_(state), press_(std::move(press)) {
  setFont(qt::windowFont());
  setWindowTitle(QStringLiteral("Find one or more Indexed Words"));
  build(hasMemo);
  const bool resume = state_.PhraseFlag == 1 && state_.continuationPending();
  phrase_->setChecked(resume);
  if (resume) entry_->setText(qs(state_.PhraseText.substr(0, 40)));
  applyPhrase();
  if (resume)
    next_->setFocus();
  else
    entry_->setFocus();
}

// The controls, in dialogue units and in control order.
void WordFinderDialog::build(bool hasMemo) {
  sizeDlu(this, 200, 128);
  auto* prompt = new QLabel(QStringLiteral(" Indexed Words(s) Separated by a Space: "), this);
  placeDlu(prompt, 6, 4, 188, 10);
  entry_ = new QLineEdit(this);
  entry_->setMaxLength(40);
  placeDlu(entry_, 6, 15, 188, 12);
  soundex_ = check("  Soundex?", this, 6, 32);
  startsWith_ = check(" Starts With...?", this, 6, 44);
  startsWith_->setChecked(true);
  wholeWord_ = check(" Whole Word Only?", this, 6, 56);
  approximate_ = check(" Approximate Match?", this, 104, 32);
  phrase_ = check(" Phrase Search", this, 104, 44);
  degreePrompt_ = new QLabel(QStringLiteral("Degree of Mismatch:"), this);
  placeDlu(degreePrompt_, 104, 58, 66, 10);
  degree_ = new QSpinBox(this);
  degree_->setRange(1, 5);
  degree_->setSingleStep(1);
  degree_->setValue(1);
  placeDlu(degree_, 170, 56, 24, 12);
  memos_ = check("Search Memos?", this, 6, 72);
  memos_->setChecked(true);
  memos_->setEnabled(hasMemo);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  placeDlu(ok_, 44, 104, 50, 14);
  ok_->setDefault(true);
  next_ = new QPushButton(QStringLiteral("Next"), this);
  placeDlu(next_, 106, 104, 50, 14);
  connect(soundex_, &QCheckBox::toggled, this, &WordFinderDialog::applySoundex);
  connect(approximate_, &QCheckBox::toggled, this, &WordFinderDialog::applyApproximate);
  connect(phrase_, &QCheckBox::toggled, this, &WordFinderDialog::applyPhrase);
  connect(ok_, &QPushButton::clicked, this, &WordFinderDialog::pressOk);
  connect(next_, &QPushButton::clicked, this, &WordFinderDialog::pressNext);
  applyApproximate();
}

// The options as the boxes hold them.
FinderOptions WordFinderDialog::options() const {
  FinderOptions o;
  o.text = fromQs(entry_->text());
  o.soundex = soundex_->isChecked();
  o.startsWith = startsWith_->isChecked();
  o.wholeWord = wholeWord_->isChecked();
  o.approximate = approximate_->isChecked();
  o.phrase = phrase_->isChecked();
  o.degree = degree_->value();
  return o;
}

// Soundex leaves no room for the other ways of matching.
void WordFinderDialog::applySoundex() {
  const bool on = soundex_->isChecked();
  wholeWord_->setEnabled(!on);
  startsWith_->setEnabled(!on);
  approximate_->setEnabled(!on);
  if (on) approximate_->setChecked(false);
  applyApproximate();
}

// Approximate matching takes the degree instead of "Starts With".
void WordFinderDialog::applyApproximate() {
  const bool on = approximate_->isChecked();
  startsWith_->setEnabled(!on && !soundex_->isChecked() && !phrase_->isChecked());
  degreePrompt_->setEnabled(on);
  degreePrompt_->setVisible(on);
  degree_->setEnabled(on);
  degree_->setVisible(on);
}

// A phrase search matches whole words exactly; Next shows when a phrase
// search can go on.
void WordFinderDialog::applyPhrase() {
  const bool on = phrase_->isChecked();
  if (on) {
    wholeWord_->setChecked(true);
    startsWith_->setChecked(true);
    soundex_->setChecked(false);
    approximate_->setChecked(false);
  }
  for (QCheckBox* box : {wholeWord_, startsWith_, soundex_, approximate_}) box->setEnabled(!on);
  next_->setVisible(on && state_.continuationPending());
  if (on) {
    degree_->setEnabled(false);
    degree_->setVisible(false);
    degreePrompt_->setVisible(false);
  } else {
    applyApproximate();
  }
}

// OK: the finder closes when the logic scanned a word or could not start.
void WordFinderDialog::pressOk() {
  if (press_(options(), false))
    accept();
  else
    entry_->setFocus();
}

// Next: the pending phrase search goes on.
void WordFinderDialog::pressNext() {
  if (press_(options(), true)) accept();
}

}  // namespace vm::ui
