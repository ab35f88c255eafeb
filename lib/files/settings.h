#pragma once
// The settings of the system. Every settings group lives in one row of the
// Control file; its accessor keeps a process-wide image of the row's 200
// bytes, loads the row (creating it with its defaults when missing), sets
// and gets single settings in the image only, and saves the image back.
//
//   Konfig      general settings (row 1, actions 1-4), display (row 9, 6-9)
//   WindowPos   window positions, defaults row 2, user row 3
//   WindowPos2  more window positions, rows 7 and 8
//   ListCol     list column widths, rows 5 and 6
//   AutoPath    temporary and database directories (row 4)
//   KVVars      word-index directory (row 10)
//
// A load or save that fails (the row cannot be held, read or written)
// returns false after the box "The control file is not available - no
// access to application!" titled "Fatal Error!".
#include <cstdint>
#include <string>

#include "platform/core/export.h"

namespace vm {

// Konfig: 1 load row 1, 2 set, 3 get, 4 save row 1; 6 load row 9, 7 set,
// 8 get, 9 save row 9; other actions do nothing and return true. Numbers
// pass through value, the text setting 14 through text, the fonts 33 to 36
// their name through text and their size through value. An xType that the
// general settings do not define offers to end the program or continue;
// an undefined display xType is ignored.
[[nodiscard]] VM_API bool Konfig(int action, int xType, int32_t& value, std::string& text);
// A general number setting from the image (Konfig action 3).
VM_API int32_t generalSetting(int xType);

// One window's position and size, in dialogue units.
struct WindowRect {
  int16_t x = 0, y = 0, width = 0, height = 0;
};

// WindowPos (slots 1-25 of rows 2/3) and WindowPos2 (rows 7/8): 1 load,
// 2 set the slot (each value only when 0 to 1999), 3 get the slot, 4 save,
// 5 reset every slot to its default (in memory). A slot outside 1-25 is
// refused (false, nothing touched).
[[nodiscard]] VM_API bool WindowPos(int action, int slot, WindowRect& r);
[[nodiscard]] VM_API bool WindowPos2(int action, int slot, WindowRect& r);

// The column widths of a list control, as ListCol reads and sets them.
struct ColumnWidths {
  virtual ~ColumnWidths() = default;
  virtual int width(int column) const = 0;  // column 1-based
  virtual void setWidth(int column, int width) = 0;
};

// ListCol, lists 1-20 of up to 5 columns: 1 load, 2 capture the widths,
// 3 apply them, 4 save, 5 reset to the defaults (in memory). Lists 1 and 2
// (pane geometry of the browses) pass their five values through widths,
// the other lists through the list control's columns.
[[nodiscard]] VM_API bool ListCol(int action, ColumnWidths* list, int listNumber, int columns,
                                  int16_t (&widths)[5]);

// AutoPath (xType 17 temporary directory, 18 database base directory) and
// KVVars (xType 44 word-index base directory): 1 load, 2 set, 3 get, 4 save.
[[nodiscard]] VM_API bool AutoPath(int action, int xType, std::string& text);
[[nodiscard]] VM_API bool KVVars(int action, int xType, std::string& text);

// Batch sizes from the speed levels: action 2 derives them from display
// settings 26-30 (result 1), action 3 returns the size of kind 26-31 or the
// default for any other kind; other actions return the default.
VM_API int32_t SpeedVal(int action, int kind, int32_t defaultValue);

// The date format setting (10) with its description and picture; both
// blank for an unknown format.
VM_API int32_t SetDate(std::string& description, std::string& picture);
// The time format setting (13) likewise.
VM_API int32_t SetTime(std::string& description, std::string& picture);

// Clears every settings image and batch size, as at process start (tests).
VM_API void resetSettings();

}  // namespace vm
