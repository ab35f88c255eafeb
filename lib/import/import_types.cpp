// The type table.
#include "lib/import/import_types.h"

#include <array>
#include <iostream>

#include "lib/files/globals.h"
#include "lib/import/import_run.h"
#include "lib/readers/capture_reader.h"
#include "lib/readers/cim_reader.h"
#include "lib/readers/eudora_reader.h"
#include "lib/readers/filing_cabinet_reader.h"
#include "lib/readers/golden_compass_reader.h"
#include "lib/readers/inet_mail_reader.h"
#include "lib/readers/navcis_save_reader.h"
#include "lib/readers/news_file_reader.h"
#include "lib/readers/pegasus_reader.h"
#include "lib/readers/table_readers.h"
#include "lib/readers/va_agent_reader.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {

namespace {

// Each of these functions makes a fresh reader on every call and hands ownership to the caller.
// They are plain functions without parameters because a row of kTypes stores only a function
// pointer, so any variant must be fixed inside the function: here the ByteMarked layout, shared by
// types 8 and 23.
std::unique_ptr<Reader> byteMarkedMail() {
  return std::make_unique<InetMailReader>(InetMailLayout::ByteMarked);
}
std::unique_ptr<Reader> eudoraReader() { return std::make_unique<EudoraReader>(); }
std::unique_ptr<Reader> pegasusReader() { return std::make_unique<PegasusReader>(); }
std::unique_ptr<Reader> virtualAccessReader() {
  return std::make_unique<VaAgentReader>(VaAgentType::VirtualAccess);
}
std::unique_ptr<Reader> agentReader() {
  return std::make_unique<VaAgentReader>(VaAgentType::Agent);
}
// Same reader class as byteMarkedMail, told apart only by the layout argument; type 22 uses this
// one.
std::unique_ptr<Reader> separatorLineMail() {
  return std::make_unique<InetMailReader>(InetMailLayout::SeparatorLine);
}
std::unique_ptr<Reader> cimReader() { return std::make_unique<CimReader>(); }
std::unique_ptr<Reader> filingCabinetReader() { return std::make_unique<FilingCabinetReader>(); }
std::unique_ptr<Reader> newsFile() { return std::make_unique<NewsFileReader>(); }
// Six types share this factory, and the reader is not told which of them it serves.
std::unique_ptr<Reader> textCapture() { return std::make_unique<CaptureReader>(); }
std::unique_ptr<Reader> goldenCompass() { return std::make_unique<GoldenCompassReader>(); }
std::unique_ptr<Reader> navSave() { return std::make_unique<NavSaveReader>(); }

std::unique_ptr<Reader> ciscommReader() { return std::make_unique<CiscommReader>(); }
std::unique_ptr<Reader> navCisTableReader() { return std::make_unique<NavCisTableReader>(); }

using F = SourceForm;
// Position matters: importTypeRow finds number n at index n - 1, so Eudora, number 6, must stay at
// index 5. Names must stay unique, since importTypeNumber stops at the first match, and respelling
// one makes definitions that hold the old spelling resolve to 0.
constexpr std::array<ImportTypeRow, 25> kTypes = {{
    {1, "AUTOSIG", "*.ATO", F::SniffedText, true, textCapture},
    {2, "CISCOMM", "*.DBF", F::Table, true, ciscommReader},
    {3, "CompuServe 3.x", "FCABINET.DAT", F::ScanPass, false, filingCabinetReader},
    {4, "CSNav", "*.THD;*.MSG;*.PLX", F::WholeFile, false, cimReader},
    {5, "DOSCIM", "*.THD;*.MSG;*.PLX", F::WholeFile, false, cimReader},
    {6, "Eudora", "*.MBX", F::Windowed, false, eudoraReader},
    {7, "GoldenCompass", "*.MSG", F::WindowedKind, true, goldenCompass},
    {8, "IE Mail", "*.MBX", F::Windowed, false, byteMarkedMail},
    {9, "IE News", "*.NCH", F::Windowed, false, newsFile},
    {10, "NavCIS 1.6x", "RECV.DBF", F::Table, false, navCisTableReader},
    {11, "NavCIS 1.7x-", "HRECV.DBF", F::Table, false, navCisTableReader},
    {12, "OzCIS", "*.MSG;*.PRG;*.OBS", F::SniffedText, true, textCapture},
    {13, "OzWin I", "*.MSG;*.PRG;*.OBS", F::SniffedText, false, textCapture},
    {14, "OzWin II", "*.MSG;*.PRG;*.OBS", F::SniffedText, false, textCapture},
    {15, "TAPCIS 5.x", "*.MSG;*.OLD", F::SniffedText, true, textCapture},
    {16, "VirtualAccess", "*.", F::Windowed, false, virtualAccessReader},
    {17, "WinCIM", "*.THD;*.MSG;*.PLX", F::WholeFile, false, cimReader},
    {18, "Agent", "*.", F::Windowed, false, agentReader},
    {19, "TAPCIS 6.x", "*.MSG;*.OLD", F::SniffedText, true, textCapture},
    {20, "Pegasus", "*.PMM", F::Windowed, false, pegasusReader},
    {21, "Netscape News", "*.SNM", F::Windowed, false, newsFile},
    {22, "Netscape Mail", "*.", F::Windowed, false, separatorLineMail},
    {23, "Outlook Express Mail", "*.MBX", F::Windowed, false, byteMarkedMail},
    {24, "Outlook Express News", "*.NCH", F::Windowed, false, newsFile},
    {25, "NavCIS Save format", "*.SAV", F::SniffedText, false, navSave},
}};

// The wizard's list pads every name to 22 characters.
constexpr std::size_t kNameSize = 22;

}  // namespace

std::span<const ImportTypeRow> importTypes() { return kTypes; }

// The pointer leads into the static table, so callers may keep it, as the import worker does for
// its whole run, and must not free it.
const ImportTypeRow* importTypeRow(int typeNumber) {
  // Rejects 0, negatives and 26 upwards before the cast below, where 0 - 1 would wrap to a huge
  // index.
  if (typeNumber < 1 || typeNumber > static_cast<int>(kTypes.size())) return nullptr;
  return &kTypes[static_cast<std::size_t>(typeNumber - 1)];
}

// Lists the table's types and names the given one.
void LoadImportTypes(int32_t& typeNumber, std::string& name, std::vector<ImportTypeEntry>& list) {
  list.clear();
  // The number is changed in the caller's variable, so a second call with the same variable
  // arrives with 17 and fills the list.
  if (typeNumber == 0) {
    typeNumber = 17;
    name = "WinCIM";
    return;
  }
  // Cleared first so that a number outside the table doesn't leave the caller's earlier name
  // standing.
  name.clear();
  for (const ImportTypeRow& row : kTypes) {
    ImportTypeEntry e;
    e.name = std::string(row.name);
    // "WinCIM" gets 16 blanks here; a name longer than 22 would be cut and no longer match its row
    // in importTypeNumber.
    e.name.resize(kNameSize, ' ');
    e.number = row.number;
    list.push_back(e);
    // The name returned here carries the padding, unlike the bare "WinCIM" given for type 0.
    if (e.number == typeNumber) name = e.name;
  }
}

std::string importTypeName(int typeNumber) {
  const ImportTypeRow* row = importTypeRow(typeNumber);
  return row ? std::string(row->name) : std::string();
}

// Matches the name exactly, trailing blanks ignored.
int importTypeNumber(const std::string& name) {
  std::string_view want = clip(name);
  for (const ImportTypeRow& row : kTypes)
    if (row.name == want) return row.number;
  // No row is numbered 0, so importTypeRow turns this result into nullptr.
  return 0;
}

// Replaces whatever masks the definition held, so masks of the user's own must be set after this
// call.
void DefaultMasks(int typeNumber) {
  if (const ImportTypeRow* row = importTypeRow(typeNumber))
    ImportRun.ImpMasks = std::string(row->masks);
}

// The three rules, first failing one reported (silently while a task runs
// unattended: it goes to standard error instead).
uint8_t CheckImpDef(int typeNumber, uint32_t mailboxId, uint32_t forumTargetId) {
  const ImportRunContext& c = ImportRun;
  // The lambda hides the function of the same name, hence the vm:: in its last line. It returns 0u
  // because both returns must deduce to one type; the callers below ignore the result.
  auto message = [](const std::string& text, const std::string& title, Icon icon) {
    if (unattended()) {
      std::cerr << title << ": " << text << '\n';
      return 0u;
    }
    return vm::message(text, title, icon);
  };
  if (!c.ImpMailWanted && !c.ImpForumWanted && !c.ImpNewsWanted) {
    message("You must select at least one messagetype for import!", " Import definition error!",
            Icon::Exclamation);
    return 0;
  }
  // The mailbox counts only when mail is wanted; a forum or news import passes with id 0.
  if (c.ImpMailWanted && mailboxId == 0) {
    message("You must set up a MailBox to import to!", "No MailBox available!", Icon::Exclamation);
    return 0;
  }
  const ImportTypeRow* row = importTypeRow(typeNumber);
  // With forum messages wanted and no target, type 1 is refused while type 17 passes, its row
  // having forumNeedsTarget false. A number without a row skips this rule.
  if (row && row->forumNeedsTarget && c.ImpForumWanted && forumTargetId == 0) {
    message("You must select a database to import to!", "Import setup error!", Icon::Exclamation);
    return 0;
  }
  return 1;
}

}  // namespace vm
