#include "lib/files/settings_row.h"

#include <cstring>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/store/transaction.h"

namespace vm::settings {
namespace {

constexpr const char* kInvalidXType = "Internal Error - invalid xType";

}  // namespace

// ---- image layout ----

// LONG values: four bytes, little-endian.
int32_t Image::getLong(std::size_t o) const {
  uint32_t v = uint32_t(bytes[o]) | uint32_t(bytes[o + 1]) << 8 | uint32_t(bytes[o + 2]) << 16 |
               uint32_t(bytes[o + 3]) << 24;
  return static_cast<int32_t>(v);
}

void Image::setLong(std::size_t o, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

// SHORT values: two bytes, little-endian.
int16_t Image::getShort(std::size_t o) const {
  return static_cast<int16_t>(uint16_t(bytes[o]) | uint16_t(bytes[o + 1]) << 8);
}

void Image::setShort(std::size_t o, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  bytes[o] = static_cast<uint8_t>(v);
  bytes[o + 1] = static_cast<uint8_t>(v >> 8);
}

// Texts: blank-padded; a cleared row holds zero bytes, read as blanks.
std::string Image::getText(std::size_t o, std::size_t length) const {
  std::string text(reinterpret_cast<const char*>(bytes.data()) + o, length);
  for (char& c : text)
    if (c == '\0') c = ' ';
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void Image::setText(std::size_t o, std::size_t length, std::string_view text) {
  std::size_t n = std::min(length, text.size());
  if (n > 0) std::memcpy(bytes.data() + o, text.data(), n);
  std::memset(bytes.data() + o + n, ' ', length - n);
}

// ---- rows of the Control file ----

// A counted open and close of the Control file.
ControlSession::ControlSession() { OP_CLOSE(OpenShared, {FileNo::Control}); }
ControlSession::~ControlSession() { OP_CLOSE(CloseCounted, {FileNo::Control}); }

// Reads the row by its key.
RowState readRow(uint8_t row, Image& image) {
  auto& file = Control();
  file.rec().ID = row;
  int error = file.get(CTL::IdKey);
  if (error == store::NoRecord) return RowState::Missing;
  if (error != store::Ok) return RowState::Unreadable;
  std::memcpy(image.bytes.data(), file.rec().CTLFIELD, kImageSize);
  return RowState::Found;
}

// Adds a row built from the image.
bool addRow(uint8_t row, uint32_t counter, const Image& image) {
  auto& file = Control();
  file.clear();
  file.rec().ID = row;
  file.rec().NEXTNUMBER = counter;
  std::memcpy(file.rec().CTLFIELD, image.bytes.data(), kImageSize);
  return UppDat(file, OpAdd, ReportMode);
}

// Holds the row, lets the caller change it, writes it back. The read and
// the write share one write transaction, so that an id drawn by another
// process in between is never written back over (row 1 carries the
// counter). Inside a caller's transaction that one serves.
RowWrite rewriteRow(uint8_t row,
                    const std::function<void(uint32_t& counter, Image& image)>& update) {
  auto& file = Control();
  store::Transaction tx;
  const bool own = tx.begin({&file}, 5) == 0;
  file.rec().ID = row;
  // A row held by another window is left to it; a row that is gone or
  // cannot be read is a failure.
  if (!HoldRec(file, CTL::IdKey, true))
    return file.lastError() == store::Held ? RowWrite::NotHeld : RowWrite::Failed;
  Image image;
  std::memcpy(image.bytes.data(), file.rec().CTLFIELD, kImageSize);
  uint32_t counter = file.rec().NEXTNUMBER;
  update(counter, image);
  file.rec().NEXTNUMBER = counter;
  std::memcpy(file.rec().CTLFIELD, image.bytes.data(), kImageSize);
  if (!UppDat(file, OpPut, ReportMode)) return RowWrite::Failed;
  return !own || tx.commit() == 0 ? RowWrite::Written : RowWrite::Failed;
}

// Saves an image; the counter read with the row is written back unchanged.
bool saveRow(uint8_t row, const Image& image) {
  ControlSession session;
  return rewriteRow(row, [&](uint32_t&, Image& stored) { stored = image; }) != RowWrite::Failed;
}

// ---- messages ----

// The box of a load or save that failed.
void reportFailure() {
  if (unattended()) return;
  message("The control file is not available - no access to application!", "Fatal Error!",
          Icon::Stop);
}

// The runtime's stop box: Abort ends the program, Ignore goes on. A task
// running unattended shows nothing and goes on.
bool offerContinueOnInvalidXType() {
  if (unattended()) return true;
  unsigned answer = message(kInvalidXType, "Vellumar", Icon::Stop, BtnAbort | BtnIgnore, BtnIgnore);
  if (answer == BtnAbort) halt(kInvalidXType);
  return true;
}

}  // namespace vm::settings
