// SaveFileList and LoadFileList: the chosen files and masks of a predefined
// import in FileList.
#include "lib/import/file_lists.h"

#include <algorithm>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/import/file_selection.h"
#include "lib/import/import_run.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

constexpr std::size_t kSpecLength = sizeof(FileListRecord{}.FILESPEC);
constexpr std::size_t kMasksLength = 254;
constexpr std::size_t kFileListLength = 64000;

// Builds the keys under the file's lock; a duplicate entry is no
// error.
bool buildKeysLocked(store::RecordFile& file) {
  if (file.lock(5) != store::Ok) {
    if (!unattended())
      message(file.lastErrorText() + "\r\nImport file list can not be built!", "Key Build Error!",
              Icon::Exclamation);
    return false;
  }
  int code = file.buildKeys();
  std::string text = file.lastErrorText();
  file.unlock();
  if (code == store::Ok || code == store::DuplicateKey) return true;
  if (!unattended())
    message(
        (text.empty() ? store::errorText(code) : text) + "\r\nImport file list can not be built!",
        "Key Build Error!", Icon::Exclamation);
  return false;
}

}  // namespace

std::vector<std::string> fileListPieces(const std::string& list) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece(trim(std::string_view(list).substr(start, end - start)));
    if (piece.size() > kSpecLength) piece.resize(kSpecLength);
    bool repeated = false;
    for (const auto& p : pieces) repeated = repeated || equalNoCase(p, piece);
    if (!piece.empty() && !repeated) pieces.push_back(piece);
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> fileNamePieces(const std::string& list) {
  std::vector<std::string> pieces;
  for (std::string name : splitFileList(list)) {
    if (name.size() > kSpecLength) name.resize(kSpecLength);
    if (std::find(pieces.begin(), pieces.end(), name) == pieces.end()) pieces.push_back(name);
  }
  return pieces;
}

bool SaveFileList(int method, uint32_t procedureId) {
  if (method < 0 || method > 2) return true;
  const std::string& list = method == 2 ? ImportRun.ImpFileList : ImportRun.ImpMasks;
  // A list of one character names nothing that could be imported.
  if (clip(list).size() <= 1) return true;
  std::vector<std::string> pieces = method == 2 ? fileNamePieces(list) : fileListPieces(list);
  if (pieces.empty()) return true;
  auto& file = FileList();
  store::Transaction tx;
  tx.begin({&file}, 5);
  if (CheckTransaction(tx)) return false;
  for (const auto& piece : pieces) {
    file.clear();
    file.rec().ID = procedureId;
    setField(file.rec().FILESPEC, piece);
    if (!UppDat(file, OpAppend, TransactionMode)) return false;  // rolled back
  }
  if (tx.commit() != store::Ok) {
    if (!unattended())
      message("Record add error!\r\n" + tx.lastErrorText(), clipped(file.openName()),
              Icon::Exclamation);
    return false;
  }
  return buildKeysLocked(file);
}

bool LoadFileList(int method, uint32_t procedureId) {
  OP_CLOSE(OpenShared, {27});
  auto& file = FileList();
  std::string& target = method == 2 ? ImportRun.ImpFileList : ImportRun.ImpMasks;
  const std::size_t limit = method == 2 ? kFileListLength : kMasksLength;
  target.clear();
  file.clear();
  file.rec().ID = procedureId;
  file.setFrom(FLI::IDKEY);
  int found = 0;
  while (file.next() == store::Ok && file.rec().ID == procedureId) {
    if (found++ > 0) target += ';';
    target += fieldText(file.rec().FILESPEC);
  }
  if (target.size() > limit) target.resize(limit);
  OP_CLOSE(CloseCounted, {27});
  return found > 0;
}

}  // namespace vm
