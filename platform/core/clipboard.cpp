/*
 * Keeps one pointer to the installed clipboard and passes texts on to it; the pointer is null
 * until setClipboard runs.
 */
#include "platform/core/clipboard.h"

namespace vm {
namespace {
Clipboard* g_clipboard = nullptr;
}

Clipboard* setClipboard(Clipboard* c) {
  Clipboard* previous = g_clipboard;
  g_clipboard = c;
  return previous;
}

Clipboard* clipboard() { return g_clipboard; }

bool setClipboardText(const std::string& utf8) {
  return g_clipboard != nullptr && g_clipboard->setText(utf8);
}

}  // namespace vm
