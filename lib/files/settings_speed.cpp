// Batch sizes from the speed levels of the display settings, and the date
// and time pictures of the general settings.
#include <array>

#include "lib/files/settings.h"
#include "lib/files/settings_row.h"

namespace vm {
namespace {

constexpr int kFirstKind = 26;
constexpr int kLastKind = 31;

// Batch sizes of one kind for the levels 1 to 7, and the fallback for a
// level outside that range.
struct SpeedRow {
  int kind;
  int levelSetting;  // display xType holding the level
  std::array<int32_t, 7> sizes;
  int32_t fallback;
  bool keepOnBadLevel;  // the fallback is "unchanged"
};

const SpeedRow kSpeeds[] = {
    {26, 26, {50, 100, 250, 500, 750, 1000, 1250}, 500, false},
    {27, 27, {50, 100, 200, 275, 350, 500, 700}, 300, false},
    {28, 28, {1, 3, 7, 10, 20, 30, 40}, 4, false},
    {29, 29, {1, 3, 7, 10, 20, 30, 40}, 4, false},
    {30, 30, {8, 16, 30, 50, 70, 85, 100}, 4, false},
    {31, 30, {10, 20, 20, 25, 25, 50, 50}, 25, true},
};

// The batch sizes of kinds 26 to 31 until the first derivation: the
// fallbacks (messages per reader call: the size of the default level 4).
std::array<int32_t, 6> startSizes() {
  std::array<int32_t, 6> sizes{};
  for (const SpeedRow& r : kSpeeds) sizes[r.kind - kFirstKind] = r.fallback;
  return sizes;
}

std::array<int32_t, 6> g_sizes = startSizes();

// Action 2: each kind's size from its level; a level outside 1 to 7 gives
// the fallback (or leaves the size, for the reader calls).
void deriveSizes() {
  for (const SpeedRow& r : kSpeeds) {
    int32_t level = 0;
    std::string unused;
    // An undefined display setting is ignored and leaves the level 0.
    (void)Konfig(8, r.levelSetting, level, unused);
    int32_t& size = g_sizes[r.kind - kFirstKind];
    if (level >= 1 && level <= 7)
      size = r.sizes[level - 1];
    else if (!r.keepOnBadLevel)
      size = r.fallback;
  }
}

}  // namespace

// A general setting's value (image only).
int32_t generalSetting(int xType) {
  int32_t value = 0;
  std::string unused;
  // An undefined general setting has offered to end the program; the value
  // stays 0.
  (void)Konfig(3, xType, value, unused);
  return value;
}

// Derives (2) or returns (3) the batch sizes.
int32_t SpeedVal(int action, int kind, int32_t defaultValue) {
  if (action == 2) {
    deriveSizes();
    return 1;
  }
  if (action == 3 && kind >= kFirstKind && kind <= kLastKind) return g_sizes[kind - kFirstKind];
  return defaultValue;
}

// The date format setting with its description and picture.
int32_t SetDate(std::string& description, std::string& picture) {
  description.clear();
  picture.clear();
  int32_t format = generalSetting(10);
  switch (format) {
    case 2:
      description = "mm-dd-yyyy";
      picture = "@D2-";
      break;
    case 6:
      description = "dd-mm-yyyy";
      picture = "@D6-";
      break;
    case 10:
      description = "yyyy-mm-dd";
      picture = "@D10-";
      break;
    case 17:
      description = "Windows setting";
      picture = "@D17";
      break;
    default:
      break;
  }
  return format;
}

// The time format setting with its description and picture.
int32_t SetTime(std::string& description, std::string& picture) {
  description.clear();
  picture.clear();
  int32_t format = generalSetting(13);
  switch (format) {
    case 1:
      description = "hh:mm";
      picture = "@T1";
      break;
    case 3:
      description = "hh:mmXM";
      picture = "@T3";
      break;
    case 7:
      description = "Windows setting";
      picture = "@T7";
      break;
    default:
      break;
  }
  return format;
}

namespace settings {
// The batch sizes as before the first derivation.
void resetSpeeds() { g_sizes = startSizes(); }
}  // namespace settings

}  // namespace vm
