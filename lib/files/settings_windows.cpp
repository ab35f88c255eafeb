// Window positions (WindowPos rows 2/3, WindowPos2 rows 7/8) and list column
// widths (ListCol rows 5/6). Each keeps a default table, built by the
// program and written once as the defaults row, and a user table, loaded
// from and saved to the user row.
#include <cstring>

#include "lib/files/settings.h"
#include "lib/files/settings_row.h"

namespace vm {
namespace {

using settings::Image;

constexpr int kSlots = 25;
constexpr int kLists = 20;
constexpr int kColumns = 5;

// Default x, y, width and height of a window slot.
struct SlotDefault {
  int16_t x, y, width, height;
};

const SlotDefault kWindowDefaults[kSlots] = {
    {0, 0, 324, 147}, {0, 0, 479, 221}, {408, 0, 120, 282}, {304, 0, 116, 209}, {0, 0, 403, 282},
    {0, 0, 300, 209}, {0, 0, 289, 158}, {0, 0, 280, 110},   {0, 0, 272, 100},   {0, 0, 293, 117},
    {0, 0, 317, 138}, {0, 0, 324, 147}, {0, 0, 389, 220},   {0, 0, 191, 84},    {0, 0, 200, 100},
    {0, 0, 165, 100}, {0, 0, 377, 208}, {0, 0, 333, 206},   {0, 0, 145, 133},   {0, 0, 231, 158},
    {0, 0, 162, 64},  {0, 0, 528, 282}, {0, 0, 420, 209},   {0, 0, 300, 120},   {0, 0, 272, 105},
};

const SlotDefault kWindow2Defaults[kSlots] = {
    {0, 0, 310, 120}, {0, 0, 353, 215}, {0, 0, 350, 182}, {0, 0, 272, 100}, {0, 0, 377, 190},
    {0, 0, 100, 90},  {0, 0, 270, 236}, {0, 0, 316, 110}, {0, 0, 285, 158}, {0, 0, 373, 222},
    {0, 0, 237, 177}, {0, 0, 272, 124}, {0, 0, 145, 70},  {0, 0, 189, 124}, {0, 0, 216, 110},
    {0, 0, 255, 235}, {0, 0, 479, 180}, {0, 0, 267, 138}, {0, 0, 267, 184}, {0, 0, 250, 64},
    {0, 0, 272, 167}, {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},     {0, 0, 0, 0},
};

// Default widths of columns 1 to 5 of lists 1 to 20.
const int16_t kColumnDefaults[kLists][kColumns] = {
    {53, 76, 175, 80, 192},  {53, 76, 175, 80, 192},  {0, 0, 0, 0, 0},         {0, 0, 0, 0, 0},
    {120, 120, 120, 100, 0}, {120, 120, 120, 100, 0}, {90, 45, 35, 45, 45},    {95, 95, 45, 45, 0},
    {62, 45, 50, 50, 30},    {40, 20, 115, 180, 180}, {40, 20, 115, 180, 180}, {75, 75, 120, 10, 0},
    {120, 180, 10, 0, 0},    {0, 0, 0, 0, 0},         {125, 25, 0, 0, 0},      {100, 35, 0, 0, 0},
    {100, 150, 0, 0, 0},     {100, 50, 0, 0, 0},      {105, 28, 42, 42, 42},   {125, 25, 0, 0, 0},
};

// A pair of tables with their rows: the default table always comes from
// the program, the user table from the user row.
struct TablePair {
  uint8_t defaultsRow, userRow;
  Image defaults, user;
};

// Offsets of a slot's values: four arrays of 25 SHORTs.
std::size_t xOffset(int slot) { return (slot - 1) * 2; }
std::size_t yOffset(int slot) { return 50 + (slot - 1) * 2; }
std::size_t widthOffset(int slot) { return 100 + (slot - 1) * 2; }
std::size_t heightOffset(int slot) { return 150 + (slot - 1) * 2; }
// Offset of a list's column: five arrays of 20 SHORTs.
std::size_t columnOffset(int list, int column) { return (column - 1) * 40 + (list - 1) * 2; }

// The default table of window slots as the row holds it.
Image windowDefaults(const SlotDefault (&table)[kSlots]) {
  Image image;
  for (int slot = 1; slot <= kSlots; ++slot) {
    const SlotDefault& d = table[slot - 1];
    image.setShort(xOffset(slot), d.x);
    image.setShort(yOffset(slot), d.y);
    image.setShort(widthOffset(slot), d.width);
    image.setShort(heightOffset(slot), d.height);
  }
  return image;
}

// The default table of column widths as the row holds it.
Image columnDefaults() {
  Image image;
  for (int list = 1; list <= kLists; ++list)
    for (int column = 1; column <= kColumns; ++column)
      image.setShort(columnOffset(list, column), kColumnDefaults[list - 1][column - 1]);
  return image;
}

TablePair g_windows{
    settings::WindowDefaultsRow, settings::WindowUserRow, windowDefaults(kWindowDefaults), {}};
TablePair g_windows2{
    settings::Window2DefaultsRow, settings::Window2UserRow, windowDefaults(kWindow2Defaults), {}};
TablePair g_columns{settings::ColumnDefaultsRow, settings::ColumnUserRow, columnDefaults(), {}};

// Load: the defaults row is written once from the program's table (never
// read back); the user row is read, or created from the defaults.
bool loadPair(TablePair& p, const Image& defaults) {
  bool ok = true;
  {
    settings::ControlSession session;
    p.defaults = defaults;
    Image probe;
    if (settings::readRow(p.defaultsRow, probe) == settings::RowState::Missing)
      ok = settings::addRow(p.defaultsRow, 1, p.defaults);
    switch (settings::readRow(p.userRow, p.user)) {
      case settings::RowState::Found:
        break;
      case settings::RowState::Missing:
        ok = settings::addRow(p.userRow, 0, p.defaults) && ok;
        p.user = p.defaults;
        break;
      case settings::RowState::Unreadable:
        ok = false;
        break;
    }
  }
  if (!ok) settings::reportFailure();
  return ok;
}

// Save of the user table into the user row.
bool savePair(const TablePair& p) {
  bool ok = settings::saveRow(p.userRow, p.user);
  if (!ok) settings::reportFailure();
  return ok;
}

// A position value is stored only when it lies between 0 and 1999.
void storePosition(Image& image, std::size_t offset, int16_t value) {
  if (value >= 0 && value <= 1999) image.setShort(offset, value);
}

// The accessor shared by both window tables.
bool windowPos(TablePair& p, const SlotDefault (&table)[kSlots], int action, int slot,
               WindowRect& r) {
  switch (action) {
    case 1:
      return loadPair(p, windowDefaults(table));
    case 4:
      return savePair(p);
    case 5:
      p.user = p.defaults;
      return true;
    case 2:
    case 3:
      break;
    default:
      return true;
  }
  if (slot < 1 || slot > kSlots) return false;
  if (action == 2) {
    storePosition(p.user, xOffset(slot), r.x);
    storePosition(p.user, yOffset(slot), r.y);
    storePosition(p.user, widthOffset(slot), r.width);
    storePosition(p.user, heightOffset(slot), r.height);
  } else {
    r.x = p.user.getShort(xOffset(slot));
    r.y = p.user.getShort(yOffset(slot));
    r.width = p.user.getShort(widthOffset(slot));
    r.height = p.user.getShort(heightOffset(slot));
  }
  return true;
}

// The columns that a list with this many columns keeps.
bool columnKept(int column, int columns) {
  return column <= 2 || (column == 3 && columns > 2) || (column == 4 && columns > 3) ||
         (column == 5 && columns >= 5);
}

// Capture: a width of 5 or less is stored as 5, one above 600 is refused.
void captureColumns(const ColumnWidths& list, int listNumber, int columns) {
  for (int column = 1; column <= kColumns; ++column) {
    if (!columnKept(column, columns)) continue;
    int width = list.width(column);
    if (width > 600) continue;
    g_columns.user.setShort(columnOffset(listNumber, column),
                            static_cast<int16_t>(width <= 5 ? 5 : width));
  }
}

// Apply: the list control takes the kept columns' widths.
void applyColumns(ColumnWidths& list, int listNumber, int columns) {
  for (int column = 1; column <= kColumns; ++column)
    if (columnKept(column, columns))
      list.setWidth(column, g_columns.user.getShort(columnOffset(listNumber, column)));
}

// Lists 1 and 2 keep the browses' pane geometry as it is.
bool paneGeometry(int action, int listNumber, int16_t (&widths)[5]) {
  for (int column = 1; column <= kColumns; ++column) {
    std::size_t offset = columnOffset(listNumber, column);
    if (action == 2)
      g_columns.user.setShort(offset, widths[column - 1]);
    else
      widths[column - 1] = g_columns.user.getShort(offset);
  }
  return true;
}

}  // namespace

// Window positions of the first table (rows 2 and 3).
bool WindowPos(int action, int slot, WindowRect& r) {
  return windowPos(g_windows, kWindowDefaults, action, slot, r);
}

// Window positions of the second table (rows 7 and 8).
bool WindowPos2(int action, int slot, WindowRect& r) {
  return windowPos(g_windows2, kWindow2Defaults, action, slot, r);
}

// Column widths of lists 1 to 20 (rows 5 and 6).
bool ListCol(int action, ColumnWidths* list, int listNumber, int columns, int16_t (&widths)[5]) {
  switch (action) {
    case 1:
      return loadPair(g_columns, columnDefaults());
    case 4:
      return savePair(g_columns);
    case 5:
      g_columns.user = g_columns.defaults;
      return true;
    case 2:
    case 3:
      break;
    default:
      return true;
  }
  if (listNumber < 1 || listNumber > kLists) return false;
  if (listNumber <= 2) return paneGeometry(action, listNumber, widths);
  if (!list) return false;
  if (action == 2)
    captureColumns(*list, listNumber, columns);
  else
    applyColumns(*list, listNumber, columns);
  return true;
}

namespace settings {
// The user tables cleared, the default tables as the program builds them.
void resetWindowImages() {
  g_windows.defaults = windowDefaults(kWindowDefaults);
  g_windows2.defaults = windowDefaults(kWindow2Defaults);
  g_columns.defaults = columnDefaults();
  g_windows.user = g_windows2.user = g_columns.user = Image{};
}
}  // namespace settings

}  // namespace vm
