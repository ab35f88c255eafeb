// Konfig: the general settings (row 1, which also carries the system-wide
// id counter) and the display settings (row 9).
#include "lib/files/settings.h"

#include "lib/files/settings_row.h"

namespace vm {
namespace {

using settings::Image;

enum class Kind { Long, Text, Font };

// One setting: where it lies in the row and its default.
struct Setting {
  int xType;
  std::size_t offset;
  Kind kind;
  int32_t defaultValue;          // numbers; the size of a font
  const char* defaultText = "";  // texts; the name of a font
  std::size_t textLength = 0;
};

constexpr std::size_t kFontNameLength = 20;

// Row 1: the general settings.
const Setting kGeneral[] = {
    {2, 0, Kind::Long, 1},   {3, 4, Kind::Long, 15},           {4, 8, Kind::Long, 1},
    {6, 16, Kind::Long, 0},  {9, 28, Kind::Long, 1},           {10, 32, Kind::Long, 17},
    {11, 36, Kind::Long, 0}, {12, 40, Kind::Long, 17},         {13, 44, Kind::Long, 7},
    {16, 48, Kind::Long, 2}, {14, 56, Kind::Text, 0, "", 100}, {19, 156, Kind::Long, 0},
};

// Row 9: the display settings. Colours hold red in the low byte.
const Setting kDisplay[] = {
    {22, 0, Kind::Long, 255},
    {23, 4, Kind::Long, 12632256},
    {24, 8, Kind::Long, 8388608},
    {25, 12, Kind::Long, 255},
    {26, 16, Kind::Long, 4},
    {27, 20, Kind::Long, 4},
    {28, 24, Kind::Long, 4},
    {29, 28, Kind::Long, 4},
    {30, 32, Kind::Long, 4},
    {32, 36, Kind::Long, 0},
    {33, 40, Kind::Font, 8, "Arial", kFontNameLength},
    {34, 64, Kind::Font, 8, "Arial", kFontNameLength},
    {35, 88, Kind::Font, 8, "Arial", kFontNameLength},
    {36, 112, Kind::Font, 8, "Arial", kFontNameLength},
    {37, 136, Kind::Long, 0},
    {38, 140, Kind::Long, 1},
    {39, 144, Kind::Long, 1},
    {40, 148, Kind::Long, 0},
    {42, 167, Kind::Long, 0},
    {46, 171, Kind::Long, 0},
    {47, 175, Kind::Long, 0},
    {48, 179, Kind::Long, 0},
};

// The image of one row and whether its texts were blanked yet.
struct Group {
  Image image;
  bool started = false;
};

Group g_general;
Group g_display;

// Where a font's size lies: right after its name.
std::size_t sizeOffset(const Setting& s) { return s.offset + kFontNameLength; }

// The setting of an xType; nullptr when the table does not define it.
template <std::size_t N>
const Setting* find(const Setting (&table)[N], int xType) {
  for (const Setting& s : table)
    if (s.xType == xType) return &s;
  return nullptr;
}

// On the first call in the process the text settings become blanks.
template <std::size_t N>
void start(Group& g, const Setting (&table)[N]) {
  if (g.started) return;
  g.started = true;
  for (const Setting& s : table)
    if (s.kind != Kind::Long) g.image.blank(s.offset, s.textLength);
}

// Every setting that is 0 (a text that is blank) takes its default.
template <std::size_t N>
void applyDefaults(Image& image, const Setting (&table)[N]) {
  for (const Setting& s : table) {
    if (s.kind == Kind::Long) {
      if (image.getLong(s.offset) == 0) image.setLong(s.offset, s.defaultValue);
      continue;
    }
    // Blank the field properly: a created row holds zero bytes.
    std::string text = image.getText(s.offset, s.textLength);
    image.setText(s.offset, s.textLength, text.empty() ? s.defaultText : text);
    if (s.kind == Kind::Font && image.getLong(sizeOffset(s)) == 0)
      image.setLong(sizeOffset(s), s.defaultValue);
  }
}

// Load of a row with defaults: creates it when missing, raises the counter
// of row 1 to its floor, fills the defaults and writes the row back. A row
// held by another window leaves the image unchanged and is no failure.
template <std::size_t N>
bool load(Group& g, uint8_t row, const Setting (&table)[N]) {
  bool ok;
  {
    settings::ControlSession session;
    Image probe;
    if (settings::readRow(row, probe) == settings::RowState::Missing)
      settings::addRow(row, row == settings::GeneralRow ? settings::kCounterFloor : 0, Image{});
    ok = settings::rewriteRow(row, [&](uint32_t& counter, Image& stored) {
           if (row == settings::GeneralRow && counter < settings::kCounterFloor)
             counter = settings::kCounterFloor;
           applyDefaults(stored, table);
           g.image = stored;
         }) != settings::RowWrite::Failed;
  }
  if (!ok) settings::reportFailure();
  return ok;
}

// Save of a row; a row that is gone or cannot be written is a failure (one
// held by another window is left as it is).
bool save(const Group& g, uint8_t row) {
  bool ok = settings::saveRow(row, g.image);
  if (!ok) settings::reportFailure();
  return ok;
}

// Stores one setting in the image.
void set(Image& image, const Setting& s, int32_t value, const std::string& text) {
  switch (s.kind) {
    case Kind::Long:
      image.setLong(s.offset, value);
      break;
    case Kind::Text:
      image.setText(s.offset, s.textLength, text);
      break;
    case Kind::Font:
      image.setText(s.offset, s.textLength, text);
      image.setLong(sizeOffset(s), value);
      break;
  }
}

// Fetches one setting from the image.
void get(const Image& image, const Setting& s, int32_t& value, std::string& text) {
  switch (s.kind) {
    case Kind::Long:
      value = image.getLong(s.offset);
      break;
    case Kind::Text:
      text = image.getText(s.offset, s.textLength);
      break;
    case Kind::Font:
      text = image.getText(s.offset, s.textLength);
      value = image.getLong(sizeOffset(s));
      break;
  }
}

// Set and get of a general setting; an undefined xType offers to end the
// program, and going on sets nothing.
bool generalSetGet(bool isSet, int xType, int32_t& value, std::string& text) {
  const Setting* s = find(kGeneral, xType);
  if (!s) return settings::offerContinueOnInvalidXType();
  if (isSet)
    set(g_general.image, *s, value, text);
  else
    get(g_general.image, *s, value, text);
  return true;
}

// Set and get of a display setting; an undefined xType is ignored.
bool displaySetGet(bool isSet, int xType, int32_t& value, std::string& text) {
  const Setting* s = find(kDisplay, xType);
  if (!s) return true;
  if (isSet)
    set(g_display.image, *s, value, text);
  else
    get(g_display.image, *s, value, text);
  return true;
}

}  // namespace

// The general and display settings by action.
bool Konfig(int action, int xType, int32_t& value, std::string& text) {
  start(g_general, kGeneral);
  start(g_display, kDisplay);
  switch (action) {
    case 1:
      return load(g_general, settings::GeneralRow, kGeneral);
    case 2:
      return generalSetGet(true, xType, value, text);
    case 3:
      return generalSetGet(false, xType, value, text);
    case 4:
      return save(g_general, settings::GeneralRow);
    case 6:
      return load(g_display, settings::DisplayRow, kDisplay);
    case 7:
      return displaySetGet(true, xType, value, text);
    case 8:
      return displaySetGet(false, xType, value, text);
    case 9:
      return save(g_display, settings::DisplayRow);
    default:
      return true;
  }
}

namespace settings {
// Both images cleared; their texts are blanked again on the next call.
void resetGeneralImages() {
  g_general = Group{};
  g_display = Group{};
}
}  // namespace settings

// Every settings image as at process start (tests).
void resetSettings() {
  settings::resetGeneralImages();
  settings::resetWindowImages();
  settings::resetPathImages();
  settings::resetSpeeds();
}

}  // namespace vm
