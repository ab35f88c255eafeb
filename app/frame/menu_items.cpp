/*
 * Holds the menu bar and the toolbar as two constant tables, read by both the frame logic and the
 * window. MainFrame copies the texts, messages and tips out by use number, while MainWindow walks
 * the rows in order to build the actions. The use numbers tie a row to the enable rules, which
 * switch whole runs of numbers, so a renumbered row can fall under a different rule. Two lookups
 * go with the tables: menuKey finds the key letter in a text, and menuItemOfButton leads from a
 * button to the menu item for the same command.
 */
#include "app/frame/menu_items.h"

#include <cctype>

namespace vm {
namespace {
// A use of 0 means the title has no number: the frame stores no text for it and no enable rule
// reaches it.
MenuItem menu(int use, const char* text, const char* message = "") {
  return {MenuItem::Menu, use, text, message};
}
MenuItem sub(int use, const char* text, const char* message) {
  return {MenuItem::Submenu, use, text, message};
}
MenuItem item(int use, const char* text, const char* message) {
  return {MenuItem::Item, use, text, message};
}
// Separators and ends carry use 0, so MainFrame's constructor passes over them when it fills its
// maps by number.
MenuItem sep() { return {MenuItem::Separator, 0, "", ""}; }
MenuItem end() { return {MenuItem::EndMenu, 0, "", ""}; }
}  // namespace

const std::vector<MenuItem>& menuBar() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order of rows is the layout: a menu or sub row opens a level, the rows after it
  // belong to that level, and an end row closes it. A missing end would put the following rows
  // into the wrong menu. The Window menu has no rows of its own, because MainWindow fills it when
  // it is about to show.
  static const std::vector<MenuItem> bar = {
      menu(0, "&File"),
      item(-1, "&Change Active Database", "Change to another database"),
      item(-2, "&Import Wizard", "Import Messages"),
      sub(-3, "&Task Manager", "Automating the import process"),
      item(-4, "Define Import Procedures", "Define import procedures"),
      item(-5, "Schedule Tasks", "Set up scheduled tasks"),
      item(-6, "Show Task Log", "Show task log"),
      end(),
      item(-7, "&Preferences", "User definable settings"),
      item(-8, "&MailBox Setup", "Set up a MailBox"),
      item(-9, "Merge &Databases", "Merge two databases"),
      item(-10, "&Rebuild Utility", "Rebuild the database list and check next ID number"),
      sep(),
      sub(-11, "Pri&nt", "Copy or print messages"),
      item(-12, "Copy Msg to Clipboard", "Copy highlighted message to clipboard"),
      sep(),
      item(-13, "Copy Msg to SaveMsg.Txt", "Copy highlighted message to an ASCII file"),
      item(-14, "Append Msg to SaveMsg.Txt", "Append highlighted message to an ASCII file"),
      item(-15, "Copy Thread to SaveMsg.Txt", "Copy highlighted thread to an ASCII file"),
      item(-16, "Append Thread to SaveMsg.Txt", "Append highlighted thread to an ASCII file"),
      sep(),
      item(-17, "Print Msg", "Print highlighted message"),
      item(-18, "Print Thread", "Print highlighted thread"),
      item(-19, "Print &Setup ...", "Setup printer"),
      end(),
      sep(),
      item(-20, "E&xit Vellumar", "Exit Vellumar"),
      end(),
      menu(-21, "&Edit"),
      item(-22, "Cu&t", "Remove Item to Windows Clipboard"),
      item(-23, "&Copy", "Copy Item to Windows Clipboard"),
      item(-24, "&Paste", "Paste Contents of Windows Clipboard"),
      end(),
      menu(-25, "Forum Mem&bers"),
      item(-26, "&Browse Forum Members", "Show Forum Members browse list"),
      item(-27, "&Merge Duplicate Forum Members",
           "Show Merge Duplicate Forum Members starting window"),
      end(),
      menu(-28, "&Messages"),
      item(-29, "&Browse Messages", "Show Messages browse list"),
      item(-30, "&Count Messages", "Show Count Messages starting window"),
      item(-31, "&Purge Deleted Messages", "Show Purge Deleted Messages starting window"),
      sep(),
      item(-32, "&Standard Search", "Standard search"),
      item(-33, "P&rofessional Search", "Professional search"),
      sep(),
      item(-34, "&Topics", "Edit Message Topics list"),
      item(-35, "&Attach Topics", "Associate messages with Topics"),
      end(),
      menu(-36, "&Indexing"),
      item(-37, "&Key Words", "List of Key Words"),
      item(-38, "Build &Word Index", "Show Build Word Index starting window"),
      sep(),
      item(-39, "&Index Words", "List of indexed Words"),
      item(-40, "&Non Index Words", "List of non indexed Words"),
      item(-41, "&Build Word Index", "Show Build Word Index starting window"),
      sep(),
      item(-42, "&Select Search/Index Engine",
           "Select standard or professional Search/Index Engine"),
      end(),
      menu(0, "&Window", "Create and Arrange Windows"),
      end(),
      menu(0, "&Help", "Windows Help"),
      item(-43, "&Contents", "View the Contents of the Help File"),
      item(-44, "&Search for Help On...", "Search for Help on a Subject"),
      item(-45, "How to &Use Help", "How to Use Windows Help"),
      sep(),
      item(-46, "What is new?", "What is new in version 3.4?"),
      item(-48, "Su&pport", "Where to find support on Vellumar"),
      sep(),
      item(-49, "&About..", "About this program"),
      end(),
  };
  return bar;
}

const std::vector<ToolButton>& toolBar() {
  // The buttons appear in the order of the rows, not of their numbers: the page and record buttons
  // start with 2005 and end with 2004. The filter buttons 2000 to 2002 start without texts and can
  // get them at run time through MainFrame::setBrowseButtonText.
  static const std::vector<ToolButton> bar = {
      {-50, "IMPORT.ICO", "Import messages", "Import messages"},
      {-51, "TIDNING.ICO", "Change active database", "Change active database"},
      {-52, "SETUP.ICO", "User definable settings", "User defineable settings"},
      {-53, "MAIL16A.ICO", "MailBox Setup", "SetUp a MailBox"},
      {-54, "MERGE.ICO", "Merge databases", "Merge databases"},
      {-55, "PERS2.ICO", "Show Forum members browse list", "Browse Forum members"},
      {-56, "DUPL.ICO", "Merge duplicate Forum members", "Merge duplicate Forum members"},
      {-57, "DOCUMNT.ICO", "Show messages browse list", "Browse messages"},
      {-58, "COUNT.ICO", "Count messages", "Count messages"},
      {-59, "TRASH1.ICO", "Show Purge Deleted Messages starting window", "Purge Deleted Messages"},
      {-60, "TOPICS.ICO", "Maintain Topics List", "Topics"},
      {-61, "ATTACH.ICO", "Attach Topics", "Attach Topics"},
      {-62, "KONTROLL.ICO", "Key Words", "Key Words"},
      {-63, "ADMIN.ICO", "Show Build Word Index starting window", "Build Word Index"},
      {-64, "EXIT1.ICO", "Exit Vellumar", "Exit Vellumar"},
      {-65, "SKRIV7.ICO", "Copy or print messages", "Copy or print messages", true},
      {-66, "TREE3.ICO", "Show current thread tree", "Show current thread tree"},
      {-67, "SEARCH2.ICO", "Standard search", "Standard search"},
      {-68, "SEARCH3.ICO", "Professional search", "Pro search"},
      {2005, "VCRFIRST.ICO", "First Page", "First Page", true},
      {2007, "VCRPRIOR.ICO", "Prior Page", "Prior Page"},
      {2009, "VCRUP.ICO", "Prior Record", "Prior Record"},
      {2008, "VCRDOWN.ICO", "Next Record", "Next Record"},
      {2006, "VCRNEXT.ICO", "Next Page", "Next Page"},
      {2004, "VCRLAST.ICO", "Last Page", "Last Page"},
      {2000, "PREVFILT.ICO", "", "", true},
      {2001, "FILTER.ICO", "", ""},
      {2002, "NEXTFILT.ICO", "", ""},
      {2003, "", "", "", false, true},
  };
  return bar;
}

// Returns the letter after the first single ampersand in upper case, so "Cu&t" gives T, and 0 when
// the text marks no key.
char menuKey(const std::string& text) {
  // The bound i + 1 < size keeps text[i + 1] in range, so an ampersand at the very end marks
  // nothing. It also holds for an empty text, where size() - 1 would wrap round to a huge number.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 can have.
    if (text[i + 1] != '&')
      return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    // Steps over the second ampersand as well. In "A&&B&c" the scan goes on at B and finds C;
    // without the step, the second ampersand would make B the key.
    ++i;  // "&&" is an ampersand shown
  }
  return 0;
}

// The pairs follow no fixed offset, -50 leading to -2 but -51 to -1, so a new button needs its own
// case here.
int menuItemOfButton(int button) {
  switch (button) {
    case -50:
      return -2;
    case -51:
      return -1;
    case -52:
      return -7;
    case -53:
      return -8;
    case -54:
      return -9;
    case -55:
      return -26;
    case -56:
      return -27;
    case -57:
      return -29;
    case -58:
      return -30;
    case -59:
      return -31;
    case -60:
      return -34;
    case -61:
      return -35;
    case -62:
      return -37;
    case -64:
      return -20;
    // Buttons without a case, such as -63, -65 to -68 and those from 2000 up, give 0. No command
    // row in the menu table uses 0, so it cannot be mistaken for an item.
    default:
      return 0;
  }
}

}  // namespace vm
