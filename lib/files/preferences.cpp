/*
 * Keeps editable copies of the stored settings for a window and writes them back on request. The
 * constructor raises the busy count, reads the settings through Konfig and the directories from
 * their globals into values, and snapshots them in loaded_. Edits change only values, some through
 * checking setters; save() then compares them with the snapshot, and the directories with the
 * globals, to choose what to write. close() lowers the busy count once, and the destructor calls
 * it too. The free functions translate between list texts and stored numbers and build a sample
 * thread tree.
 */
#include "lib/files/preferences.h"

#include <filesystem>
#include <system_error>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// The limit on a directory after trailing blanks are cut; exactly 100 characters still pass in
// setDirectory().
constexpr std::size_t kPathLength = 100;
// The first argument of Konfig picks both the operation and the group: 1 to 4 work on general
// settings, 6 to 9 on display settings.
enum Action : int { GenLoad = 1, GenSet = 2, GenGet = 3, GenSave = 4 };
enum DisplayAction : int { DisLoad = 6, DisSet = 7, DisGet = 8, DisSave = 9 };

// Konfig hands back number and text by reference; a numeric setting needs only v, so t is dropped.
// If the call leaves v alone, the result is 0.
int32_t general(int x) {
  int32_t v = 0;
  std::string t;
  (void)Konfig(GenGet, x, v, t);  // a defined general setting
  return v;
}
std::string generalText(int x) {
  int32_t v = 0;
  std::string t;
  (void)Konfig(GenGet, x, v, t);
  return t;
}
int32_t display(int x) {
  int32_t v = 0;
  std::string t;
  (void)Konfig(DisGet, x, v, t);
  return v;
}
// One call fills both halves of the setting, the size as its number and the name as its text.
FontSetting font(int x) {
  FontSetting f;
  (void)Konfig(DisGet, x, f.size, f.name);
  return f;
}

// The position is the index into PreferenceValues::fonts, for loading and saving alike, so the
// order must match that array.
const int kFontTypes[4] = {33, 34, 35, 36};

}  // namespace

const std::vector<std::string>& dateFormatNames() {
  static const std::vector<std::string> names = {"mm-dd-yyyy", "dd-mm-yyyy", "yyyy-mm-dd",
                                                 "Windows setting"};
  return names;
}
// The values pair with dateFormatNames() by position: "yyyy-mm-dd" at index 2 gives 10. The loop
// runs over the names, so a name added there needs its value here at the same index, or the read
// goes past the array.
int32_t dateFormatValue(const std::string& name) {
  static const int32_t values[] = {2, 6, 10, 17};
  for (std::size_t i = 0; i < dateFormatNames().size(); ++i)
    if (dateFormatNames()[i] == name) return values[i];
  return 0;
}
// Searches by way of dateFormatValue(), so the pairing is held in one place. A value that no name
// maps to, such as 0, gives an empty text.
std::string dateFormatName(int32_t value) {
  for (const auto& n : dateFormatNames())
    if (dateFormatValue(n) == value) return n;
  return "";
}
const std::vector<std::string>& timeFormatNames() {
  static const std::vector<std::string> names = {"hh:mm", "hh:mmXM", "Windows setting"};
  return names;
}
std::string timePictureOf(int32_t timeFormat) {
  return timeFormat == 1 ? "@T1" : timeFormat == 3 ? "@T3" : "@T7";
}

// Line i gets number 123456 + i and day 71200 + i. With format 2 the second line is "Boris Keller
// 123457" at depth 1; format 1 and unknown formats leave the sender alone.
std::vector<SampleTreeLine> sampleThreadTree(int32_t format, const std::string& datePicture) {
  struct Sample {
    int depth;
    const char* sender;
  };
  static const Sample samples[4] = {
      {0, "Anna Lindqvist"}, {1, "Boris Keller"}, {2, "Anna Lindqvist"}, {1, "Carla Mendes"}};
  std::vector<SampleTreeLine> lines;
  for (int i = 0; i < 4; ++i) {
    std::string text = samples[i].sender;
    const std::string number = std::to_string(123456 + i);
    std::string day = formatDate(71200 + i, datePicture);
    // Pads a short date and cuts a long one, so that in format 5 the number starts at the same
    // distance from the sender's end on each line.
    day.resize(10, ' ');
    switch (format) {
      case 2:
        text += " " + number;
        break;
      case 3:
        text += " " + day;
        break;
      case 4:
        text += " " + number + " " + day;
        break;
      case 5:
        text += " " + day + " " + number;
        break;
      default:
        break;
    }
    lines.push_back({samples[i].depth, text});
  }
  return lines;
}

// Paired by position with timeFormatNames(), under the same rule as the date formats: "hh:mmXM" at
// index 1 gives 3.
int32_t timeFormatValue(const std::string& name) {
  static const int32_t values[] = {1, 3, 7};
  for (std::size_t i = 0; i < timeFormatNames().size(); ++i)
    if (timeFormatNames()[i] == name) return values[i];
  return 0;
}
std::string timeFormatName(int32_t value) {
  for (const auto& n : timeFormatNames())
    if (timeFormatValue(n) == value) return n;
  return "";
}

Preferences::Preferences() {
  NextTask(BusyRaise);
  PreferenceValues& v = values;
  v.toolTips = general(2);
  v.locatorDelay = general(3);
  v.defaultDatabase = static_cast<uint32_t>(general(6));
  v.dateFormat = general(10);
  v.timeFormat = general(13);
  v.importType = general(12);
  v.importPath = generalText(14);
  v.treeFormat = general(16);
  v.defaultMailbox = static_cast<uint32_t>(general(19));
  // Consecutive setting numbers map to array positions: 22 to 25 for the colors, 26 to 30 for the
  // speeds. save() uses the same arithmetic.
  for (int i = 0; i < 4; ++i) v.colors[i] = display(22 + i);
  for (int i = 0; i < 5; ++i) v.speeds[i] = display(26 + i);
  v.showTime = display(32);
  for (int i = 0; i < 4; ++i) v.fonts[i] = font(kFontTypes[i]);
  v.floating = display(37);
  v.browseTab = display(38);
  v.mailTab = display(39);
  v.treeOpening = display(40);
  v.notMaximized = display(42);
  v.restrictFrom = display(46);
  v.restrictTo = display(47);
  v.deactivateTasks = display(48);
  v.tempDir = Mem.TempDir;
  v.fileDir = Mem.FileDir;
  v.indexDir = MasIdxPath;
  // Taken before the default mailbox is corrected below. A corrected mailbox therefore counts as a
  // change, and save() stores it even if the user edits nothing.
  loaded_ = v;
  for (const auto& row : databaseRows(1, 2, DatabaseOrder::ByName))
    mailboxes_.push_back({row.id, row.name});
  if (!mailboxes_.empty()) {
    bool found = false;
    for (const auto& m : mailboxes_) found = found || m.id == v.defaultMailbox;
    if (!found) v.defaultMailbox = mailboxes_.front().id;
  }
  for (const auto& row : databaseRows(0, 0, DatabaseOrder::ByName))
    if (row.id == v.defaultDatabase) defaultDatabaseName = row.name;
}

Preferences::~Preferences() { close(); }

// open_ makes a second call harmless: an explicit close() followed by the destructor lowers the
// busy count once, matching the single raise in the constructor.
void Preferences::close() {
  if (!open_) return;
  open_ = false;
  NextTask(BusyLower);
}

// Checks only the form of the path and stores it without trailing blanks; the directory itself is
// created in save(). Any xType other than 17 or 18 sets indexDir.
bool Preferences::setDirectory(int xType, const std::string& path) {
  std::string p(clip(path));
  std::string why;
  if (p.empty() || p[0] != '/')
    why = "The directory " + p + " is not a full path.\r\nPlease give it from the root (/).";
  else if (p.size() > kPathLength)
    why = "The directory " + p + " is longer than " + std::to_string(kPathLength) +
          " characters.\r\nPlease choose a shorter path.";
  if (!why.empty()) {
    message(why, "Directory not accepted", Icon::Exclamation);
    return false;
  }
  (xType == 17 ? values.tempDir : xType == 18 ? values.fileDir : values.indexDir) = p;
  return true;
}

bool Preferences::setLocatorDelay(double seconds) {
  // The comparison is false for a NaN too.
  if (!(seconds >= 0 && seconds <= 9999.99)) return false;
  // Adding 0.5 before the cut to an integer rounds to the nearest tenth: 1.26 seconds becomes 13.1
  // and is stored as 13.
  values.locatorDelay = static_cast<int32_t>(seconds * 10 + 0.5);
  return true;
}

// A From of 0 means no start is set, so any end is accepted; an end equal to From is accepted too.
bool Preferences::setRestrictTo(int32_t clock) {
  if (values.restrictFrom != 0 && clock < values.restrictFrom) return false;
  values.restrictTo = clock;
  return true;
}

void Preferences::resetWindowDefaults() {
  WindowRect r;
  int16_t widths[5] = {};
  (void)WindowPos(5, 0, r);
  (void)WindowPos2(5, 0, r);
  (void)ListCol(5, nullptr, 0, 0, widths);
}

// Directories come first, then the general and the display group. Each of the four possible row
// writes adds 1 only when its call reports success, so the result lies between 0 and 4.
int Preferences::save() {
  PreferenceValues& v = values;
  int rows = 0;
  // The directories: each one that changed is made when missing; one that
  // cannot be made is refused with a message and keeps its old value.
  struct Dir {
    int xType;
    std::string* value;
    std::string* global;
  } dirs[] = {{17, &v.tempDir, &Mem.TempDir},
              {18, &v.fileDir, &Mem.FileDir},
              {44, &v.indexDir, &MasIdxPath}};
  bool pathsChanged = false, indexChanged = false;
  for (Dir& d : dirs) {
    const std::string wanted(clip(*d.value));
    // Compared with the directory now in force rather than with loaded_, ignoring trailing blanks
    // on both sides.
    if (wanted == clip(*d.global)) continue;
    // Names differing only in case are other directories here: the one
    // typed is made when missing, like any other.
    std::error_code ec;
    std::filesystem::create_directories(wanted, ec);
    // An existing directory is no error for create_directories, so it passes. On a refusal the
    // copy returns to the directory in force, and the loop goes on with the others.
    if (ec || !std::filesystem::is_directory(wanted, ec)) {
      message("The directory " + wanted + " cannot be created:\r\n" + ec.message() +
                  "\r\nThe setting keeps " + *d.global + ".",
              "Directory not accepted", Icon::Exclamation);
      *d.value = *d.global;
      continue;
    }
    // 17 and 18 are written together through AutoPath, 44 through KVVars, so each flag stands for
    // one row to save.
    if (d.xType == 44)
      indexChanged = true;
    else
      pathsChanged = true;
    *d.global = wanted;
  }
  // The rows are read first, so that a row holds every one of its
  // directories when it is written back.
  if (pathsChanged) {
    std::string t;
    (void)AutoPath(1, 0, t);  // a load always succeeds
    t = Mem.TempDir;
    (void)AutoPath(2, 17, t);
    t = Mem.FileDir;
    (void)AutoPath(2, 18, t);
    rows += AutoPath(4, 0, t) ? 1 : 0;
  }
  if (indexChanged) {
    std::string t;
    (void)KVVars(1, 0, t);
    t = MasIdxPath;
    (void)KVVars(2, 44, t);
    rows += KVVars(4, 0, t) ? 1 : 0;
  }
  const PreferenceValues& o = loaded_;
  // Konfig takes its number and text by reference, so the lambda passes its own copy of the value
  // and a throwaway text.
  auto setG = [](int x, int32_t value) {
    std::string t;
    (void)Konfig(GenSet, x, value, t);
  };
  auto setD = [](int x, int32_t value) {
    std::string t;
    (void)Konfig(DisSet, x, value, t);
  };
  // One difference is enough to set the whole group again and save it once. A new general setting
  // has to be added to the constructor, this comparison and the block below; one left out here
  // would not trigger a save by itself.
  const bool generalChanged = v.toolTips != o.toolTips || v.locatorDelay != o.locatorDelay ||
                              v.defaultDatabase != o.defaultDatabase ||
                              v.dateFormat != o.dateFormat || v.timeFormat != o.timeFormat ||
                              v.importType != o.importType || v.importPath != o.importPath ||
                              v.treeFormat != o.treeFormat || v.defaultMailbox != o.defaultMailbox;
  if (generalChanged) {
    setG(2, v.toolTips);
    setG(3, v.locatorDelay);
    setG(6, static_cast<int32_t>(v.defaultDatabase));
    setG(10, v.dateFormat);
    setG(13, v.timeFormat);
    setG(12, v.importType);
    int32_t none = 0;
    std::string path = v.importPath;
    (void)Konfig(GenSet, 14, none, path);
    setG(16, v.treeFormat);
    setG(19, static_cast<int32_t>(v.defaultMailbox));
    int32_t n = 0;
    std::string t;
    rows += Konfig(GenSave, 0, n, t) ? 1 : 0;
  }
  bool displayChanged = false;
  // Colors and fonts share the loop because both arrays have four entries; a font differs when its
  // name or its size does.
  for (int i = 0; i < 4; ++i)
    displayChanged = displayChanged || v.colors[i] != o.colors[i] || !(v.fonts[i] == o.fonts[i]);
  for (int i = 0; i < 5; ++i) displayChanged = displayChanged || v.speeds[i] != o.speeds[i];
  displayChanged = displayChanged || v.showTime != o.showTime || v.floating != o.floating ||
                   v.browseTab != o.browseTab || v.mailTab != o.mailTab ||
                   v.treeOpening != o.treeOpening || v.notMaximized != o.notMaximized ||
                   v.restrictFrom != o.restrictFrom || v.restrictTo != o.restrictTo ||
                   v.deactivateTasks != o.deactivateTasks;
  if (displayChanged) {
    setD(37, v.floating);
    setD(40, v.treeOpening);
    setD(46, v.restrictFrom);
    setD(47, v.restrictTo);
    setD(48, v.deactivateTasks);
    setD(42, v.notMaximized);
    for (int i = 0; i < 4; ++i) {
      std::string name = v.fonts[i].name;
      int32_t size = v.fonts[i].size;
      (void)Konfig(DisSet, kFontTypes[i], size, name);
    }
    for (int i = 0; i < 4; ++i) setD(22 + i, v.colors[i]);
    for (int i = 0; i < 5; ++i) setD(26 + i, v.speeds[i]);
    setD(32, v.showTime);
    setD(38, v.browseTab);
    setD(39, v.mailTab);
    (void)SpeedVal(2, 0, 0);
    int32_t n = 0;
    std::string t;
    rows += Konfig(DisSave, 0, n, t) ? 1 : 0;
  }
  // The saved state becomes the new basis for comparison, so another save() without edits in
  // between writes nothing and returns 0.
  loaded_ = v;
  return rows;
}

}  // namespace vm
