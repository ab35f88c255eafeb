#pragma once
// Numbers of the runtime's own window events that the windows post and
// handle; the system's numbered events (546, 1280, 1298, ...) are named
// where they are handled.
namespace vm::qt {

constexpr int EventAccepted = 1;       // a control was accepted (control = its use number)
constexpr int EventCloseWindow = 513;  // close request
constexpr int EventCloseDown = 514;    // close at once
constexpr int EventOpenWindow = 515;
constexpr int EventGainFocus = 518;
constexpr int EventTimer = 523;        // the window's timer
constexpr int EventActivate = 546;     // restore and activate an open window

}  // namespace vm::qt
