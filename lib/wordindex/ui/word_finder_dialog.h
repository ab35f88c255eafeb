#pragma once
// The word finder's dialog "Find one or more Indexed Words": the typed words
// and the match options, with the rules between the options. OK and Next
// are handed to the professional search, which runs the finder's logic and
// says whether the finder closes.
#include <QDialog>
#include <functional>

#include "lib/wordindex/search_types.h"
#include "lib/wordindex/word_finder.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vm::ui {

class WordFinderDialog : public QDialog {
  Q_OBJECT
 public:
  // press(options, next) runs OK (next false) or Next; true closes the finder.
  using Press = std::function<bool(const FinderOptions&, bool next)>;
  WordFinderDialog(const SearchState& state, bool hasMemo, Press press, QWidget* parent = nullptr);

  // The options as the check boxes hold them.
  FinderOptions options() const;

  QLineEdit* entry() const { return entry_; }
  QCheckBox* soundexBox() const { return soundex_; }
  QCheckBox* startsWithBox() const { return startsWith_; }
  QCheckBox* wholeWordBox() const { return wholeWord_; }
  QCheckBox* approximateBox() const { return approximate_; }
  QCheckBox* phraseBox() const { return phrase_; }
  QCheckBox* memosBox() const { return memos_; }
  QSpinBox* degreeBox() const { return degree_; }
  QPushButton* nextButton() const { return next_; }

 public slots:
  void pressOk();
  void pressNext();

 private:
  void build(bool hasMemo);
  void applySoundex();
  void applyApproximate();
  void applyPhrase();

  const SearchState& state_;
  Press press_;
  QLineEdit* entry_ = nullptr;
  QCheckBox* soundex_ = nullptr;
  QCheckBox* startsWith_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* approximate_ = nullptr;
  QCheckBox* phrase_ = nullptr;
  QLabel* degreePrompt_ = nullptr;
  QSpinBox* degree_ = nullptr;
  QCheckBox* memos_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace vm::ui
