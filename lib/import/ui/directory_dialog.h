#pragma once
// The selection dialog DIRECTORYDIALOG: the directory tree of the chosen
// drive, the drive list, the masks entry, the files of the directory with
// the user's marks, and what is selected. A thin window over
// DirectoryDialogModel; modal on the caller's thread.
#include <QDialog>
#include <memory>
#include <string>

#include "lib/import/directory_dialog.h"
#include "platform/core/export.h"

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace vm {

class DirectoryDialog : public QDialog {
 public:
  static constexpr int PositionSlot = 18;
  DirectoryDialog(QWidget* parent, int mode, int option, const std::string& path,
                  const std::string& masks, const std::string& title);
  ~DirectoryDialog() override;

  DirectoryDialogModel& model() { return *model_; }

  QGroupBox* treeGroup = nullptr;
  QTreeWidget* tree = nullptr;
  QGroupBox* filesGroup = nullptr;
  QListWidget* files = nullptr;
  QGroupBox* masksGroup = nullptr;
  QLineEdit* masksEntry = nullptr;
  QListWidget* driveList = nullptr;
  QGroupBox* selectedGroup = nullptr;
  QLineEdit* selectedText = nullptr;
  QGroupBox* directoryGroup = nullptr;
  QLineEdit* directoryEntry = nullptr;
  QPushButton* selectButton = nullptr;
  QPushButton* cancelButton = nullptr;

  // Opens a directory as a double-click on its tree row does.
  void openDirectory(const std::string& path);

 private:
  void showModel();
  void showFiles();
  void selectPressed();
  void done(int result) override;

  std::unique_ptr<DirectoryDialogModel> model_;
  bool showing_ = false;
};

// Runs the dialog: mode 0 top directory and masks, 1 directory and masks,
// 2 files; option 2 shows the directory alone. True after "&Select": the
// path holds the directory, the masks as edited, and in mode 2 ImpFileList
// the chosen names. False after "&Cancel": path, masks and ImpFileList are
// cleared.
VM_API bool DIRECTORYDIALOG(int mode, std::string& path, int option, std::string& masks,
                            const std::string& title);

}  // namespace vm
