#pragma once
// The twenty-five import types: their names, numbers and default file masks,
// and the check that refuses an import definition that cannot run.
#include <cstdint>
#include <string>
#include <vector>

namespace vm {

// One entry of the caller's type list: the type name (22, blank-padded as in
// the table) and the type number.
struct ImportTypeEntry {
  std::string name;
  uint8_t number = 0;
};

// Fills the list with the 25 types in table order and returns the name of
// the given type in `name` (blank when no row holds it). Type 0 becomes 17
// "WinCIM" and leaves the list empty.
void LoadImportTypes(int32_t& typeNumber, std::string& name,
                     std::vector<ImportTypeEntry>& list);

// The clipped name of a type (1 to 25), empty otherwise.
std::string importTypeName(int typeNumber);
// The number of a type name (trailing blanks ignored), 0 when unknown.
int importTypeNumber(const std::string& name);

// Sets ImpMasks to the type's default masks; leaves it for an unknown type.
void DefaultMasks(int typeNumber);

// 1 when the definition may run, 0 after a message box. Reads the wanted
// kinds of the import-run context; an id of 0 means none chosen.
uint8_t CheckImpDef(int typeNumber, uint32_t mailboxId, uint32_t forumTargetId);

}  // namespace vm
