#pragma once
// "The program ends": every fatal path goes through here. In the program the
// installed handler shows nothing more, closes the files and exits; in tests a
// handler records the halt and throws HaltRequested so that the test goes on.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/core/export.h"

namespace vm {

struct HaltRequested : std::runtime_error {
  explicit HaltRequested(const std::string& why) : std::runtime_error(why) {}
};

using HaltHandler = std::function<void(const std::string& message)>;

// Installs the handler; returns the previous one.
VM_API HaltHandler setHaltHandler(HaltHandler handler);

// Ends the program with the message. Never returns: when the installed
// handler returns, HaltRequested is thrown.
[[noreturn]] void halt(const std::string& message);

// Work to run before the process exits through halt() (closing files).
void setHaltCleanup(std::function<void()> cleanup);

}  // namespace vm
