/*
 * Holds the storage side of two lists: word ids marked for deletion and the stop words.
 * DeletionMarks gathers marks in a set, filled by load() and written back by save() through
 * WriteWordMarks, which swaps in a whole new file. The stop word calls work on the shared
 * StopWords record buffer: they look for duplicates first, and a change or delete then holds the
 * record and compares it with what the form read before UppDat writes.
 */
#include "lib/wordindex/word_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Fsync acts on the file, not on the descriptor that wrote it, so a fresh read-only one will do.
// For a directory it makes a rename inside it durable.
bool syncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

std::vector<int32_t> ReadWordMarks() {
  std::vector<int32_t> ids;
  OP_CLOSE(OpenShared, {FileNo::WordPurge});
  auto& purge = WordPurge();
  // A file that did not open gives an empty list, the same as no marks.
  if (purge.isOpen()) {
    purge.set();
    while (purge.next() == store::Ok)
      if (purge.rec().SYSID == WordMarkSysId) ids.push_back(purge.rec().WORDID);
  }
  OP_CLOSE(CloseCounted, {FileNo::WordPurge});
  return ids;
}

bool WriteWordMarks(const std::vector<int32_t>& ids, std::string& error) {
  const std::string path = BuildFileName(FileNo::WordPurge);
  const std::string fresh = path + ".new";
  // Closed before the swap, since a handle left open would go on reading the replaced file.
  OP_CLOSE(ForceClose, {FileNo::WordPurge});
  std::error_code ec;
  // Clears what a killed run may have left under this name.
  std::filesystem::remove(fresh, ec);
  if (ids.empty()) {
    // Removing a file that does not exist sets no error, so clearing an empty list succeeds too.
    std::filesystem::remove(path, ec);
    if (ec) error = ec.message();
    return !ec;
  }
  store::TypedFile<WordPurgeRecord> out(WordPurge().decl());
  out.setName(fresh);
  // The error text is taken before close() and the removal, while it still tells of the failed
  // step.
  auto failed = [&](const std::string& what) {
    error = what + ": " + out.lastErrorText();
    out.close();
    std::filesystem::remove(fresh, ec);
    return false;
  };
  if (out.create() != 0) return failed("create");
  if (out.open(store::Access::Exclusive) != 0) return failed("open");
  for (int32_t id : ids) {
    out.clear();
    out.rec().SYSID = WordMarkSysId;
    out.rec().WORDID = id;
    if (out.append() != 0) return failed("append");
  }
  if (out.flush() != 0) return failed("flush");
  out.close();
  // The data must reach the disk before the rename; otherwise a power loss could leave the final
  // name on an incomplete file.
  if (!syncPath(fresh, false)) {
    error = std::strerror(errno);
    std::filesystem::remove(fresh, ec);
    return false;
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    std::filesystem::remove(fresh, ec);
    return false;
  }
  // The result is ignored because the new marks are already in place under the final name.
  syncPath(std::filesystem::path(path).parent_path().string(), true);
  return true;
}

// ---- word list ------------------------------------------------------------------

void DeletionMarks::load() {
  ids_.clear();
  for (int32_t id : ReadWordMarks()) ids_.insert(id);
  changed_ = false;
}

void DeletionMarks::toggle(int32_t wordId) {
  changed_ = true;
  // erase() returns the number removed: for a marked id 7 it is 1 and the mark is gone; on the
  // next call it is 0 and 7 goes in again. Two toggles still leave changed_ set.
  if (!ids_.erase(wordId)) ids_.insert(wordId);
}

bool DeletionMarks::save(std::string& error) {
  if (!changed_) return true;
  // The set hands over the ids ascending and without duplicates.
  if (!WriteWordMarks(std::vector<int32_t>(ids_.begin(), ids_.end()), error)) return false;
  changed_ = false;
  return true;
}

// ---- stop list --------------------------------------------------------------------

StopWordAdd AddStopWord(const std::string& word) {
  if (clip(word).empty()) return StopWordAdd::Blank;
  auto& stop = StopWords();
  const std::string key = upper(clipped(word));
  // The unique key ignores the case of plain letters; accented ones are
  // compared here through the program's own upper-case table.
  const bool accented = std::any_of(key.begin(), key.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 128; });
  // A word of plain letters skips this pass through the whole list and relies on the key lookup
  // below.
  if (accented) {
    stop.set();
    while (stop.next() == store::Ok)
      if (upper(fieldText(stop.rec().THEWORD)) == key) return StopWordAdd::Duplicate;
  }
  stop.clear();
  setField(stop.rec().THEWORD, word);
  if (stop.get(STO::BY_THEWORD) == store::Ok) return StopWordAdd::Duplicate;
  stop.clear();
  setField(stop.rec().THEWORD, word);
  if (!UppDat(stop, OpAdd, ReportMode)) return StopWordAdd::Failed;
  return StopWordAdd::Added;
}

namespace {

// The record at position held for change, still reading as snapshot.
StopWordEdit holdUnchanged(uint64_t position, const std::string& snapshot) {
  auto& stop = StopWords();
  // On Done the record stays held and in the buffer for the caller's UppDat. The comparison is
  // exact, so a change of case alone counts as changed.
  if (!HoldRec(stop, 0, false, position)) return StopWordEdit::ChangedMeanwhile;
  if (fieldText(stop.rec().THEWORD) != snapshot) {
    message("The record has just been changed by another user!\r\nTry again!", "Warning!",
            Icon::Exclamation);
    stop.release();
    return StopWordEdit::ChangedMeanwhile;
  }
  return StopWordEdit::Done;
}

}  // namespace

StopWordEdit ChangeStopWord(uint64_t position, const std::string& snapshot,
                            const std::string& word) {
  if (clip(word).empty()) return StopWordEdit::Blank;
  auto& stop = StopWords();
  const std::string key = upper(clipped(word));
  // The word's own record is skipped, so "the" can become "The". The pass runs before the hold
  // because it moves the shared buffer from record to record.
  stop.set();
  while (stop.next() == store::Ok)
    if (static_cast<uint64_t>(stop.position()) != position &&
        upper(fieldText(stop.rec().THEWORD)) == key)
      return StopWordEdit::Duplicate;
  if (const StopWordEdit held = holdUnchanged(position, snapshot); held != StopWordEdit::Done)
    return held;
  setField(stop.rec().THEWORD, word);
  return UppDat(stop, OpPut, ReportMode) ? StopWordEdit::Done : StopWordEdit::Failed;
}

StopWordEdit DeleteStopWord(uint64_t position, const std::string& snapshot) {
  if (const StopWordEdit held = holdUnchanged(position, snapshot); held != StopWordEdit::Done)
    return held;
  return UppDat(StopWords(), OpDelete, ReportMode) ? StopWordEdit::Done : StopWordEdit::Failed;
}

std::string WordListTitle(int64_t words) {
  return " " + clipped(Mem.Description) + " Word List [" + std::to_string(words) + "]";
}

std::string StopListTitle(uint32_t count) {
  return " " + clipped(Mem.Description) + " Ignore List [" + std::to_string(count) + "]";
}

bool RefreshWordCountKey() {
  if (Mem.WordListIndexNeedsUpdate != 1) return true;
  auto& words = WordList();
  if (words.lock(5) != 0) return false;
  const bool rebuilt = words.buildKey(WOR::by_WordCount) == 0;
  if (rebuilt) {
    // Cleared after a successful rebuild, so a failed one is tried again. The return value tells
    // of the rebuild, not of the Forums update.
    Mem.WordListIndexNeedsUpdate = 0;
    auto& f = Forums();
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    if (f.get(FOR::ForumKey) == store::Ok) {
      f.rec().WORDLISTINDEXNEEDSUPDATE = 0;
      (void)UppDat(f, OpPut, ReportMode);  // the file layer's warning on failure
    }
  }
  words.unlock();
  return rebuilt;
}

}  // namespace vm
