// The directory settings: AutoPath (row 4: the temporary import directory
// and the base of the database directories) and KVVars (row 10: the base of
// the word-index directories).
#include "lib/files/globals.h"
#include "lib/files/settings.h"
#include "lib/files/settings_row.h"

namespace vm {
namespace {

using settings::Image;

constexpr std::size_t kPathLength = 100;

// A directory setting and how its default is formed.
struct PathSetting {
  int xType;
  std::size_t offset;
  std::string (*defaultValue)();
};

// Defaults: the temporary directory below the program directory, the
// database base the program directory, the word-index base the database base.
std::string tempDefault() { return Mem.Net + "/TEMP"; }
std::string fileDirDefault() { return Mem.Net; }
std::string wordIndexDefault() { return Mem.FileDir; }

const PathSetting kAutoPath[] = {{17, 0, tempDefault}, {18, 100, fileDirDefault}};
const PathSetting kKVVars[] = {{44, 0, wordIndexDefault}};

// The image of one row and whether its texts were blanked yet.
struct Group {
  Image image;
  bool started = false;
};

Group g_paths;
Group g_wordIndex;

// The setting of an xType; nullptr when the accessor does not define it.
template <std::size_t N>
const PathSetting* find(const PathSetting (&table)[N], int xType) {
  for (const PathSetting& s : table)
    if (s.xType == xType) return &s;
  return nullptr;
}

// Load: the row as stored, or a new row with the defaults. A row that
// cannot be read leaves the image cleared. Always true.
template <std::size_t N>
bool load(Group& g, uint8_t row, const PathSetting (&table)[N]) {
  settings::ControlSession session;
  Image image;
  switch (settings::readRow(row, image)) {
    case settings::RowState::Found:
      break;
    case settings::RowState::Missing:
      for (const PathSetting& s : table) image.setText(s.offset, kPathLength, s.defaultValue());
      settings::addRow(row, 0, image);
      break;
    case settings::RowState::Unreadable:
      image = Image{};
      break;
  }
  g.image = image;
  for (const PathSetting& s : table)  // zero bytes of a cleared row are blanks
    g.image.setText(s.offset, kPathLength, g.image.getText(s.offset, kPathLength));
  return true;
}

// The accessor shared by both groups.
template <std::size_t N>
bool accessor(Group& g, uint8_t row, const PathSetting (&table)[N], int action, int xType,
              std::string& text) {
  if (!g.started) {
    g.started = true;
    for (const PathSetting& s : table) g.image.blank(s.offset, kPathLength);
  }
  switch (action) {
    case 1:
      return load(g, row, table);
    case 4: {
      bool ok = settings::saveRow(row, g.image);
      if (!ok) settings::reportFailure();
      return ok;
    }
    case 2:
    case 3:
      break;
    default:
      return true;
  }
  const PathSetting* s = find(table, xType);
  if (!s) return settings::offerContinueOnInvalidXType();
  if (action == 2)
    g.image.setText(s->offset, kPathLength, text);
  else
    text = g.image.getText(s->offset, kPathLength);
  return true;
}

}  // namespace

// The temporary and database directories (row 4).
bool AutoPath(int action, int xType, std::string& text) {
  return accessor(g_paths, settings::PathsRow, kAutoPath, action, xType, text);
}

// The word-index directory (row 10).
bool KVVars(int action, int xType, std::string& text) {
  return accessor(g_wordIndex, settings::WordIndexRow, kKVVars, action, xType, text);
}

namespace settings {
// Both images cleared; their texts are blanked again on the next call.
void resetPathImages() {
  g_paths = Group{};
  g_wordIndex = Group{};
}
}  // namespace settings

}  // namespace vm
