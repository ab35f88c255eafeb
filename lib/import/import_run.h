#pragma once
// The import run's own state, and the definition a run starts from.
//
// The import wizard (or the unattended start of a predefined import) fills
// the process-wide definition ImportRun; only one import is defined at a
// time. A run copies it when it starts and from then on works only on its
// own ImportRunState: its options, its target databases, its run counter
// and the figures its window shows. The readers see the options read-only
// and reach the rest through ReaderServices; storing takes the options and
// each staged record as parameters.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/readers/import_context.h"
#include "platform/core/export.h"

namespace vm {

// The definition of the next import, as the wizard fills it. The file
// selection also keeps the directory being walked and its file list here.
extern VM_API ImportRunContext ImportRun;

// Clears the definition (a new wizard session; tests).
VM_API void resetImportRunContext();

// One target database of a run.
struct ImportTarget {
  uint32_t id = 0;         // FOR:ID
  std::string name;        // FOR:DESCRIPTION (100)
  std::string upperName;   // the name in upper case; the queue's key
  uint32_t dirNumber = 0;  // FOR:DIRNUMBER; the next free one when new
  uint8_t isNew = 0;       // 1: created in this run, no list record yet
  uint8_t allowed = 0;     // 1: messages may be imported into it
  uint8_t kind = 0;        // FOR:TYPE: 1 forum, 2 mail, 3 newsgroup
};

// The target databases of one run, kept ordered by upper-case name (the
// order in which storing takes them).
struct ImportTargetQueue {
  std::vector<ImportTarget> entries;

  // Index of the entry of that upper-case name, or -1.
  int find(const std::string& upperName) const;
  // Inserts in name order; an entry of the same name is kept, not replaced.
  // Returns the index of the entry of that name.
  int insert(const ImportTarget& t);
  bool empty() const { return entries.empty(); }
  std::size_t size() const { return entries.size(); }
  void clear() { entries.clear(); }
};

// What the import window shows of a run.
struct ImportFigures {
  int32_t existing = 0;   // messages in the current target when taken
  int32_t skipped = 0;    // messages skipped (readers, duplicates)
  int32_t converted = 0;  // staged messages: records in NewHR
  int32_t imported = 0;   // new messages stored
  uint32_t fileSize = 0;  // size in bytes of the current source file
  std::string fromText;   // "from" text: the current source (254)
  std::string toText;     // "to" text: the current target (100)
};

// Everything one run owns.
struct ImportRunState {
  ImportRunContext options;  // the definition as the run started
  ImportTargetQueue targets;
  uint32_t counter = 0;  // the next free mail or article number
  ImportFigures figures;
};

}  // namespace vm
