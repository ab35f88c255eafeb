/*
 * Routes a message box to whichever presenter is installed and returns its answer to the caller.
 * The presenter is only pointed to, so it must be uninstalled before it is destroyed.
 */
#include "platform/core/messages.h"

#include <atomic>
#include <cstdio>

namespace vm {
namespace {
std::atomic<MessagePresenter*> g_presenter{nullptr};
}

MessagePresenter* setMessagePresenter(MessagePresenter* presenter) {
  return g_presenter.exchange(presenter);
}

MessagePresenter* messagePresenter() { return g_presenter.load(); }

unsigned message(const std::string& text, const std::string& title, Icon icon, unsigned buttons,
                 unsigned defaultButton) {
  MessageBoxRequest r{text, title, icon, buttons, defaultButton};
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it between them.
  if (auto* p = g_presenter.load()) return p->show(r);
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
  return defaultButton;
}

unsigned ScriptedMessages::show(const MessageBoxRequest& request) {
  shown.push_back(request);
  // Answers are used up from the front and are not checked against the request's buttons.
  if (!answers.empty()) {
    unsigned a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  return request.defaultButton;
}

bool ScriptedMessages::sawText(const std::string& fragment) const {
  for (const auto& m : shown)
    if (m.text.find(fragment) != std::string::npos || m.title.find(fragment) != std::string::npos)
      return true;
  return false;
}

}  // namespace vm
