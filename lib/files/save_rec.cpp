// SaveRec: the optimistic change check of the update forms. A record changed
// by another user since the form read it is never overwritten.
#include <cstring>

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "platform/core/messages.h"

namespace vm {
namespace {

// The record buffer's bytes.
std::string bufferBytes(store::RecordFile& file) {
  return std::string(reinterpret_cast<const char*>(file.buffer()), file.decl().recordSize);
}

void setBuffer(store::RecordFile& file, const std::string& bytes) {
  std::memcpy(file.buffer(), bytes.data(),
              std::min<std::size_t>(bytes.size(), file.decl().recordSize));
}

// The form's first call: snapshot twice; the position for change and delete.
std::string firstCall(store::RecordFile& file, std::vector<std::string>& snapshots, int request,
                      const std::function<void()>& refresh) {
  snapshots.assign(2, bufferBytes(file));
  if (refresh) refresh();
  return request == 1 ? std::string() : std::to_string(file.position());
}

// The position kept by the form, 0 when it is not a number.
store::Position parsePosition(const std::string& text) {
  store::Position p = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    p = p * 10 + (c - '0');
  }
  return p;
}

}  // namespace

std::string SaveRec(store::RecordFile& file, std::vector<std::string>& snapshots, bool first,
                    int request, const std::string& position,
                    const std::function<void()>& refresh) {
  if (first) return firstCall(file, snapshots, request, refresh);
  if (request != 2 && request != 3) return "OK";
  if (snapshots.size() < 2) snapshots.resize(2);
  snapshots[1] = bufferBytes(file);
  if (!HoldRec(file, 0, false, parsePosition(position))) return {};
  if (bufferBytes(file) != snapshots[0]) {
    if (!unattended())
      message("The record has just been changed by another user!\r\nTry again!", "Warning!",
              Icon::Exclamation);
    snapshots[0] = bufferBytes(file);
    if (refresh) refresh();
    file.release();
    return {};
  }
  bool written;
  if (request == 2) {
    setBuffer(file, snapshots[1]);
    written = UppDat(file, OpPut, ReportMode);
  } else {
    written = UppDat(file, OpDelete, ReportMode);
  }
  return written ? "OK" : "0";
}

}  // namespace vm
