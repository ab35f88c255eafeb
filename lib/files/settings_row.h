#pragma once
// The settings images and their rows in the Control file: the byte layout of
// an image (little-endian LONG and SHORT values, blank-padded texts at fixed
// offsets) and the load, add and save of a row. Internal to the settings.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vm::settings {

constexpr std::size_t kImageSize = 200;
constexpr uint32_t kCounterFloor = 250000;

// The 200 bytes of one settings row.
struct Image {
  std::array<uint8_t, kImageSize> bytes{};

  int32_t getLong(std::size_t offset) const;
  void setLong(std::size_t offset, int32_t value);
  int16_t getShort(std::size_t offset) const;
  void setShort(std::size_t offset, int16_t value);
  // The text clipped of trailing blanks (zero bytes count as blanks).
  std::string getText(std::size_t offset, std::size_t length) const;
  // The text cut to the length and blank-padded.
  void setText(std::size_t offset, std::size_t length, std::string_view text);
  // Blanks a text field.
  void blank(std::size_t offset, std::size_t length) { setText(offset, length, {}); }
};

// Control row numbers.
enum Row : uint8_t {
  GeneralRow = 1,
  WindowDefaultsRow = 2,
  WindowUserRow = 3,
  PathsRow = 4,
  ColumnDefaultsRow = 5,
  ColumnUserRow = 6,
  Window2DefaultsRow = 7,
  Window2UserRow = 8,
  DisplayRow = 9,
  WordIndexRow = 10,
};

// Keeps the Control file open (counted) for its lifetime.
class ControlSession {
 public:
  ControlSession();
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;
};

enum class RowState { Found, Missing, Unreadable };

// Reads the row into the image (the file is open).
RowState readRow(uint8_t row, Image& image);
// Adds the row with the counter value and the image (report mode 7).
bool addRow(uint8_t row, uint32_t counter, const Image& image);
enum class RowWrite { Written, NotHeld, Failed };
// Reads and holds the row, applies update to the held record, writes it.
// NotHeld when another window holds the row (HoldRec has said so; nothing
// was changed and update was not called), Failed when the row is gone or
// unreadable or the write fails. update
// may change the counter and the image before the write.
RowWrite rewriteRow(uint8_t row,
                    const std::function<void(uint32_t& counter, Image& image)>& update);
// Saves the image into its row: hold, copy, write. The counter stays. A row
// held by another window is left as it is and is no failure.
bool saveRow(uint8_t row, const Image& image);

// The box of a failed load or save (not while a task runs unattended).
void reportFailure();
// The box of an undefined xType: true when the user chose to continue;
// ending the program goes through halt().
bool offerContinueOnInvalidXType();

// Each group's images back to their start state (resetSettings).
void resetGeneralImages();
void resetWindowImages();
void resetPathImages();
void resetSpeeds();

}  // namespace vm::settings
