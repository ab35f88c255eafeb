/*
 * Collects the other addresses linked to the current person and lets one of them take the place of
 * the person's own. The hand-over block is filled from the person and link records, a window
 * object works on its own block, and swaps stay in memory until ok() writes the result in one
 * transaction. The person record must be current before the block is filled.
 */
#include "app/persons/aliases.h"

#include <algorithm>

#include "app/persons/manual_merge.h"
#include "app/persons/person_list.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::persons {
namespace {

// Changes ASCII letters only; other bytes stay as they are.
std::string lowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

constexpr const char* kSwapFailed = "Failed to swap address!";

}  // namespace

AliasHandOverBlock& AliasHandOver() {
  static AliasHandOverBlock block;
  return block;
}

void fillAliasHandOver(AliasHandOverBlock& block) {
  block = AliasHandOverBlock{};
  const PersonRecord& p = Person().rec();
  block.Name = rowName(std::string(fieldView(p.LASTNAME)), std::string(fieldView(p.FIRSTNAME)));
  block.Address = clipped(fieldView(p.ADDRESS));
  block.PersonString = clipped(fieldView(p.PERSONSTRING));
  block.PersonId = p.PERSONID;
  const std::string own = lowerCase(block.Address);
  auto& f = PLINK();
  f.clear();
  f.rec().PERSONID = block.PersonId;
  f.setFrom(PLI::PersonKey);
  // Links come in person key order, so the first one with another id ends the loop.
  while (f.next() == store::Ok && f.rec().PERSONID == block.PersonId) {
    const std::string s = clipped(fieldView(f.rec().PERSONSTRING));
    const size_t blank = s.rfind(' ');
    AliasEntry e;
    // The address is what follows the last blank: "Jo Doe JO@HOST" gives "jo@host". Without a
    // blank it is empty.
    e.AliasAddress = blank == std::string::npos ? "" : lowerCase(s.substr(blank + 1));
    e.AliasString = s;
    if (e.AliasAddress != own) block.AliasList.push_back(e);
  }
  // unique() drops only neighbours, hence the sort; being stable, it keeps the first link read for
  // each address.
  std::stable_sort(
      block.AliasList.begin(), block.AliasList.end(),
      [](const AliasEntry& a, const AliasEntry& b) { return a.AliasAddress < b.AliasAddress; });
  block.AliasList.erase(std::unique(block.AliasList.begin(), block.AliasList.end(),
                                    [](const AliasEntry& a, const AliasEntry& b) {
                                      return a.AliasAddress == b.AliasAddress;
                                    }),
                        block.AliasList.end());
}

AliasWindow::AliasWindow(const AliasHandOverBlock& handOver)
    : block_(handOver), stringAtOpen_(handOver.PersonString) {}

// The row receives the pair it replaces, so swapping the same row twice restores both.
void AliasWindow::swap(size_t row) {
  if (row >= block_.AliasList.size()) return;
  AliasEntry& e = block_.AliasList[row];
  std::swap(block_.Address, e.AliasAddress);
  std::swap(block_.PersonString, e.AliasString);
}

bool AliasWindow::ok() {
  // Compared without case; an unchanged string succeeds with nothing written.
  if (upper(block_.PersonString) == upper(stringAtOpen_)) return true;
  if (block_.PersonId == Mem.PersonID && Mem.ForumType == 2) {
    message(kOwnerRefused, "Warning!", Icon::Information, BtnOk);
    return false;
  }
  store::Transaction t;
  t.begin({&Person(), &PLINK()}, 5);
  if (CheckTransaction(t)) return false;
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = block_.PersonId;
  if (p.get(PER::PersonKey) != store::Ok) {
    t.rollback();
    message(kSwapFailed, "Warning!", Icon::Information, BtnOk);
    return false;
  }
  setField(p.rec().ADDRESS, block_.Address);
  setField(p.rec().PERSONSTRING, block_.PersonString);
  if (!UppDat(p, OpPut, TransactionMode)) return false;
  auto& l = PLINK();
  l.clear();
  setField(l.rec().PERSONSTRING, block_.PersonString);
  if (l.get(PLI::StringKey) != store::Ok) {
    t.rollback();
    message(kSwapFailed, "Warning!", Icon::Information, BtnOk);
    return false;
  }
  // The chosen string's link takes the string held at opening, whatever swaps came between.
  setField(l.rec().PERSONSTRING, stringAtOpen_);
  if (!UppDat(l, OpPut, TransactionMode)) return false;
  if (t.commit() != store::Ok) {
    CheckTransactionError(t.lastError(), t.lastErrorText());
    return false;
  }
  return true;
}

}  // namespace vm::persons
