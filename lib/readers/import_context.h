#pragma once
// The options of the one import that runs at a time, and the values its
// window shows. The import wizard (or the unattended start of a predefined
// import) fills the context; the import worker, the storing, the target and
// address services and every reader read it while the run goes on.
//
// The target queue lives here too: the run owns it, and the readers hand it
// back to the run's target service when they name a database.
#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// The import-run variables. One set for the whole process: only one import
// (or merge) runs at a time. Text fields hold at most the size noted.
struct ImportRunContext {
  // 1 = re-import allowed: a stored message may be stored again over itself
  // and the save file's keys are not rebuilt at the end.
  uint8_t ImpReimport = 0;
  // File masks of the run, separated by ";" without blanks (254).
  std::string ImpMasks;
  // Import directory: the top directory for method 0, the directory for
  // methods 1 and 2 (254).
  std::string ImpPath;
  // Kind of the database named in ImpTargetName: 1 forum, 2 mail.
  uint8_t ImpTargetKind = 0;
  // Name of the chosen target database (forum target or mailbox) (100).
  std::string ImpTargetName;
  // Import type name as written in the type table, e.g. "WinCIM" (22).
  std::string ImpTypeName;
  // Id of the topic attached to every imported mail; 0 none.
  int32_t ImpMailTopic = 0;
  // 0 import all messages, 2 import none (databases are only created).
  // The wizard may also write 1 for "Import all messages".
  uint8_t ImpFilter = 0;
  // Selection method: 0 directory tree, 1 directory, 2 chosen files.
  uint8_t ImpMethod = 0;
  uint8_t ImpNewsWanted = 0;   // 1 = newsgroup articles are imported
  uint8_t ImpForumWanted = 0;  // 1 = forum messages are imported
  uint8_t ImpMailWanted = 0;   // 1 = mail is imported
  // Method 2: the chosen file names separated by ";" (64000); the worker's
  // file scan uses the same buffer.
  std::string ImpFileList;
  // Name (40) and main address (60) of the run's mailbox database, set by
  // OwnAddress action 2.
  std::string ImpOwnName;
  std::string ImpOwnAddress;
  // Cleared by the mailbox look-up and OwnAddress; filled while mail is
  // stored (25).
  std::string ImpOwnLastName;
  // The newsgroup learned from the articles of the current source file
  // (100); the news readers clear it when they start a file.
  std::string ImpLearnedGroup;
};

// The process-wide import-run context.
extern ImportRunContext ImportRun;

// Display values of the import and merge windows. The readers add to
// ImpSkipped and read ImpFileSize.
extern int32_t ImpExisting;    // messages in the current target when taken
extern int32_t ImpSkipped;     // messages skipped (readers, duplicates)
extern int32_t ImpConverted;   // staged messages: records in NewHR
extern int32_t ImpImported;    // new messages stored
extern uint32_t ImpFileSize;   // size in bytes of the current source file
extern std::string ImpFromText;  // "from" text: the current source (254)
extern std::string ImpToText;    // "to" text: the current target (100)

// One target database of a run.
struct ImportTarget {
  uint32_t id = 0;             // FOR:ID
  std::string name;            // FOR:DESCRIPTION (100)
  std::string upperName;       // the name in upper case; the queue's key
  uint32_t dirNumber = 0;      // FOR:DIRNUMBER; the next free one when new
  uint8_t isNew = 0;           // 1: created in this run, no list record yet
  uint8_t allowed = 0;         // 1: messages may be imported into it
  uint8_t kind = 0;            // FOR:TYPE: 1 forum, 2 mail, 3 newsgroup
};

// The target databases of one run, kept ordered by upper-case name (the
// order in which storing takes them). The run owns it and hands it to the
// readers by reference.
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

// Clears the context and every display value (tests; a new run).
void resetImportRunContext();

}  // namespace vm
