#pragma once
// The import wizard window IMPORTMENY: six pages on a stacked sheet, the
// instructions box beside them and Cancel. The pages show the state of an
// ImportWizardModel and hand the user's actions to it; Start opens the
// import run window (IMPORTIT) and hides the wizard until the run ends.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "lib/import/wizard_logic.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace vm {

// The file selection of the files page: the dialog's title, its mode (0
// tree, 1 directory, 2 files), the directory and masks as in and out, and
// the chosen file names (mode 2). True when the user selected.
using WizardFileChooser =
    std::function<bool(const std::string& title, int mode, std::string& directory,
                       std::string& masks, std::vector<std::string>& names)>;
// Replaces the file dialog (tests); an empty chooser restores it.
VM_API void setWizardFileChooser(WizardFileChooser chooser);

class ImportWizardWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "ImportMeny";
  static constexpr int PositionSlot = 17;

  ImportWizardWindow();
  ~ImportWizardWindow() override;

  ImportWizardModel& model() { return model_; }

  // The controls, for the tests' clicks.
  QStackedWidget* pages = nullptr;
  QTextEdit* welcome = nullptr;
  QTextEdit* instructions = nullptr;
  QGroupBox* instructionsGroup = nullptr;
  QCheckBox* saveSession = nullptr;
  QListWidget* types = nullptr;
  QCheckBox* mailBox = nullptr;
  QLineEdit* mailEntry = nullptr;
  QPushButton* mailLookup = nullptr;
  QCheckBox* forumBox = nullptr;
  QLineEdit* forumEntry = nullptr;
  QPushButton* forumLookup = nullptr;
  QCheckBox* newsBox = nullptr;
  QButtonGroup* filter = nullptr;
  QGroupBox* filterGroup = nullptr;
  QButtonGroup* method = nullptr;
  QGroupBox* directoryGroup = nullptr;
  QLineEdit* directoryEntry = nullptr;
  QGroupBox* filesGroup = nullptr;
  QLineEdit* filesEntry = nullptr;
  QPushButton* select = nullptr;
  QPushButton* filesNext = nullptr;
  QCheckBox* reimport = nullptr;
  QCheckBox* attachTopic = nullptr;
  QLineEdit* topicEntry = nullptr;
  QPushButton* topicLookup = nullptr;
  QPushButton* start = nullptr;
  QPushButton* cancel = nullptr;
  // Next (or Start) and Back of each page, by page index 0-5.
  std::vector<QPushButton*> nextButtons, backButtons;

  // The unattended start of a scheduled task's predefined import: hidden,
  // the worker started at once, or the wizard closed.
  void runUnattended();

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;

 private:
  void build();
  void nextPressed();
  void backPressed();
  void startPressed();
  void selectPressed();
  void show(WizardPage page);
  void showMessagesPage();
  void showOptionsPage();
  void closingStep();
  void stoppedEarly();

  ImportWizardModel model_;
  bool closing_ = false;
};

// Opens the wizard, or activates the open one.
void IMPORTMENY();
// Plugs the wizard in under the procedure starter's code.
VM_API void registerImportWizard();

}  // namespace vm
