#pragma once
// The about box ABOUT: the product lines, the program version from general
// setting 11, the platform and the date line.
#include <cstdint>
#include <string>

#include "platform/qt/child_window.h"

class QLabel;
class QPushButton;

namespace vm {

// "Program version " and setting 11 / 100 in the picture N4.2 (340 gives
// "3.40"); a value too wide for the picture shows as "####".
std::string aboutVersionLine(int32_t setting11);
inline constexpr const char* AboutPlatformLine = "32-bit";
inline constexpr const char* AboutDateLine = "January 1998";
inline constexpr const char* AboutTitle = " About ..";

class AboutWindow : public qt::ChildWindow {
 public:
  static constexpr const char* kRegistryName = "About";
  AboutWindow();
  QLabel* version = nullptr;
  QLabel* platform = nullptr;
  QLabel* date = nullptr;
  QPushButton* ok = nullptr;
};

// ABOUT, as the dispatcher starts it (command 20).
void ABOUT();
void registerAboutBox();

}  // namespace vm
