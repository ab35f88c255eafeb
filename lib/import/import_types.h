#pragma once
// The twenty-five import types in one table: number, name, default file
// masks, how the run opens a file of the type, whether its forum messages
// need a target database, and the reader that reads it. The wizard's type
// list, the default masks, the definition check and the run's reader all
// come from this table.
//
// A new reader is registered by naming its factory in its type's row
// (import_types.cpp); a type without one has its files passed over as done.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/readers/reader.h"

namespace vm {

// How the import run opens a source file of a type and steps its reader.
enum class SourceForm : uint8_t {
  WholeFile,     // raw file, one step converts it all; progress over all files
  ScanPass,      // raw file with a scan pass (CompuServe 3.x)
  WindowedKind,  // raw file, with the target kind (GoldenCompass)
  Windowed,      // raw file, one step per tick; progress over all files
  SniffedText,   // LineFile, sniffed for forum messages or mail
  Table,         // xBase table: the run reads records, one step per record
};

struct ImportTypeRow {
  uint8_t number;          // 1 to 25
  std::string_view name;   // as the wizard lists it (22)
  std::string_view masks;  // default file masks
  SourceForm form;
  bool forumNeedsTarget;                    // forum messages need a chosen database
  std::unique_ptr<Reader> (*makeReader)();  // nullptr: no reader yet
};

// The table, in type number order.
std::span<const ImportTypeRow> importTypes();
// The row of a type number, or nullptr.
const ImportTypeRow* importTypeRow(int typeNumber);

// One entry of the caller's type list: the type name (22, blank-padded as in
// the table) and the type number.
struct ImportTypeEntry {
  std::string name;
  uint8_t number = 0;
};

// Fills the list with the 25 types in table order and returns the name of
// the given type in `name` (blank when no row holds it). Type 0 becomes 17
// "WinCIM" and leaves the list empty.
void LoadImportTypes(int32_t& typeNumber, std::string& name, std::vector<ImportTypeEntry>& list);

// The clipped name of a type (1 to 25), empty otherwise.
std::string importTypeName(int typeNumber);
// The number of a type name (trailing blanks ignored), 0 when unknown.
int importTypeNumber(const std::string& name);

// Sets ImpMasks of the import definition to the type's default masks;
// leaves it for an unknown type.
void DefaultMasks(int typeNumber);

// 1 when the definition may run, 0 after a message box. Reads the wanted
// kinds of the import definition; an id of 0 means none chosen.
[[nodiscard]] uint8_t CheckImpDef(int typeNumber, uint32_t mailboxId, uint32_t forumTargetId);

}  // namespace vm
