/*
 * Holds the installed printer and progress window as plain pointers without a lock or ownership,
 * so whoever installs one must replace it before destroying it.
 */
#include "platform/core/printing.h"

namespace vm {
namespace {
Printer* g_printer = nullptr;
PrintProgress* g_progress = nullptr;
}  // namespace

Printer* setPrinter(Printer* p) {
  Printer* previous = g_printer;
  g_printer = p;
  return previous;
}

Printer* printer() { return g_printer; }

PrintProgress* setPrintProgress(PrintProgress* p) {
  PrintProgress* previous = g_progress;
  g_progress = p;
  return previous;
}

bool runPrintSteps(const std::string& title, const std::function<bool()>& step,
                   const std::function<std::string()>& label) {
  if (g_progress) return g_progress->run(title, step, label);
  // With no window there is nobody to abort, so the result is true, and label is not called.
  while (step()) {
  }
  return true;
}

}  // namespace vm
