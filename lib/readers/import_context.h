#pragma once
// The options of an import. The import wizard (or the unattended start of a
// predefined import) fills a definition (lib/import/import_run.h); a run
// takes its own copy when it starts, and its readers see that copy
// read-only through ReaderServices::options().
#include <cstdint>
#include <string>

namespace vm {

// The import-run variables. Text fields hold at most the size noted.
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

}  // namespace vm
