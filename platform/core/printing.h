#pragma once
// Printing as every part of the system reaches it. A report is laid out by
// its own code into pages of positioned texts; a Printer puts those pages on
// paper or into a PDF file (the program installs Qt's print system, tests a
// recording printer or a PDF file). A report built in timer steps runs under
// a progress window with an Abort button, which the program installs; with
// none installed the steps run one after another.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// One text on a page. Positions and sizes are in points (1/72 inch) from
// the page's top left corner; y is the text's baseline.
struct PrintText {
  double x = 0, y = 0;
  std::string font;  // family: "Arial", "Times New Roman" (the printer substitutes)
  double size = 10;  // points
  bool bold = false;
  std::string text;  // UTF-8
};

struct PrintPage {
  std::vector<PrintText> items;
};

struct PrintDocument {
  std::string title;                         // the job's name
  double pageWidth = 595, pageHeight = 842;  // A4 in points
  std::vector<PrintPage> pages;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints the document; false with a reason when it could not be printed
  // (the user's Cancel of a print dialog included: reason empty then).
  virtual bool print(const PrintDocument& document, std::string& reason) = 0;
};

// Installs the printer; returns the previous one. Not owned.
VM_API Printer* setPrinter(Printer* printer);
VM_API Printer* printer();

// The progress window of a report built in steps.
class PrintProgress {
 public:
  virtual ~PrintProgress() = default;
  // Calls step() (one per timer tick) until it returns false, showing
  // label() after each; the window has the title and an "Abort" button.
  // True when the steps ran out, false when the user pressed Abort.
  virtual bool run(const std::string& title, const std::function<bool()>& step,
                   const std::function<std::string()>& label) = 0;
};

VM_API PrintProgress* setPrintProgress(PrintProgress* progress);
// Runs the steps under the installed progress window, or straight through.
VM_API bool runPrintSteps(const std::string& title, const std::function<bool()>& step,
                          const std::function<std::string()>& label);

// A printer for tests: keeps every document, or refuses with a reason.
class RecordingPrinter : public Printer {
 public:
  std::vector<PrintDocument> printed;
  std::string refuseWith;
  bool print(const PrintDocument& document, std::string& reason) override {
    if (!refuseWith.empty()) {
      reason = refuseWith;
      return false;
    }
    printed.push_back(document);
    return true;
  }
};

}  // namespace vm
