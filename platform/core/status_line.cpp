/*
 * Passes status texts to one replaceable function, built on first use; an empty function switches
 * the line off.
 */
#include "platform/core/status_line.h"

#include <utility>

namespace vm {
namespace {
StatusLine& installed() {
  static StatusLine line;
  return line;
}
}  // namespace

StatusLine setStatusLine(StatusLine line) { return std::exchange(installed(), std::move(line)); }

void showStatusText(const std::string& text) {
  if (installed()) installed()(text);
}

}  // namespace vm
