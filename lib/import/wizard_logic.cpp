// The import wizard's logic: pages, per-type setup, look-ups, selection,
// start and the saved session.
#include "lib/import/wizard_logic.h"

#include <algorithm>

#include "lib/files/busy.h"
#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/keyword_codes.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "lib/import/file_lists.h"
#include "lib/import/file_selection.h"
#include "lib/import/import_run.h"
#include "lib/import/import_types.h"
#include "lib/import/own_address.h"
#include "platform/core/clock.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The three name limits equal the maximum lengths of the window's mail, forum and topic entries,
// so a stored name fits the entry that shows it.
constexpr std::size_t kMailboxNameLength = 40;
constexpr std::size_t kForumNameLength = 100;
constexpr std::size_t kTopicNameLength = 40;
// Taken from the record field itself, so the limit follows the record layout. sizeof does not
// evaluate its operand, and no record is built.
constexpr std::size_t kImpPathLength = sizeof(BatchRecord{}.IMPPATH);
constexpr int kForums = 2, kControl = 8, kFileList = 27, kBatch = 34;

bool oneOf(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The name and type of the list record of the id; false when there is none.
bool databaseOf(uint32_t id, std::string& name, uint8_t& type) {
  // Id 0 stands for no database and is answered without opening the file. When nothing is found,
  // name and type keep their old values, so callers must not read them after false. The close runs
  // for both results, which keeps the counted open balanced.
  if (id == 0) return false;
  OP_CLOSE(OpenShared, {kForums});
  Forums().clear();
  Forums().rec().ID = id;
  bool found = Forums().get(FOR::ForumKey) == store::Ok;
  if (found) {
    name = fieldText(Forums().rec().DESCRIPTION);
    type = Forums().rec().TYPE;
  }
  OP_CLOSE(CloseCounted, {kForums});
  return found;
}
bool databaseName(uint32_t id, std::string& name) {
  uint8_t type = 0;
  return databaseOf(id, name, type);
}

// The mailbox's own addresses for the run (none for 0).
void loadOwnAddresses(uint32_t mailbox) {
  uint8_t result = 0;
  std::string a, b;
  OwnAddress(OwnLoad, mailbox, result, a, b);
}

// The topics of the current database by the beginning of their text.
bool lookUpTopicCode(uint32_t& id, std::string& text, int force) {
  uint32_t count = 0;
  const auto flag = static_cast<uint8_t>(force ? 1 : 0);
  return Lkup1(id, flag, TopicCode, text, flag, count) == 1;
}

// Starts with the real look-up, and setTopicLookUp never stores an empty function, so callers can
// call the result without testing it.
TopicLookUp& topicLookUp() {
  static TopicLookUp l = lookUpTopicCode;
  return l;
}

}  // namespace

// Returns the function it replaces so the caller can put it back. The slot is moved from in the
// first line and must be filled again before anyone calls it.
TopicLookUp setTopicLookUp(TopicLookUp lookUp) {
  TopicLookUp previous = std::move(topicLookUp());
  topicLookUp() = lookUp ? std::move(lookUp) : TopicLookUp(lookUpTopicCode);
  return previous;
}

// Starts from the defaults of MessagesSetup and changes only what differs for the type. The lists
// do not overlap and, with 16, cover types 1 to 25. Type 4, for example, wants mail and forum, has
// the news box disabled and starts with method 1. A number in no list is treated like 16, so a new
// type needs a place here.
MessagesSetup messagesSetup(int type) {
  MessagesSetup s;
  s.forumBoxText = " Forum message import";
  if (forumTargetChosen(type)) {
    s.forumBoxText = " Forum message import to:";
    s.forum = 1;
    s.newsBoxEnabled = false;
    s.filterEnabled = false;
    s.forumEntryShown = true;
  } else if (oneOf(type, {4, 5, 17})) {
    s.mail = s.forum = 1;
    s.newsBoxEnabled = false;
    s.method = 1;
  } else if (oneOf(type, {3, 10, 11, 13, 14, 25})) {
    s.mail = s.forum = 1;
    s.newsBoxEnabled = false;
  } else if (oneOf(type, {6, 8, 20, 22, 23})) {
    s.mail = 1;
    s.forumBoxEnabled = s.newsBoxEnabled = false;
    s.filterEnabled = false;
  } else if (oneOf(type, {9, 18, 21, 24})) {
    s.news = 1;
    s.mailBoxEnabled = s.forumBoxEnabled = false;
    s.mailEntryShown = false;
  } else {  // 16
    s.mail = s.forum = s.news = 1;
  }
  return s;
}

bool forumTargetChosen(int type) { return oneOf(type, {1, 2, 7, 12, 15, 19}); }

// These are the six types of forumTargetChosen plus 3, 10 and 11. A change to one list should be
// checked against the other.
bool skipsMethodPage(int type) { return oneOf(type, {1, 2, 3, 7, 10, 11, 12, 15, 19}); }

// An empty result means the name can be used. A name such as "a;b.msg" would be split later into
// the two files "a" and "b.msg".
std::string fileNameProblem(const std::string& name) {
  if (name.find(';') != std::string::npos)
    return "The file name " + name +
           " holds a \";\", which separates the names of a file list: rename the file to "
           "import it.";
  return {};
}

// Returns the first problem found, or an empty string. The path is checked because the record
// field has a fixed size. Method 2 must have chosen files, while the other methods must have
// extensions.
std::string sessionSaveProblem() {
  const ImportRunContext& d = ImportRun;
  if (clip(d.ImpPath).size() > kImpPathLength)
    return "The import directory is longer than the " + std::to_string(kImpPathLength) +
           " characters a predefined import keeps.";
  if (d.ImpMethod == 2 && fileListPieces(d.ImpFileList).empty())
    return "No import files were selected.";
  if (d.ImpMethod != 2 && fileListPieces(d.ImpMasks).empty())
    return "No file extensions were given.";
  return {};
}

// Besides its own fields, this resets the global ImportRun, so building a model discards the
// settings of an earlier session. The busy state raised here is lowered by close.
ImportWizardModel::ImportWizardModel() {
  NextTask(BusyRaise);
  open_ = true;
  ImportRunContext& d = ImportRun;
  d.ImpMailWanted = d.ImpForumWanted = d.ImpNewsWanted = 0;
  d.ImpMethod = d.ImpFilter = 0;
  d.ImpMailTopic = 0;
  d.ImpReimport = 0;
  GlobalRequest = GlobalResponse = 0;
  int32_t type = generalSetting(12);
  std::string name;
  std::string path;
  int32_t unused = 0;
  (void)Konfig(3, 14, unused, path);  // a defined setting of the loaded image
  d.ImpPath = path;
  std::vector<ImportTypeEntry> list;
  LoadImportTypes(type, name, list);
  // The type from the settings is kept only if the type table knows it; otherwise 17 is used. The
  // masks depend on type_, so they are loaded after it.
  type_ = importTypeRow(type) ? type : 17;
  DefaultMasks(type_);
  d.ImpFileList.clear();
  help_ = 0;
}

ImportWizardModel::~ImportWizardModel() { close(); }

void ImportWizardModel::close() {
  // Lowers the busy state once, however often close is called: the window calls it while closing
  // and the destructor calls it again.
  if (!open_) return;
  open_ = false;
  NextTask(BusyLower);
}

std::string ImportWizardModel::typeName() const { return importTypeName(type_); }

std::string ImportWizardModel::instructionsHeading() const {
  // Relies on the order of the page values: the type is named only on pages after the one where it
  // is chosen.
  if (page_ <= WizardPage::Type) return " Instructions for import ";
  return " Instructions for import from " + typeName() + " files ";
}

// An unknown number changes nothing. For a known one the chosen files no longer apply, so the
// masks go back to the type's own and the list is emptied before the messages page is set up anew.
void ImportWizardModel::chooseType(int typeNumber) {
  if (!importTypeRow(typeNumber)) return;
  type_ = typeNumber;
  DefaultMasks(type_);
  ImportRun.ImpFileList.clear();
  forumTargetName_.clear();
  setUpMessagesPage();
}

// Puts the wanted flags and the method back to the type's defaults. next calls it on leaving the
// type page, so going back to that page and forward again discards the boxes the user had ticked.
// The message filter is left alone.
void ImportWizardModel::setUpMessagesPage() {
  setup_ = messagesSetup(type_);
  ImportRunContext& d = ImportRun;
  d.ImpMailWanted = setup_.mail;
  d.ImpForumWanted = setup_.forum;
  d.ImpNewsWanted = setup_.news;
  d.ImpMethod = setup_.method;
  if (!forumTargetChosen(type_)) forumTargetName_.clear();
  filesChanged();
}

// Called when targets, wanted kinds or the method change. It blocks Next on the files page until
// selectionDone accepts a new selection.
void ImportWizardModel::filesChanged() { filesNext_ = false; }

void ImportWizardModel::setMailWanted(bool on) {
  ImportRunContext& d = ImportRun;
  d.ImpMailWanted = on ? 1 : 0;
  // The topic belongs to the mailbox, so both are dropped together.
  if (!on) {
    mailbox_ = 0;
    mailboxName_.clear();
    d.ImpMailTopic = 0;
    attachTopic_ = false;
    topicName_.clear();
  }
  // For these types mail and forum exclude each other. With type 1, ticking mail sets
  // ImpForumWanted to 0 and ImpTargetKind to 2; clearing it sets them to 1 and 1.
  if (forumTargetChosen(type_)) {
    d.ImpForumWanted = on ? 0 : 1;
    forumTarget_ = 0;
    forumTargetName_.clear();
    d.ImpTargetKind = 2;
    if (!on) d.ImpTargetKind = 1;
  }
  filesChanged();
}

void ImportWizardModel::setForumWanted(bool on) {
  ImportRunContext& d = ImportRun;
  d.ImpForumWanted = on ? 1 : 0;
  if (!on) {
    forumTarget_ = 0;
    forumTargetName_.clear();
  }
  // The mirror of setMailWanted. The mailbox is cleared in both directions, so when clearing the
  // forum box turns mail on, the user still has to choose a mailbox.
  if (forumTargetChosen(type_)) {
    d.ImpMailWanted = on ? 0 : 1;
    mailbox_ = 0;
    mailboxName_.clear();
    d.ImpTargetKind = on ? 1 : 2;
  }
  filesChanged();
}

void ImportWizardModel::setNewsWanted(bool on) {
  ImportRun.ImpNewsWanted = on ? 1 : 0;
  filesChanged();
}

void ImportWizardModel::setFilter(uint8_t filter) { ImportRun.ImpFilter = filter; }

// Takes the mailbox from general setting 19, with a negative value counted as 0. ImpTargetName
// gets the full name, while the name for the entry is cut to 40 characters.
void ImportWizardModel::loadDefaultMailbox() {
  mailbox_ = static_cast<uint32_t>(std::max<int32_t>(0, generalSetting(19)));
  std::string name;
  if (databaseName(mailbox_, name)) {
    mailboxName_ = name.substr(0, std::min(name.size(), kMailboxNameLength));
    ImportRun.ImpTargetName = name;
    loadOwnAddresses(mailbox_);
  } else {
    mailbox_ = 0;
    int32_t zero = 0;
    std::string unused;
    // The setting points to a database that is gone, so it is set to 0 and not tried again next
    // time.
    if (generalSetting(19) != 0) (void)Konfig(2, 19, zero, unused);  // defined: cannot fail
    mailboxName_.clear();
  }
}

// Shared by the wizard and ProcedureTargets, with type 2 for mail and 1 for a forum. name carries
// the typed text in and the chosen name out. A choice needs both the result 1 and an id other than
// 0; otherwise both outputs are cleared, so no caller keeps half a target.
bool lookUpTargetDatabase(uint8_t type, std::size_t nameLength, const std::string& typed, int force,
                          uint32_t& id, std::string& name) {
  name = typed;
  const bool chosen = ForumLup(id, name, nameLength, 1, force, type) == 1 && id != 0;
  if (!chosen) {
    id = 0;
    name.clear();
  }
  return chosen;
}

// Reads the targets of a stored procedure and corrects the record on the way. If MAILBOX is 0 and
// the default is 7, 7 is tried. If 7 no longer exists or is not a mail database, setting 19
// becomes 0 and MAILBOX goes back to 0.
void ProcedureTargets::open(BatchRecord& b) {
  const auto defaultMailbox = static_cast<uint32_t>(std::max<int32_t>(0, generalSetting(19)));
  if (b.MAILBOX == 0) b.MAILBOX = defaultMailbox;
  uint8_t type = 0;
  std::string name;
  if (!databaseOf(b.MAILBOX, name, type) || type != 2) {
    // Only a failed default clears the setting. A procedure naming some other missing mailbox says
    // nothing about the default.
    if (b.MAILBOX != 0 && b.MAILBOX == defaultMailbox) {
      int32_t zero = 0;
      std::string unused;
      (void)Konfig(2, 19, zero, unused);  // in memory: cannot fail
    }
    b.MAILBOX = 0;
    name.clear();
  }
  mailbox = b.MAILBOX;
  mailboxName = clipped(name).substr(0, NameLength);
  // Having no mailbox chosen is not enough: the flag also needs an empty list of mailboxes.
  noMailDatabase = mailbox == 0 && mailboxRows().empty();
  name.clear();
  // A mail database is refused as a forum target. type is read only after a successful look-up,
  // since a failed one leaves the mailbox's value in it.
  if (!databaseOf(b.DATABASE, name, type) || type == 2) {
    b.DATABASE = 0;
    name.clear();
  }
  forum = b.DATABASE;
  forumName = clipped(name).substr(0, NameLength);
}

bool ProcedureTargets::lookUpMailbox() {
  // The same string goes in as typed text and result. This works because the helper copies the
  // typed text first and does not read it again.
  const bool chosen = lookUpTargetDatabase(2, NameLength, mailboxName, 1, mailbox, mailboxName);
  // A chosen mailbox proves that a mail database exists. A failed look-up proves nothing, so the
  // flag then stays as it was.
  if (chosen) noMailDatabase = false;
  return chosen;
}

bool ProcedureTargets::lookUpForum() {
  return lookUpTargetDatabase(1, NameLength, forumName, 1, forum, forumName);
}

void ProcedureTargets::clearForum() {
  forum = 0;
  forumName.clear();
}

// The result replaces the current mailbox either way, so a refused look-up leaves none.
// ImpTargetName is shared with lookUpForum: the later call wins, and ImpTargetKind tells which it
// was, 2 for mail and 1 for a forum.
bool ImportWizardModel::lookUpMailbox(const std::string& typed, int force) {
  ImportRunContext& d = ImportRun;
  d.ImpTargetKind = 2;
  uint32_t id = mailbox_;
  std::string name;
  bool chosen = lookUpTargetDatabase(2, kMailboxNameLength, typed, force, id, name);
  filesChanged();
  if (chosen) {
    mailbox_ = id;
    mailboxName_ = name;
    loadOwnAddresses(id);
  } else {
    mailbox_ = 0;
    mailboxName_.clear();
    // The sender details loaded for the previous mailbox must go too, or the run would still hold
    // them without a mailbox.
    d.ImpOwnName.clear();
    d.ImpOwnAddress.clear();
    d.ImpOwnLastName.clear();
    Mem.PersonID = 0;
  }
  d.ImpTargetName = mailboxName_;
  return chosen;
}

bool ImportWizardModel::lookUpForum(const std::string& typed, int force) {
  ImportRunContext& d = ImportRun;
  d.ImpTargetKind = 1;
  uint32_t id = forumTarget_;
  std::string name;
  bool chosen = lookUpTargetDatabase(1, kForumNameLength, typed, force, id, name);
  filesChanged();
  forumTarget_ = chosen ? id : 0;
  forumTargetName_ = chosen ? name : std::string();
  d.ImpTargetName = forumTargetName_;
  return chosen;
}

void ImportWizardModel::setMethod(uint8_t method) {
  // Values above 2 have no meaning as a method. Types without a method page use single files, so a
  // call for them is ignored.
  if (method > 2 || skipsMethodPage(type_)) return;
  ImportRun.ImpMethod = method;
  filesChanged();
}

std::string ImportWizardModel::selectionTitle() const {
  return " File Selection Dialog - " + typeName() + " format file(s)";
}

// next also sets ImpMethod to 2 for the types that skip the method page, so on the files page this
// mode and ImpMethod agree.
int ImportWizardModel::selectionMode() const {
  return skipsMethodPage(type_) ? 2 : ImportRun.ImpMethod;
}

// Two answers leave this method. The return value says whether there is something to import, while
// filesNext_ says whether the user may go on. Select with no file marked in mode 2 returns false
// but still lets Next work.
bool ImportWizardModel::selectionDone(bool accepted, const std::vector<std::string>& chosenNames) {
  ImportRunContext& d = ImportRun;
  bool filesTaken = accepted;
  if (accepted && selectionMode() == 2) {
    std::string list;
    for (const auto& name : chosenNames) {
      std::string problem = fileNameProblem(name);
      // One unusable name rejects the whole selection, and the loop stops at the first. The
      // message box is left out when no one is there to answer it.
      if (!problem.empty()) {
        if (!unattended()) message(problem, "Import file selection", Icon::Exclamation);
        accepted = false;
        break;
      }
      // Blank names would leave empty pieces in the list. The names "a.msg", "" and "b.msg" become
      // "a.msg;b.msg".
      if (trim(name).empty()) continue;
      if (!list.empty()) list += ';';
      list += name;
    }
    // The dialog closed with Select but no file marked is still a
    // selection: the directory stands, with nothing to import from it.
    if (accepted) d.ImpFileList = list;
    filesTaken = accepted && !list.empty();
  }
  selectionMade_ = accepted;
  // A refusal also drops an earlier accepted selection: the path and masks return to their
  // defaults, and the user has to select again.
  if (!accepted) {
    directoryText_.clear();
    fileText_.clear();
    std::string path;
    int32_t unused = 0;
    (void)Konfig(3, 14, unused, path);  // a defined setting of the loaded image
    d.ImpPath = path;
    d.ImpFileList.clear();
    DefaultMasks(type_);
    filesNext_ = false;
    return false;
  }
  directoryText_ = d.ImpPath;
  // The list is cut to 100 characters for display only; ImpFileList keeps every name.
  fileText_ = d.ImpMethod == 2
                  ? d.ImpFileList.substr(0, std::min<std::size_t>(100, d.ImpFileList.size()))
                  : d.ImpMasks;
  filesNext_ = true;
  return filesTaken;
}

// The tick holds only while mail is wanted. Setting it chooses no topic; the number comes from
// lookUpTopic.
void ImportWizardModel::setAttachTopic(bool on) {
  attachTopic_ = on && ImportRun.ImpMailWanted;
  if (!attachTopic_) {
    ImportRun.ImpMailTopic = 0;
    topicName_.clear();
  }
}

namespace {

// Points the current database at a mailbox for its topics and back again
// after `work`; false when the mailbox does not exist.
template <class Work>
bool onMailbox(uint32_t mailbox, Work work) {
  if (mailbox == 0) return false;
  OP_CLOSE(OpenShared, {kForums});
  Forums().clear();
  Forums().rec().ID = mailbox;
  const bool found = Forums().get(FOR::ForumKey) == store::Ok;
  // Copied out while the record is still in the buffer, because the file is closed before work
  // runs and work may open files itself.
  const uint32_t dirNumber = found ? Forums().rec().DIRNUMBER : 0;
  OP_CLOSE(CloseCounted, {kForums});
  if (!found) return false;
  Mem.Dirnamn = databaseDirectory(dirNumber);
  Mem.ForumNumber = mailbox;
  work();
  // The main window activates its database again when the lists close.
  Mem.Dirnamn.clear();
  Mem.ForumNumber = 0;
  return true;
}

}  // namespace

// If the mailbox is 0 or missing, the look-up does not run and chosen stays false, so the caller
// gets id 0 and an empty name, as after a refusal.
bool lookUpMailboxTopic(uint32_t mailbox, const std::string& typed, int force, uint32_t& id,
                        std::string& name) {
  bool chosen = false;
  id = 0;
  name = typed;
  onMailbox(mailbox, [&] { chosen = topicLookUp()(id, name, force) && id != 0; });
  name = chosen ? clipped(name).substr(0, kTopicNameLength) : std::string();
  if (!chosen) id = 0;
  return chosen;
}

// Gives an empty name for topic 0, for a missing mailbox and for a topic its list does not hold.
// The codes file is opened inside the callback because the mailbox is the current database only
// there.
std::string mailboxTopicName(uint32_t mailbox, uint32_t topic) {
  std::string name;
  if (topic == 0) return name;
  onMailbox(mailbox, [&] {
    OP_CLOSE(OpenShared, {FileNo::Codes});
    for (const CodeRow& r : CodeRows(TopicCode))
      if (r.id == topic) name = clipped(r.text).substr(0, kTopicNameLength);
    OP_CLOSE(CloseCounted, {FileNo::Codes});
  });
  return name;
}

bool ImportWizardModel::lookUpTopic(const std::string& typed, int force) {
  if (!ImportRun.ImpMailWanted || mailbox_ == 0) return false;
  uint32_t id = 0;
  std::string name;
  const bool chosen = lookUpMailboxTopic(mailbox_, typed, force, id, name);
  // A failed look-up also takes the tick away; the window uses this to decide where the focus
  // goes. The early return above changes nothing.
  attachTopic_ = chosen;
  ImportRun.ImpMailTopic = chosen ? static_cast<int32_t>(id) : 0;
  topicName_ = name;
  return chosen;
}

// True means the page has changed and the window must redraw. Each step sets page_ and help_
// together, because the window reads both; on false both stay as they are.
bool ImportWizardModel::next() {
  ImportRunContext& d = ImportRun;
  switch (page_) {
    case WizardPage::Welcome:
      page_ = WizardPage::Type;
      help_ = 1;
      return true;
    case WizardPage::Type:
      // Runs each time the type page is left, so the default replaces a mailbox chosen earlier.
      // The messages page is set up afterwards.
      loadDefaultMailbox();
      // Text 2 explains the types whose files do not name the forum, text
      // 21 the kinds of messages of every other type.
      help_ = forumTargetChosen(type_) ? 2 : 21;
      setUpMessagesPage();
      page_ = WizardPage::Messages;
      return true;
    case WizardPage::Messages:
      filesChanged();
      // Targets of kinds no longer wanted are dropped before CheckImpDef, so that it does not
      // judge leftovers.
      if (!d.ImpMailWanted) {
        mailbox_ = 0;
        mailboxName_.clear();
      }
      if (!d.ImpForumWanted) {
        forumTarget_ = 0;
        forumTargetName_.clear();
      }
      if (!CheckImpDef(type_, mailbox_, forumTarget_)) return false;
      if (skipsMethodPage(type_)) {
        d.ImpMethod = 2;
        page_ = WizardPage::Files;
        help_ = 4;
      } else {
        page_ = WizardPage::Method;
        help_ = 3;
      }
      return true;
    case WizardPage::Method:
      // The method decides what a selection means, so an earlier one cannot be kept.
      d.ImpFileList.clear();
      filesChanged();
      selectionMade_ = false;
      page_ = WizardPage::Files;
      help_ = d.ImpMethod == 0 ? 26 : d.ImpMethod == 1 ? 5 : 4;
      return true;
    case WizardPage::Files:
      // Both flags are needed: one tells that a selection was accepted, the other that nothing has
      // changed since.
      if (!selectionMade_ || !filesNext_) return false;
      page_ = WizardPage::Options;
      help_ = 6;
      return true;
    case WizardPage::Options:
      return false;
  }
  return false;
}

// Follows the same branches as next in reverse. Leaving the files page drops the selection, but
// coming back to it from the options page keeps it, so Next works there at once.
bool ImportWizardModel::back() {
  switch (page_) {
    case WizardPage::Welcome:
      return false;
    case WizardPage::Type:
      page_ = WizardPage::Welcome;
      help_ = 0;
      return true;
    case WizardPage::Messages:
      filesChanged();
      page_ = WizardPage::Type;
      help_ = 1;
      return true;
    case WizardPage::Method:
      filesChanged();
      page_ = WizardPage::Messages;
      help_ = forumTargetChosen(type_) ? 2 : 21;
      return true;
    case WizardPage::Files:
      directoryText_.clear();
      fileText_.clear();
      selectionMade_ = false;
      filesChanged();
      if (skipsMethodPage(type_)) {
        page_ = WizardPage::Messages;
        help_ = forumTargetChosen(type_) ? 2 : 21;
      } else {
        page_ = WizardPage::Method;
        help_ = 3;
      }
      return true;
    case WizardPage::Options: {
      const int method = ImportRun.ImpMethod;
      page_ = WizardPage::Files;
      help_ = method == 0 ? 26 : method == 1 ? 5 : 4;
      return true;
    }
  }
  return false;
}

bool ImportWizardModel::start() {
  if (!CheckImpDef(type_, mailbox_, forumTarget_)) return false;
  ImportRun.ImpTypeName = typeName();
  saveOutcome_.clear();
  savedProcedure_ = 0;
  // A session that cannot be saved does not stop the import: the tick is cleared and the start
  // goes on.
  if (saveSession && !saveAsProcedure()) saveSession = false;
  loadOwnAddresses(mailbox_);
  // Reset first, or the number set by an earlier start would remain for types that set none.
  GlobalRequest = 0;
  if (typeName() == "NavCIS 1.7x-") GlobalRequest = 76;
  if (typeName() == "NavCIS 1.6x") GlobalRequest = 62;
  return true;
}

// Does for a stored procedure what the pages and start do for a user, filling ImportRun from the
// record. ItemFailed gives up this item alone, while both EndRun exits also mark the task as ended
// early in Mem.DoTask.
ImportWizardModel::Unattended ImportWizardModel::startUnattended(const BatchRecord& b) {
  ImportRunContext& d = ImportRun;
  d.ImpPath = clip(fieldText(b.IMPPATH));
  d.ImpMailWanted = b.MAILMSG;
  d.ImpForumWanted = b.FORUMMSG;
  d.ImpNewsWanted = b.NEWSGROUPMSG;
  d.ImpFilter = b.MSGFILTER;
  d.ImpMethod = b.SELMETHOD;
  d.ImpReimport = b.ALLOWREIMP;
  d.ImpMailTopic = b.MAILTOPIC;
  saveSession = false;
  mailbox_ = b.MAILBOX;
  forumTarget_ = b.DATABASE;
  // No look-up has run here, so the target's name is read from the database list. With MAILMSG 1,
  // MAILBOX 5 and DATABASE 9 the target is 5 and the kind 2; with MAILMSG 0 it is 9 and 1. A
  // missing target leaves the name empty.
  if (forumTargetChosen(b.FILETYPE)) {
    const uint32_t target = b.MAILMSG == 1 ? b.MAILBOX : b.DATABASE;
    d.ImpTargetKind = b.MAILMSG == 1 ? 2 : 1;
    d.ImpTargetName.clear();
    OP_CLOSE(OpenShared, {kForums});
    Forums().clear();
    Forums().rec().ID = target;
    if (target != 0 && Forums().get(FOR::ForumKey) == store::Ok)
      d.ImpTargetName = clip(fieldText(Forums().rec().DESCRIPTION));
    OP_CLOSE(CloseCounted, {kForums});
  }
  loadOwnAddresses(b.MAILBOX);
  if (b.FILETYPE == 0 || !importTypeRow(b.FILETYPE)) {
    Mem.DoTask = TaskMode::EndedEarly;
    return Unattended::EndRun;
  }
  type_ = b.FILETYPE;
  // The definition is checked as on Start, without a box (no one is there
  // to answer it): mail without a mailbox must not run.
  if (!CheckImpDef(type_, mailbox_, forumTarget_)) return Unattended::ItemFailed;
  GlobalRequest = 0;
  if (typeName() == "NavCIS 1.7x-") GlobalRequest = 76;
  if (typeName() == "NavCIS 1.6x") GlobalRequest = 62;
  if (!LoadFileList(b.SELMETHOD, b.ID)) {
    Mem.DoTask = TaskMode::EndedEarly;
    return Unattended::EndRun;
  }
  // Procedures of earlier versions kept their chosen files by their whole
  // paths; the run joins every name to the import directory.
  if (b.SELMETHOD == 2) d.ImpFileList = namesRelativeTo(d.ImpPath, d.ImpFileList);
  d.ImpTypeName = typeName();
  return Unattended::Start;
}

// Writes the batch record first and then its file list under the same number. The problem check
// comes before any file is opened, and nothing between open and close returns early, so the
// counted opens stay balanced.
bool ImportWizardModel::saveAsProcedure() {
  saveOutcome_ = sessionSaveProblem();
  if (!saveOutcome_.empty()) {
    if (!unattended())
      message("This session can not be saved for the Task Manager:\r\n" + saveOutcome_,
              "Save this session", Icon::Exclamation);
    return false;
  }
  const ImportRunContext& d = ImportRun;
  OP_CLOSE(OpenShared, {kControl, kBatch, kFileList});
  uint32_t id = NextNr();
  bool ok = false;
  // Number 0 means none could be given out. Nothing is written then, and the general message at
  // the end is used.
  if (id != 0) {
    auto& batch = Batch();
    batch.clear();
    BatchRecord& b = batch.rec();
    b.ID = id;
    b.TYPE = 1;
    std::string description = "Saved from ImportWizard  " + formatDate(today(), "@D18") + " " +
                              formatTime(clockNow(), "@T7");
    setField(b.DESCRIPTION, description);
    b.DATABASE = forumTarget_;
    b.FILETYPE = static_cast<uint8_t>(type_);
    setField(b.IMPPATH, std::string(clip(d.ImpPath)));
    b.SELMETHOD = d.ImpMethod;
    b.MAILBOX = mailbox_;
    b.MAILMSG = d.ImpMailWanted;
    b.FORUMMSG = d.ImpForumWanted;
    b.NEWSGROUPMSG = d.ImpNewsWanted;
    b.MSGFILTER = d.ImpFilter;
    b.ALLOWREIMP = d.ImpReimport;
    b.MAILTOPIC = static_cast<uint32_t>(d.ImpMailTopic);
    if (UppDat(batch, OpAdd, ReportMode)) {
      if (SaveFileList(d.ImpMethod, id)) {
        ok = true;
      } else {
        // A procedure without its files could never run.
        batch.clear();
        // The record is read again by its number before the delete, so that the delete works on
        // the stored record and not on the buffer just cleared.
        batch.rec().ID = id;
        if (batch.get(BAT::IDKEY) == store::Ok)
          (void)UppDat(batch, OpDelete, ReportMode);  // ReportMode: reported inside
      }
    }
  }
  OP_CLOSE(CloseCounted, {kFileList, kBatch, kControl});
  // savedProcedure_ is set only when both the record and its files are stored. Otherwise
  // saveOutcome_ holds the reason.
  if (ok)
    savedProcedure_ = id;
  else if (saveOutcome_.empty())
    saveOutcome_ = "The predefined import could not be stored.";
  return ok;
}

}  // namespace vm
