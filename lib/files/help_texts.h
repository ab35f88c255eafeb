#pragma once
// The explanatory texts that windows show beside their fields, by number.
#include <string>

#include "platform/core/export.h"

namespace vm {

// Longest text a window's instruction box holds.
constexpr std::size_t kHelpTextLength = 2500;

// The help text of the number; "" for a number without a text (7 and every
// number above 27). Paragraphs are separated by an empty line ("\r\n\r\n").
VM_API std::string GetMenuText(int number);

}  // namespace vm
