#pragma once
// Text between the 8-bit strings of the word index and the Qt widgets.
#include <QString>
#include <string>

#include "platform/core/text.h"

namespace vm::ui {

// An 8-bit text of the system for the screen.
inline QString qs(const std::string& text) { return QString::fromStdString(toUtf8(text)); }

// What the user typed, back in the system's 8-bit character set.
inline std::string fromQs(const QString& text) { return fromUtf8(text.toStdString()); }

}  // namespace vm::ui
