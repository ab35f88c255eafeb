#pragma once
// The system clipboard as every part of the system reaches it. The program
// installs Qt's clipboard; tests install a recording one. Texts are UTF-8.
#include <string>

#include "platform/core/export.h"

namespace vm {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents; false when that failed.
  virtual bool setText(const std::string& utf8) = 0;
  virtual std::string text() const = 0;
};

// Installs the clipboard; returns the previous one. Not owned.
VM_API Clipboard* setClipboard(Clipboard* clipboard);
VM_API Clipboard* clipboard();

// Puts the text on the installed clipboard; false when none is installed
// or it refused the text.
VM_API bool setClipboardText(const std::string& utf8);

// A clipboard for tests: keeps the text, or refuses every text.
class RecordingClipboard : public Clipboard {
 public:
  std::string contents;
  bool refuse = false;
  bool setText(const std::string& utf8) override {
    if (refuse) return false;
    contents = utf8;
    return true;
  }
  std::string text() const override { return contents; }
};

}  // namespace vm
