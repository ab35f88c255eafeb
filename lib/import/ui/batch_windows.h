#pragma once
// The list of predefined import procedures BROWSEBATCH and its form
// UPDATEBATCH: thin windows over the procedure save of task_records.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "lib/import/task_records.h"
#include "platform/core/export.h"
#include "platform/qt/child_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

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

class BatchForm : public QDialog {
 public:
  BatchForm(QWidget* parent, int request, const BatchRecord& record);
  bool saved() const { return saved_; }
  const BatchRecord& record() const { return edit_.record; }

  QLineEdit* description = nullptr;
  QComboBox* type = nullptr;
  QCheckBox* mail = nullptr;
  QComboBox* mailbox = nullptr;
  QCheckBox* forum = nullptr;
  QComboBox* forumTarget = nullptr;
  QCheckBox* news = nullptr;
  QButtonGroup* method = nullptr;
  QLineEdit* directory = nullptr;
  QPushButton* lookup = nullptr;
  QLineEdit* extensions = nullptr;
  QListWidget* files = nullptr;
  QCheckBox* reimport = nullptr;
  QPushButton* ok = nullptr;

 private:
  int currentType() const;
  void typeChosen(int index);
  void select();
  void accept() override;

  ProcedureEdit edit_;
  bool noMailDatabase_ = false;
  bool saved_ = false;
};

class BatchListWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "BrowseBatch";
  BatchListWindow();
  ~BatchListWindow() override;
  void reload();
  // Runs the form on the highlighted procedure (request 1, 2 or 3).
  void edit(int request);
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
