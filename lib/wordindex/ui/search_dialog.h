#pragma once
// The dialog " Professional Search ": the found words, the OR and AND term
// lists and the buttons of the three steps. It shows what the search logic
// (ProfessionalSearch) holds and forwards the buttons to it.
#include <QDialog>

#include "lib/wordindex/professional_search.h"
#include "lib/wordindex/search_types.h"
#include "lib/wordindex/ui/search_lists.h"

class QGroupBox;
class QPushButton;

namespace vm::ui {

class ProfessionalSearchDialog : public QDialog {
  Q_OBJECT
 public:
  ProfessionalSearchDialog(ProfessionalSearch& search, FoundWordQueue& found, SearchState& state,
                           QWidget* parent = nullptr);

  QTreeWidget* foundList() const { return found_; }
  QTreeWidget* orList() const { return or_; }
  QTreeWidget* andList() const { return and_; }
  QPushButton* getMsgsButton() const { return getMsgs_; }
  QPushButton* nextBlockButton() const { return nextBlock_; }
  ProfessionalSearch::List chosenList() const { return chosen_; }
  void chooseList(ProfessionalSearch::List list) { chosen_ = list; }

 public slots:
  // After the window opened: the button states, and the word finder at once
  // for a phrase search or when no block is pending.
  void opened();
  void insert();
  void selectAll();
  void deleteFound();
  void addToOr();
  void addToAnd();
  // Found words dragged onto a term list: the marked ones join it and stay
  // marked.
  void dropFoundOn(ProfessionalSearch::List list);
  void deleteTerms();
  void deleteAllTerms();
  void toggleNot();
  void getMsgs();
  void nextBlock();
  // Cancel or closing the window: the response stays 2.
  void reject() override;

 protected:
  // Drags from the found list over the two term lists.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void enableDragging();
  void build();
  void buildStepOne();
  void buildStepTwo();
  void buildStepThree();
  void applyDisplaySettings();
  void readMarks();
  void refresh();
  void addTo(ProfessionalSearch::List list);
  bool finderPress(const FinderOptions& options, bool next);
  bool finderAvailable(bool& hasMemo);

  ProfessionalSearch& search_;
  FoundWordQueue& foundQ_;
  SearchState& state_;
  ProfessionalSearch::List chosen_ = ProfessionalSearch::List::None;
  bool closeAfterFinder_ = false;
  QGroupBox* steps_[3] = {};
  SearchList* found_ = nullptr;
  SearchList* or_ = nullptr;
  SearchList* and_ = nullptr;
  QPushButton* insert_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QPushButton* deleteFound_ = nullptr;
  QPushButton* toOr_ = nullptr;
  QPushButton* toAnd_ = nullptr;
  QPushButton* deleteTerms_ = nullptr;
  QPushButton* deleteAll_ = nullptr;
  QPushButton* not_ = nullptr;
  QPushButton* getMsgs_ = nullptr;
  QPushButton* nextBlock_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vm::ui
