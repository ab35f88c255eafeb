#pragma once
// The main window's menus and toolbar as data: use numbers, texts (with
// their "&" accelerators), status-bar messages and tool tips.
#include <string>
#include <vector>

namespace vm {

struct MenuItem {
  enum Kind { Item, Menu, Submenu, Separator, EndMenu } kind = Item;
  int use = 0;  // negative use number; 0 for separators and unnumbered menus
  std::string text;
  std::string message;  // status-bar message
};

struct ToolButton {
  int use = 0;
  std::string icon;  // file name below resources/icons
  std::string message;
  std::string tip;
  bool gapBefore = false;
  bool hidden = false;
};

// The menu bar in order; Menu and Submenu open a level that EndMenu closes.
const std::vector<MenuItem>& menuBar();
// The toolbar, left to right.
const std::vector<ToolButton>& toolBar();

// The menu item a toolbar button does (button -50 does -2, ...); 0 when the
// button has no menu item of its own.
int menuItemOfButton(int button);

// The key of a menu text: the upper-case letter after its "&"; 0 without.
char menuKey(const std::string& text);

// The product caption in front of the title text.
inline constexpr const char* ProductCaption = " Vellumar Message Archiver for Windows ";
inline constexpr const char* NoActiveDatabase = "[No Active Database]";

}  // namespace vm
