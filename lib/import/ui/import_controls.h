#pragma once
// The controls of the import run window, laid out in dialogue units, and
// their display of what the import worker and the shared display values
// hold. Control numbers are kept in the object names ("control17").
#include <QString>
#include <string>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace vm {

class ImportWorker;

// The window's controls, by number.
struct ImportControls {
  QGroupBox* fromGroup = nullptr;     // 1
  QLabel* fromText = nullptr;         // 2
  QGroupBox* toGroup = nullptr;       // 3
  QLabel* toText = nullptr;           // 4
  QLabel* existingPrompt = nullptr;   // 5
  QLabel* existing = nullptr;         // 6
  QLabel* skippedPrompt = nullptr;    // 7
  QLabel* skipped = nullptr;          // 8
  QLabel* convertedPrompt = nullptr;  // 9
  QLabel* converted = nullptr;        // 10
  QLabel* importedPrompt = nullptr;   // 11
  QLabel* imported = nullptr;         // 12
  QLabel* heading = nullptr;          // 15
  QLabel* status = nullptr;           // 17
  QLabel* image = nullptr;            // the picture
  QPushButton* abort = nullptr;       // 20
  QProgressBar* progress = nullptr;   // 100
};

// Creates the controls on the window and sizes the window (dialogue units
// turned into pixels from the window font).
void buildImportControls(QWidget* window, ImportControls& c);

// Shows the worker's texts, the display values and the progress.
void showImportState(const ImportWorker& worker, ImportControls& c);

// A text of the system (8-bit) for a control.
QString controlText(const std::string& text);

}  // namespace vm
