#pragma once
// Message boxes seen around a call of the search logic. The logic reports
// some outcomes only through its boxes (the word finder could not start,
// the search is not available); the window reads them here to know whether
// the finder closes. A watch passes every box on to the presenter that was
// installed before it; a silent watch shows nothing and answers the default.
#include <string>
#include <vector>

#include "platform/core/messages.h"

namespace vm::ui {

class BoxWatch : public MessagePresenter {
 public:
  explicit BoxWatch(bool silent = false) : silent_(silent), previous_(setMessagePresenter(this)) {}
  ~BoxWatch() override { setMessagePresenter(previous_); }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  // Records the title; shows the box through the previous presenter.
  unsigned show(const MessageBoxRequest& request) override {
    titles_.push_back(request.title);
    if (silent_) return request.defaultButton;
    setMessagePresenter(previous_);
    const unsigned answer =
        message(request.text, request.title, request.icon, request.buttons, request.defaultButton);
    setMessagePresenter(this);
    return answer;
  }

  bool saw(const std::string& title) const {
    for (const auto& t : titles_)
      if (t == title) return true;
    return false;
  }

 private:
  bool silent_;
  MessagePresenter* previous_;
  std::vector<std::string> titles_;
};

}  // namespace vm::ui
