#pragma once
// Printing through Qt's print system: the pages of a laid-out report drawn
// on a QPrinter, either into a PDF file or on a printer the user picks in
// the standard print dialog; the progress window of a report built in
// steps; and Qt's clipboard for the system's clipboard interface.
//
// The fonts the reports name are those of the system the layouts were made
// for; Qt substitutes metric-compatible families where they are installed
// (Liberation Sans for Arial, Liberation Serif for Times New Roman).
#include <string>

#include "platform/core/clipboard.h"
#include "platform/core/export.h"
#include "platform/core/printing.h"

namespace vm::qt {

class VM_API QtPrinter : public Printer {
 public:
  // An empty path asks with the print dialog; a path writes a PDF file.
  explicit QtPrinter(std::string pdfPath = {}) : pdfPath_(std::move(pdfPath)) {}
  bool print(const PrintDocument& document, std::string& reason) override;

 private:
  std::string pdfPath_;
};

// The progress window: the title, "<label>" and an "Abort" button, stepped
// by its own timer as a modal call on the caller's logical thread.
class VM_API QtPrintProgress : public PrintProgress {
 public:
  bool run(const std::string& title, const std::function<bool()>& step,
           const std::function<std::string()>& label) override;
};

class VM_API QtClipboard : public Clipboard {
 public:
  bool setText(const std::string& utf8) override;
  std::string text() const override;
};

}  // namespace vm::qt
