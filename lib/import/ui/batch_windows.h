#pragma once
// The list of predefined import procedures BROWSEBATCH and its form
// UPDATEBATCH: thin windows over the procedure save of task_records.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "lib/import/task_records.h"
#include "lib/import/wizard_logic.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QBoxLayout;
class QButtonGroup;
class QDialogButtonBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;

namespace vm {

// The directory selection of the form: method 0, 1 or 2; fills the
// directory and either the masks (methods 0, 1) or the chosen files
// (method 2). False when cancelled. Replaceable for tests.
struct DirectorySelection {
  std::string directory;
  std::string masks;
  std::vector<std::string> files;
};
using DirectorySelector =
    std::function<bool(int method, const std::string& title, DirectorySelection& s)>;
VM_API void setDirectorySelector(DirectorySelector selector);

// What the list of predefined imports hands to the task form's list when
// a row is dragged there: the procedure's id as text.
inline constexpr char BatchDragKind[] = "application/x-vellumar-batch";

// The foot of the procedure and task forms: the instructions box (the
// help text of the current tab) and OK and Cancel, OK with its tip.
QDialogButtonBox* addFormFoot(QDialog* form, QBoxLayout* layout, QTextEdit*& instructions,
                              QPushButton*& ok, const std::string& okTip);

class BatchForm : public QDialog {
 public:
  static constexpr int PositionSlot = 16;  // of the second table
  BatchForm(QWidget* parent, int request, const BatchRecord& record);
  bool saved() const { return saved_; }
  const BatchRecord& record() const { return edit_.record; }

  QLineEdit* description = nullptr;
  QComboBox* type = nullptr;
  QCheckBox* mail = nullptr;
  QLineEdit* mailbox = nullptr;  // the mailbox's name
  QPushButton* mailboxLookup = nullptr;
  QCheckBox* forum = nullptr;
  QLineEdit* forumTarget = nullptr;  // the forum target's name
  QPushButton* forumLookup = nullptr;
  QCheckBox* news = nullptr;
  QButtonGroup* filter = nullptr;
  QButtonGroup* method = nullptr;
  QLineEdit* directory = nullptr;
  QPushButton* lookup = nullptr;
  QLineEdit* extensions = nullptr;
  QListWidget* files = nullptr;
  QCheckBox* reimport = nullptr;
  QCheckBox* attachTopic = nullptr;
  QLineEdit* topic = nullptr;
  QPushButton* topicLookup = nullptr;
  QPushButton* ok = nullptr;
  QTabWidget* tabs = nullptr;
  QTextEdit* instructions = nullptr;
  QWidget* extensionsRow = nullptr;  // the masks with their prompt (methods 0, 1)
  QWidget* filesRow = nullptr;       // the file list with its prompt (method 2)

  // The help text the instructions show for the current tab and method.
  int helpNumber() const;

 private:
  int currentType() const;
  void typeChosen(int index);
  // The rules of a type: which boxes are enabled; with `defaults` also
  // which are ticked and the method.
  void applyTypeRules(bool defaults);
  void methodChosen();
  void showTopic();
  void lookUpTopic();
  void lookUpMailbox();
  void lookUpForum();
  void dropTopic();
  void select();
  void accept() override;
  void done(int result) override;

  ProcedureEdit edit_;
  ProcedureTargets targets_;
  QLabel* directoryPrompt_ = nullptr;
  QLabel* extensionsPrompt_ = nullptr;
  int currentTab_ = 0;
  bool saved_ = false;
};

class BatchListWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "BrowseBatch";
  static constexpr int PositionSlot = 15;  // of the second table
  BatchListWindow();
  ~BatchListWindow() override;
  void reload();
  // Runs the form on the highlighted procedure (request 1, 2 or 3).
  void edit(int request);
  // What a drag of the highlighted row hands over (the caller owns it);
  // null without a row.
  QMimeData* dragData() const;
  QTableWidget* list = nullptr;
  QPushButton* insert = nullptr;
  QPushButton* update = nullptr;
  QPushButton* remove = nullptr;

 protected:
  bool closeRequested() override;

 private:
  std::vector<BatchRecord> batches_;
  bool held_ = false;
};

// Plugs the list into the procedure starter (code 205).
VM_API void registerBatchWindows();

}  // namespace vm
