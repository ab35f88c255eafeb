#pragma once
// The runtime's own window events under the names the Qt layer has always
// used; every event number is named once, in platform/core/events.h.
#include "platform/core/events.h"

namespace vm::qt {

constexpr int EventAccepted = ev::Accepted;
constexpr int EventCloseWindow = ev::CloseWindow;
constexpr int EventCloseDown = ev::CloseDown;
constexpr int EventOpenWindow = ev::OpenWindow;
constexpr int EventGainFocus = ev::GainFocus;
constexpr int EventTimer = ev::Timer;
constexpr int EventActivate = ev::Activate;

}  // namespace vm::qt
