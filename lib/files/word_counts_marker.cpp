/*
 * Keeps small marker files on disk and brings WordList's counts back in line with MasIdx.
 * CountWordEntries tallies entries per WORDID into a WordRecount, in one go or in parts that
 * resume at its from position. ApplyWordRecount writes the finished tally in one transaction and
 * clears the dirty marker only after the commit, so a stop in between leaves the marker standing
 * and the recount still due.
 */
#include "lib/files/word_counts_marker.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <unordered_map>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/store/durable_files.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string UpkeepMarkerPath() {
  return clipped(Mem.FileDir) + "/" + clipped(Mem.Dirnamn) + "/UPKEEP.FLG";
}

std::string CountsDirtyPath() {
  return (fs::path(BuildFileName(29)).parent_path() / "IDXCNT.FLG").string();
}

bool CountsDirty() {
  std::error_code ec;
  return fs::exists(CountsDirtyPath(), ec);
}

bool SetMarkerFile(const std::string& path) { return store::makeMarkerFile(path); }

bool ClearMarkerFile(const std::string& path) { return store::removeMarkerFile(path); }

bool SetCountsDirty() { return SetMarkerFile(CountsDirtyPath()); }

bool ClearCountsDirty() { return ClearMarkerFile(CountsDirtyPath()); }

bool SyncWordList() {
  // A transaction's commit writes the file's pending records and syncs it.
  store::Transaction tx;
  tx.begin({&WordList()}, 5);
  if (CheckTransaction(tx)) return false;
  return tx.commit() == 0;
}

bool CountWordEntries(WordRecount& recount, int64_t limit) {
  // File order: the word key would fetch every entry's row out of order.
  auto& mas = MasIdx();
  if (recount.from <= 0)
    mas.set();
  else
    mas.setPosition(recount.from);
  int64_t read = 0;
  int rc = 0;
  while (read < limit && (rc = mas.next()) == 0) {
    ++recount.entries[static_cast<int32_t>(mas.rec().WORDID)];
    ++read;
  }
  // A full part counts as unfinished even if it took the last entry: with 100 entries and a limit
  // of 100, this call returns false and the next one reads nothing and returns true.
  if (read == limit) {
    recount.from = mas.position() + 1;
    return false;
  }
  // A read error also ends the count with true; failed then makes ApplyWordRecount refuse the
  // partial tally.
  if (rc != store::NotAvailable) recount.failed = true;
  return true;
}

bool ApplyWordRecount(const WordRecount& recount) {
  if (recount.failed) return false;
  auto& words = WordList();
  store::Transaction tx;
  tx.begin({&words}, 5);
  if (CheckTransaction(tx)) return false;
  words.set();
  while (words.next() == 0) {
    auto it = recount.entries.find(words.rec().WORDID);
    // A word missing from the tally counts as 0 and is deleted below; one stored as 5 with 3
    // entries is rewritten to 3.
    const int32_t count = it == recount.entries.end() ? 0 : it->second;
    if (count == words.rec().WORDCOUNT) continue;
    if (count <= 0) {
      if (!UppDat(words, OpDelete, TransactionMode)) return false;
    } else {
      words.rec().WORDCOUNT = count;
      if (!UppDat(words, OpPut, TransactionMode)) return false;
    }
  }
  if (tx.commit() != 0) return false;
  return ClearCountsDirty();
}

bool RecountAllWords() {
  WordRecount recount;
  while (!CountWordEntries(recount, INT64_MAX)) {
  }
  return ApplyWordRecount(recount);
}

}  // namespace vm
