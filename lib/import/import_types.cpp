// The fixed type table: 35 rows of 25 characters (name in 22, number in
// three digits); rows 26 to 35 are reserved and never listed.
#include "lib/import/import_types.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "lib/readers/import_context.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// Default masks by type number (index 0 unused).
constexpr std::array<const char*, 26> kMasks = {
    "",
    "*.ATO",             "*.DBF",             "FCABINET.DAT",
    "*.THD;*.MSG;*.PLX", "*.THD;*.MSG;*.PLX", "*.MBX",
    "*.MSG",             "*.MBX",             "*.NCH",
    "RECV.DBF",          "HRECV.DBF",         "*.MSG;*.PRG;*.OBS",
    "*.MSG;*.PRG;*.OBS", "*.MSG;*.PRG;*.OBS", "*.MSG;*.OLD",
    "*.",                "*.THD;*.MSG;*.PLX", "*.",
    "*.MSG;*.OLD",       "*.PMM",             "*.SNM",
    "*.",                "*.MBX",             "*.NCH",
    "*.SAV"};

// The 875-character type table.
const std::string& typeTable() {
  static const std::string table = [] {
    static const char* names[25] = {
        "AUTOSIG",       "CISCOMM",       "CompuServe 3.x", "CSNav",
        "DOSCIM",        "Eudora",        "GoldenCompass",  "IE Mail",
        "IE News",       "NavCIS 1.6x",   "NavCIS 1.7x-",   "OzCIS",
        "OzWin I",       "OzWin II",      "TAPCIS 5.x",     "VirtualAccess",
        "WinCIM",        "Agent",         "TAPCIS 6.x",     "Pegasus",
        "Netscape News", "Netscape Mail", "Outlook Express Mail",
        "Outlook Express News", "NavCIS Save format"};
    std::string t;
    for (int i = 0; i < 35; ++i) {
      std::string name = i < 25 ? names[i] : "Reserv";
      name.resize(22, ' ');
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03d", i < 25 ? i + 1 : 0);
      t += name + digits;
    }
    return t;
  }();
  return table;
}

// Row i (0-based) of the table.
std::string_view row(int i) { return std::string_view(typeTable()).substr(i * 25, 25); }

// The six types whose forum messages need a target database.
bool needsForumTarget(int type) {
  return type == 1 || type == 2 || type == 7 || type == 12 || type == 15 || type == 19;
}

}  // namespace

// Lists the table's types and names the given one.
void LoadImportTypes(int32_t& typeNumber, std::string& name,
                     std::vector<ImportTypeEntry>& list) {
  list.clear();
  if (typeNumber == 0) {
    typeNumber = 17;
    name = "WinCIM";
    return;
  }
  name.clear();
  for (int i = 0; i < 35; ++i) {
    std::string_view r = row(i);
    if (r.substr(0, 6) == "Reserv") continue;
    ImportTypeEntry e;
    e.name = std::string(r.substr(0, 22));
    e.number = static_cast<uint8_t>(std::stoi(std::string(r.substr(22, 3))));
    list.push_back(e);
    if (e.number == typeNumber) name = e.name;
  }
}

// The clipped name of a listed type.
std::string importTypeName(int typeNumber) {
  if (typeNumber < 1 || typeNumber > 25) return {};
  return clipped(row(typeNumber - 1).substr(0, 22));
}

// Matches the name exactly, trailing blanks ignored.
int importTypeNumber(const std::string& name) {
  std::string_view want = clip(name);
  for (int i = 1; i <= 25; ++i)
    if (importTypeName(i) == want) return i;
  return 0;
}

// The default masks of a type into the run context.
void DefaultMasks(int typeNumber) {
  if (typeNumber < 1 || typeNumber > 25) return;
  ImportRun.ImpMasks = kMasks[typeNumber];
}

// The three rules, first failing one reported.
uint8_t CheckImpDef(int typeNumber, uint32_t mailboxId, uint32_t forumTargetId) {
  const ImportRunContext& c = ImportRun;
  if (!c.ImpMailWanted && !c.ImpForumWanted && !c.ImpNewsWanted) {
    message("You must select at least one messagetype for import!",
            " Import definition error!", Icon::Exclamation);
    return 0;
  }
  if (c.ImpMailWanted && mailboxId == 0) {
    message("You must set up a MailBox to import to!", "No MailBox available!",
            Icon::Exclamation);
    return 0;
  }
  if (needsForumTarget(typeNumber) && c.ImpForumWanted && forumTargetId == 0) {
    message("You must select a database to import to!", "Import setup error!",
            Icon::Exclamation);
    return 0;
  }
  return 1;
}

}  // namespace vm
