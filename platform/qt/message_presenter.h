#pragma once
// Message boxes of the program: vm::message shown as a Qt message box, run
// as a modal call on the caller's logical thread.
#include <string>

#include "platform/core/export.h"
#include "platform/core/messages.h"

namespace vm::qt {

// The Qt presenter; install it with vm::setMessagePresenter at start-up.
class VM_API QtMessagePresenter : public MessagePresenter {
 public:
  unsigned show(const MessageBoxRequest& request) override;
};

// The lines of a box text: "\r\n" and "|" both separate lines.
std::string boxText(const std::string& text);
// What a cancelled box answers: Cancel, else No, else the default button.
unsigned cancelAnswer(unsigned buttons, unsigned defaultButton);

}  // namespace vm::qt
