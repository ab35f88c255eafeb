#pragma once
// USERPANEL, the preferences window " Changing program setup": the
// settings of lib/files/preferences.h on seven tabs; Save stores them,
// Esc or closing cancels.
#include <functional>
#include <memory>
#include <string>

#include "lib/files/preferences.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

namespace vm {

class VM_API PreferencesWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "UserPanel";
  static constexpr const char* kTitle = "Changing program setup";

  PreferencesWindow();
  ~PreferencesWindow() override;

  const Preferences& model() const { return *model_; }
  QTabWidget* tabs = nullptr;
  QLineEdit* defaultDatabase = nullptr;
  QComboBox* browseTab = nullptr;
  QComboBox* mailbox = nullptr;
  QComboBox* mailTab = nullptr;
  QLineEdit* importPath = nullptr;
  QLineEdit* directories[3] = {};  // temporary, database, word index
  QPushButton* browse[4] = {};     // import path and the three directories
  QComboBox* treeFormat = nullptr;
  QCheckBox* treeWithBrowse = nullptr;
  QCheckBox* floating = nullptr;
  QSlider* speeds[5] = {};
  QCheckBox* showTime = nullptr;
  QLineEdit* delay = nullptr;
  QCheckBox* toolTips = nullptr;
  QComboBox* dateFormat = nullptr;
  QComboBox* timeFormat = nullptr;
  QPushButton* resetDefaults = nullptr;
  QCheckBox* openMaximized = nullptr;
  QTimeEdit* restrictFrom = nullptr;
  QTimeEdit* restrictTo = nullptr;
  QCheckBox* deactivate = nullptr;
  QPushButton* save = nullptr;
  // The samples: the tab sheet, a read-only field, the status lines
  // (normal, keep, delete), the four fonts (lists, text box, entry
  // fields, thread tree) and the thread tree.
  QLabel* tabSample = nullptr;
  QLineEdit* readOnlySample = nullptr;
  QLabel* statusSamples[3] = {};
  QLabel* fontSamples[4] = {};
  QTreeWidget* treeSample = nullptr;
  // Help texts 11, 12 and 13 beside the three directories.
  QPlainTextEdit* helpTexts[3] = {};

  // The directory dialog of the browse buttons (title, current value);
  // empty when closed without a choice. Tests install their own.
  using DirectoryChooser = std::function<std::string(const std::string&, const std::string&)>;
  static void setDirectoryChooser(DirectoryChooser chooser);

 protected:
  bool onEvent(int event, int control) override;
  bool closeRequested() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void browsePressed(int which);
  void setTips();
  void applyColours();
  void applyFonts();
  void buildSampleTree();
  void applyTimePicture();
  void savePressed();
  void finish();

  std::unique_ptr<Preferences> model_;
  std::string datePicture_;  // the date picture stored when the window opened
  bool finished_ = false;
};

// The program's tool tips, switched on or off at once for every window
// (while off no tool tip is shown).
VM_API void showToolTips(bool on);
VM_API bool toolTipsShown();

VM_API void USERPANEL();
VM_API void registerPreferencesWindow();

}  // namespace vm
