#pragma once
// One way for every part of the system to show a message box or ask a
// question. The program installs a Qt presenter; tests install a scripted
// one; while a task runs unattended callers simply do not ask.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

enum class Icon { None, Information, Exclamation, Question, Stop, Hand = Stop };

// Buttons as bit flags; the answer is one of them.
enum Button : unsigned {
  BtnOk = 1,
  BtnYes = 2,
  BtnNo = 4,
  BtnCancel = 8,
  BtnAbort = 16,
  BtnRetry = 32,
  BtnIgnore = 64
};

struct MessageBoxRequest {
  std::string text;  // lines separated by "\r\n" or "|"
  std::string title;
  Icon icon = Icon::None;
  unsigned buttons = BtnOk;
  unsigned defaultButton = BtnOk;
};

class VM_API MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual unsigned show(const MessageBoxRequest& request) = 0;
};

// Installs the presenter; returns the previous one. Not owned.
VM_API MessagePresenter* setMessagePresenter(MessagePresenter* presenter);
MessagePresenter* messagePresenter();

// Shows a box through the installed presenter. With no presenter installed
// the box is written to standard error and the default button is answered.
VM_API unsigned message(const std::string& text, const std::string& title, Icon icon = Icon::None,
                        unsigned buttons = BtnOk, unsigned defaultButton = BtnOk);

// A presenter for tests: records every box and answers from a script
// (the default button when the script is used up).
class VM_API ScriptedMessages : public MessagePresenter {
 public:
  std::vector<MessageBoxRequest> shown;
  std::vector<unsigned> answers;
  unsigned show(const MessageBoxRequest& request) override;
  bool sawText(const std::string& fragment) const;
  void clear() {
    shown.clear();
    answers.clear();
  }
};

// Installs a ScriptedMessages for the lifetime of the guard.
class ScopedScriptedMessages : public ScriptedMessages {
 public:
  ScopedScriptedMessages() : previous_(setMessagePresenter(this)) {}
  ~ScopedScriptedMessages() override { setMessagePresenter(previous_); }

 private:
  MessagePresenter* previous_;
};

}  // namespace vm
