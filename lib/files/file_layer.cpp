// OP_CLOSE: the actions of the file layer on numbered files, with one open
// counter per number for the whole process.
//
// Counter rules: actions 1 and 2 open the file when the counter is 0 (binding
// it to the name built then) and add one; action 0 takes one off and closes
// at 0; actions 3 to 7 leave the file closed with counter 0. The whole call
// runs under one lock, so that the counters and FileName never interleave
// between threads.
#include "lib/files/file_layer.h"

#include <array>
#include <mutex>

#include "lib/files/globals.h"
#include "lib/files/open_failures.h"
#include "lib/files/open_recovery.h"
#include "lib/files/owner_passwords.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

std::recursive_mutex g_lock;
std::array<int, LastFileNumber + 1> g_counters{};

bool isSource(int number) { return directoryClass(number) == DirectoryClass::Source; }

// Binds the file to a freshly built name (FileName is set first).
void bindName(store::RecordFile& file, int number) {
  FileName = BuildFileName(number);
  file.setName(FileName);
  file.setOwner(ownerPassword(file.decl().owner));
  file.setScratch(directoryClass(number) == DirectoryClass::Temporary);
}

// The access mode of an open action.
store::Access accessOf(int action, int number) {
  if (action == OpenShared) {
    return (number == 11 || number == 12) ? store::Access::ReadOnlyDenyAll : store::Access::Shared;
  }
  if (action == OpenExclusive) return store::Access::Exclusive;
  return store::Access::DenyWrite;
}

std::function<void()> g_wordIndexCheck;
bool g_checking = false;
std::function<void()> g_wordListOpened;

// The word-index files: the word list, the master index and the marks.
bool wordIndexFile(int number) { return number == 28 || number == 29 || number == 33; }

// Actions 1 and 2.
void countedOpen(store::RecordFile& file, int number, int action) {
  if (wordIndexFile(number) && g_wordIndexCheck && !g_checking && g_counters[28] == 0 &&
      g_counters[29] == 0 && g_counters[33] == 0) {
    g_checking = true;
    g_wordIndexCheck();
    g_checking = false;
  }
  const bool opening = g_counters[number] == 0;
  if (opening) {
    bindName(file, number);
    RecordFileTarget target(file);
    // A full disk leaves the file closed and uncounted (reported).
    if (!openWithRecovery(target, number, accessOf(action, number), clipped(FileName))) return;
  }
  ++g_counters[number];
  if (opening && number == FileNo::WordList && action == OpenShared && g_wordListOpened)
    g_wordListOpened();
}

// Actions 3 and 5: close, reopen with recovery, empty or pack, close. A
// source file is the user's and is never emptied or packed.
void emptyOrPack(store::RecordFile& file, int number, int action) {
  bindName(file, number);
  file.close();
  g_counters[number] = 0;
  if (isSource(number)) return;
  RecordFileTarget target(file);
  if (!openWithRecovery(target, number, accessOf(action, number), clipped(FileName))) return;
  if (action == EmptyFile) {
    if (file.empty() != store::Ok) {
      file.close();
      failEmpty(clipped(FileName));
    }
  } else {
    file.pack();
  }
  file.close();
}

// Action 6: close and remove from disk. A source file is never removed.
void deleteFromDisk(store::RecordFile& file, int number) {
  g_counters[number] = 0;
  file.close();
  bindName(file, number);
  if (isSource(number) || !FileExists(FileName)) return;
  if (file.remove() != store::Ok && !unattended())
    message("The file " + clipped(FileName) + " cannot be removed", "File Deletion Error!",
            Icon::Exclamation);
}

// Action 7: open without recovery; a differing layout raises
// IndexingInProgress; nothing is shown.
int g_testOpenResult = 0;

void testOpen(store::RecordFile& file, int number) {
  bindName(file, number);
  file.close();
  g_testOpenResult = file.open(store::Access::DenyWrite);
  if (g_testOpenResult == store::BadLayout) IndexingInProgress = 1;
  file.close();
  g_counters[number] = 0;
}

// One action on one number.
void applyAction(int action, int number) {
  if (action < 0 || action > TestOpen) return;
  store::RecordFile* file = fileByNumber(number);
  if (!file) failUndefinedNumber(number);
  switch (action) {
    case CloseCounted:
      if (--g_counters[number] <= 0) {
        file->close();
        g_counters[number] = 0;
      }
      break;
    case ForceClose:
      file->close();
      g_counters[number] = 0;
      break;
    case OpenShared:
    case OpenExclusive:
      countedOpen(*file, number, action);
      break;
    case EmptyFile:
    case PackFile:
      emptyOrPack(*file, number, action);
      break;
    case DeleteFromDisk:
      deleteFromDisk(*file, number);
      break;
    case TestOpen:
      testOpen(*file, number);
      break;
  }
}

}  // namespace

int lastTestOpenResult() { return g_testOpenResult; }

void OP_CLOSE(int action, std::initializer_list<int> files) {
  std::lock_guard lock(g_lock);
  for (int number : files) applyAction(action, number);
}

void OP_CLOSE(int action, const std::vector<int>& files) {
  std::lock_guard lock(g_lock);
  for (int number : files) applyAction(action, number);
}

void setWordIndexOpenCheck(std::function<void()> check) {
  std::lock_guard lock(g_lock);
  g_wordIndexCheck = std::move(check);
}

void setWordListOpened(std::function<void()> opened) {
  std::lock_guard lock(g_lock);
  g_wordListOpened = std::move(opened);
}

int openCount(int number) {
  std::lock_guard lock(g_lock);
  return fileByNumber(number) ? g_counters[number] : 0;
}

void closeAllFiles() {
  std::lock_guard lock(g_lock);
  for (int number = 1; number <= LastFileNumber; ++number)
    if (fileByNumber(number)) applyAction(ForceClose, number);
}

}  // namespace vm
