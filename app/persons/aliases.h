#pragma once
// Alias addresses: the hand-over that the person list fills for the alias
// window, the list of a person's alias addresses, and the window's logic
// (SALIAS): swaps in memory, one transaction on OK.
#include <cstdint>
#include <string>
#include <vector>

namespace vm::persons {

struct AliasEntry {
  std::string AliasAddress;  // the address part of the alias string, lower case
  std::string AliasString;   // PLI:PERSONSTRING
};

struct AliasHandOverBlock {
  std::string Name;
  std::string Address;
  std::string PersonString;
  uint32_t PersonId = 0;
  std::vector<AliasEntry> AliasList;
};

// The block the person list fills and the alias window reads.
AliasHandOverBlock& AliasHandOver();

// Fills the block for the person in the Person buffer: its name (as the
// list shows it), address, string and id, and one entry per alias address
// that differs from its own, sorted, each address once.
void fillAliasHandOver(AliasHandOverBlock& block);

class AliasWindow {
 public:
  // Takes its own copy of the hand-over, so that a later fill for another
  // person never reaches this window's save.
  explicit AliasWindow(const AliasHandOverBlock& handOver);

  bool swapEnabled() const { return !block_.AliasList.empty(); }
  std::string prompt() const { return " Current address for " + block_.Name; }
  const std::string& shownAddress() const { return block_.Address; }
  const std::vector<AliasEntry>& aliases() const { return block_.AliasList; }

  void swap(size_t row);
  // OK: true when the window closes (saved, or nothing changed).
  bool ok();

 private:
  AliasHandOverBlock block_;
  std::string stringAtOpen_;
};

}  // namespace vm::persons
