#pragma once
// The deletion marks of the word list, kept in WordPurge between openings
// of the word list window and taken in by the next indexing run.
//
// WordPurge is also the clean-up's scratch file (survivors of MasIdx stand
// in it while the index is rebuilt). A mark therefore carries a marker in
// PUR:SYSID that no scratch entry has (a scratch entry holds a message
// number there): whatever a killed clean-up leaves behind is never read as
// marks, so it never turns every word into a stop word.
//
// The marks are rewritten whole: into a file beside WordPurge, synced, then
// renamed over it. A process killed at any moment leaves the old marks or
// the new, never part of them; a failure keeps the old file.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

// PUR:SYSID of a word list mark.
inline constexpr int32_t WordMarkSysId = -1;

// The word ids marked, in file order (WordPurge opened and closed here).
VM_API std::vector<int32_t> ReadWordMarks();

// Replaces the marks with ids (ascending); no ids removes the file. False
// with the reason in error when the old marks were kept.
VM_API bool WriteWordMarks(const std::vector<int32_t>& ids, std::string& error);

// The word list window's marks while it is open.
class VM_API DeletionMarks {
 public:
  // The marks kept from the last opening.
  void load();
  void toggle(int32_t wordId);
  bool marked(int32_t wordId) const { return ids_.count(wordId) != 0; }
  bool changed() const { return changed_; }
  std::size_t size() const { return ids_.size(); }
  // At closing, when changed: the file holds exactly these marks. False
  // with the reason when the old file was kept (the marks stay changed).
  bool save(std::string& error);

 private:
  std::set<int32_t> ids_;
  bool changed_ = false;
};

enum class StopWordEdit { Done, Blank, Duplicate, ChangedMeanwhile, Failed };
// The change and delete forms' completion on the word at position, which
// the form read as snapshot (StopWords open): the record is held and, when
// it still reads as the snapshot, rewritten with word or deleted. Another
// word listed in any case refuses a change. A record changed or deleted by
// another window since is reported and left alone.
VM_API StopWordEdit ChangeStopWord(uint64_t position, const std::string& snapshot,
                                   const std::string& word);
VM_API StopWordEdit DeleteStopWord(uint64_t position, const std::string& snapshot);

// Before the word list is shown by count: when the index state says the
// count key is out of date (Mem.WordListIndexNeedsUpdate 1), WordList is
// locked (5 seconds), its count key rebuilt and both flags cleared (the
// database's Forums record written). WordList and Forums open. False when
// the key was left as it is (not locked, rebuild failed): the flags stay 1
// and the next opening tries again.
VM_API bool RefreshWordCountKey();

// " <database> Word List [n]" and " <database> Ignore List [n]".
VM_API std::string WordListTitle(int64_t words);
VM_API std::string StopListTitle(uint32_t count);

enum class StopWordAdd { Added, Blank, Duplicate, Failed };
// Adds a word as typed (StopWords open). A blank word (the form beeps) and
// a word already listed in any case, accented letters too, are refused.
VM_API StopWordAdd AddStopWord(const std::string& word);

}  // namespace vm
