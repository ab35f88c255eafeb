#pragma once
// Scripted user input for modal windows: each step waits until the
// innermost modal window is of its type (and, optionally, ready), then acts
// on it. The steps run one after another; a generous deadline rejects every
// open dialog so that a test that goes wrong fails instead of hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <functional>

#include "tests/qt/qt_app.h"

namespace vm::test {

inline QApplication& guiApp() { return vm::test::qtApp(); }

class UiScript {
 public:
  explicit UiScript(int deadlineMs = 60000) : deadline_(deadlineMs) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    clock_.start();
    timer_.start(5);
  }
  ~UiScript() {
    timer_.stop();
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " scripted steps never ran";
  }

  // Acts on the innermost modal window once it is a T and ready(T) holds.
  template <typename T>
  UiScript& when(std::function<void(T&)> act, std::function<bool(T&)> ready = {}) {
    steps_.push_back([act, ready](QWidget* top) {
      auto* window = dynamic_cast<T*>(top);
      if (!window || !window->isVisible() || (ready && !ready(*window))) return false;
      QPointer<T> guarded(window);
      // Acting from a fresh event lets the action open a nested modal while
      // this script keeps polling.
      QTimer::singleShot(0, [act, guarded] {
        if (guarded) act(*guarded);
      });
      return true;
    });
    return *this;
  }

  bool timedOut() const { return timedOut_; }

 private:
  void poll() {
    if (clock_.elapsed() > deadline_) return giveUp();
    if (steps_.empty()) return;
    if (steps_.front()(QApplication::activeModalWidget())) steps_.pop_front();
  }

  void giveUp() {
    if (!timedOut_) ADD_FAILURE() << "scripted windows did not finish in time";
    timedOut_ = true;
    steps_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<QDialog*>(w); d && d->isVisible()) d->done(2);
  }

  std::deque<std::function<bool(QWidget*)>> steps_;
  QTimer timer_;
  QElapsedTimer clock_;
  int deadline_;
  bool timedOut_ = false;
};

}  // namespace vm::test
