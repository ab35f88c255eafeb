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
  // Each way out after a successful lock passes the unlock below, so the file does not stay locked
  // when the build fails.
  if (file.lock(5) != store::Ok) {
    if (!unattended())
      message(file.lastErrorText() + "\r\nImport file list can not be built!", "Key Build Error!",
              Icon::Exclamation);
    return false;
  }
  int code = file.buildKeys();
  // The text is fetched before unlock(), a further call on the same file that could replace the
  // last error.
  std::string text = file.lastErrorText();
  file.unlock();
  if (code == store::Ok || code == store::DuplicateKey) return true;
  if (!unattended())
    message(
        (text.empty() ? store::errorText(code) : text) + "\r\nImport file list can not be built!",
        "Key Build Error!", Icon::Exclamation);
  return false;
}

// The pieces of a list as FileList records hold them: cut to the record's
// field and each once (same says when two pieces are one).
std::vector<std::string> recordPieces(const std::string& list, bool dropLeadingBlanks,
                                      bool (*same)(std::string_view, std::string_view)) {
  std::vector<std::string> pieces;
  for (std::string piece : splitFileList(list)) {
    if (dropLeadingBlanks) piece = std::string(trim(piece));
    // Cut before the comparison, so two pieces that differ only beyond the field's length count as
    // one and give one record. The first of them keeps its place.
    if (piece.size() > kSpecLength) piece.resize(kSpecLength);
    if (std::none_of(pieces.begin(), pieces.end(),
                     [&](const std::string& p) { return same(p, piece); }))
      pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace

// Masks lose surrounding blanks and compare without case: "*.txt; *.TXT" gives the single piece
// "*.txt".
std::vector<std::string> fileListPieces(const std::string& list) {
  return recordPieces(list, true, equalNoCase);
}

// Blanks at the ends are kept here because they can be part of a file name.
std::vector<std::string> fileNamePieces(const std::string& list) {
  return recordPieces(list, false, [](std::string_view a, std::string_view b) { return a == b; });
}

bool SaveFileList(int method, uint32_t procedureId) {
  if (method < 0 || method > 2) return true;
  const std::string& list = method == 2 ? ImportRun.ImpFileList : ImportRun.ImpMasks;
  // A list of one character names nothing that could be imported.
  if (clip(list).size() <= 1) return true;
  // All pieces are worked out before the transaction starts, so a list without any leaves the file
  // untouched.
  std::vector<std::string> pieces = method == 2 ? fileNamePieces(list) : fileListPieces(list);
  if (pieces.empty()) return true;
  auto& file = FileList();
  store::Transaction tx;
  tx.begin({&file}, 5);
  if (CheckTransaction(tx)) return false;
  for (const auto& piece : pieces) {
    // The buffer is cleared for each piece so that nothing of the record before it is carried into
    // the new one.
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
  // The records are appended first and the keys built once after the commit. A failure here
  // returns false although the records are already stored; LoadFileList reads by key and depends
  // on this step.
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
  // The walk starts at the procedure's id in key order, so its records lie together and the first
  // one with another id ends the loop.
  file.setFrom(FLI::IDKEY);
  int found = 0;
  while (file.next() == store::Ok && file.rec().ID == procedureId) {
    // The separator depends on the number of records and not on the text so far: two records
    // "*.txt" and "*.msg" give "*.msg;*.txt" in sorted order.
    if (found++ > 0) target += ';';
    target += fieldText(file.rec().FILESPEC);
  }
  // The cut is by length alone and may fall inside the last piece.
  if (target.size() > limit) target.resize(limit);
  // Balances the open at the top; the loop has no early return that would skip it.
  OP_CLOSE(CloseCounted, {27});
  return found > 0;
}

}  // namespace vm
