// The rebuild worker's steps and the kind detection of a database directory.
#include "lib/files/rebuild_run.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "lib/files/database_list.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/services.h"
#include "lib/files/upd_ref.h"
#include "platform/core/halt.h"
#include "platform/core/messages.h"
#include "platform/core/status_line.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 5;
enum : int { kMsgNmbr = 3, kMsgText = 4, kPerson = 5, kSections = 6, kThreads = 7, kMail = 13 };
enum : int { kMsgIdIndex = 25, kDbIdent = 22, kCodes = 1, kTasks = 26, kBatch = 34 };

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

std::string unknownF(uint32_t dirNumber) { return "Unknown:F" + std::to_string(dirNumber); }

std::string kindLine(uint8_t kind, uint32_t dirNumber, const std::string& name) {
  const char* head = kind == 2 ? "Mail       F" : kind == 3 ? "Newsgroup  F" : "Forum      F";
  return head + std::to_string(dirNumber) + " " + name + "\r\n";
}

// The identity image built from a list image.
DbIdentRecord identityFromList(const ForumsRecord& list) {
  DbIdent().clear();
  DbIdentRecord r = DbIdent().rec();
  r.TYPE = list.TYPE;
  std::memcpy(r.DESCRIPTION, list.DESCRIPTION, sizeof r.DESCRIPTION);
  if (list.TYPE == 2) {
    r.PERSONID = static_cast<int32_t>(list.PERSONID);
    std::memcpy(r.MAILADDRESS, list.MAILADDRESS, sizeof r.MAILADDRESS);
    for (int i = 0; i < 10 && !fieldBlank(list.ALTADDRESS[i]); ++i)
      std::memcpy(r.ALTADDRESS[i], list.ALTADDRESS[i], sizeof r.ALTADDRESS[i]);
  }
  return r;
}

// A list image updated from an identity image.
void listFromIdentity(ForumsRecord& list, const DbIdentRecord& id) {
  list.TYPE = id.TYPE;
  std::memcpy(list.DESCRIPTION, id.DESCRIPTION, sizeof list.DESCRIPTION);
  list.PERSONID = static_cast<uint32_t>(id.PERSONID);
  std::memcpy(list.MAILADDRESS, id.MAILADDRESS, sizeof list.MAILADDRESS);
  std::memcpy(list.ALTADDRESS, id.ALTADDRESS, sizeof list.ALTADDRESS);
}

// The first record of the directory's identity file; false when it is
// missing or cannot be read.
bool readIdentity(DbIdentRecord& out) {
  if (!FileExists(fullFileName(kDbIdent))) return false;
  OP_CLOSE(OpenShared, {kDbIdent});
  auto& f = DbIdent();
  f.set();
  const bool ok = f.next() == store::Ok;
  if (ok) out = f.rec();
  OP_CLOSE(CloseCounted, {kDbIdent});
  return ok;
}

// Whether the person is in the directory's Person file.
bool personExists(uint32_t id) {
  if (id == 0 || !FileExists(fullFileName(kPerson))) return false;
  OP_CLOSE(OpenShared, {kPerson});
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = id;
  const bool found = p.get(PER::PersonKey) == store::Ok;
  OP_CLOSE(CloseCounted, {kPerson});
  return found;
}

// One tested file: its line, and the test's result.
struct FileTest {
  int number;
  const char* ok;
  const char* failed;
};

int testOpen(int number) {
  IndexingInProgress = 0;
  OP_CLOSE(TestOpen, {number});
  return lastTestOpenResult();
}

// Why a test failed, for the user.
std::string failureText(int error) {
  switch (error) {
    case store::BadLayout:
      return "one of its files has an older record layout";
    case store::Busy:
    case store::AccessDenied:
    case store::Held:
      return "one of its files is locked by another program";
    default:
      return std::string("one of its files cannot be opened (") + store::errorText(error) +
             "; a wrong owner password gives this too)";
  }
}

}  // namespace

std::string testDbPath() { return Mem.Net + "/CFG/TestDB.Txt"; }

Detection DetectDbType() {
  Detection d;
  const int numbers[5] = {kMsgNmbr, kThreads, kMail, kMsgIdIndex, kPerson};
  bool present[5];
  for (int i = 0; i < 5; ++i) present[i] = FileExists(fullFileName(numbers[i]));
  const bool msg = present[0], thr = present[1], mail = present[2], ids = present[3],
             per = present[4];
  enum { None, Forum, Mail, News, PersonOnly } kind = None;
  if (mail && !msg)
    kind = Mail;
  else if (ids && msg && thr && !mail)
    kind = News;
  else if (msg && thr && !mail && !ids)
    kind = Forum;
  else if (per && !msg && !thr && !mail && !ids)
    kind = PersonOnly;
  if (kind == None) {
    d.lines.push_back(rebuild_text::NotRecognizable);
    const char* names[5] = {"IDX003", "IDX007", "IDX013", "IDX025", "IDX005"};
    for (int i = 0; i < 5; ++i)
      d.lines.push_back(".. " + Mem.FileDir + "/" + Mem.Dirnamn + "/" + names[i] +
                        (present[i] ? ".TPS exists" : ".TPS does not exist"));
    d.lines.push_back("This database may contains surplus files that do not belong there.");
    d.lines.push_back("Please remove them (see below) and run Rebuild again.");
    d.lines.push_back(
        "1. A Mail database should never contain idx003.tps,idx007.tps or idx025.tps.");
    d.lines.push_back("2. A Forum message database should never contain idx013.tps or idx025.tps.");
    d.lines.push_back("3. A Newsgroup database should never contain idx013.tps.");
    d.lines.push_back("");
    return d;
  }
  if (kind == PersonOnly) {
    const int r = testOpen(kPerson);
    if (r != store::Ok) {
      d.lines.push_back("Faling test single person file " + fullFileName(kPerson));
      d.kind = 2;
      d.testFailed = true;
      d.error = r;
      return d;
    }
    OP_CLOSE(OpenShared, {kPerson});
    const int64_t count = Person().records();
    OP_CLOSE(CloseCounted, {kPerson});
    if (count == 1) {
      d.lines.push_back("OK .. testing single person file " + fullFileName(kPerson));
      d.kind = 2;
    } else {
      d.lines.push_back("Faling test multi person file");
    }
    return d;
  }
  static const FileTest mailTests[] = {
      {kMail, "OK .. testing mail header file ", "Faling test mail header file "},
      {kMsgText, "OK .. testing mail text file ", "Faling test mail text file "},
      {kPerson, "OK .. testing mail partner file ", "Faling test mail partner file "}};
  static const FileTest forumTests[] = {
      {kMsgNmbr, "OK .. testing Forum msg header file ", "Faling test Forum msg header file "},
      {kMsgText, "OK .. testing Forum msg text file ", "Faling test Forum msg text file "},
      {kSections, "OK .. testing Forum section file ", "Faling test Forum section file "},
      {kThreads, "OK .. testing Forum thread file ", "Faling test Forum thread file "},
      {kPerson, "OK .. testing Forum member file ", "Faling test Forum member file "}};
  static const FileTest newsTests[] = {
      {kMsgNmbr, "OK .. testing newsgroup header file ", "Faling test newsgroup header file "},
      {kMsgText, "OK .. testing newsgroup text file ", "Faling test newsgroup text file "},
      {kSections, "OK .. testing newsgroup section file ", "Faling test newsgroup section file "},
      {kThreads, "OK .. testing newsgroup thread file ", "Faling test newsgroup thread file "},
      {kPerson, "OK .. testing newsgroup participant file ",
       "Faling test newsgroup participant file "}};
  const FileTest* tests = kind == Mail ? mailTests : kind == News ? newsTests : forumTests;
  const int count = kind == Mail ? 3 : 5;
  d.kind = kind == Mail ? 2 : kind == News ? 3 : 1;
  for (int i = 0; i < count; ++i) {
    const int r = testOpen(tests[i].number);
    d.lines.push_back((r == store::Ok ? tests[i].ok : tests[i].failed) +
                      fullFileName(tests[i].number));
    if (r != store::Ok && !d.testFailed) {
      d.testFailed = true;
      d.error = r;
    }
  }
  IndexingInProgress = 0;
  return d;
}

// ---- the worker -------------------------------------------------------------

RebuildWorker::RebuildWorker() {
  request_ = GlobalRequest == NextIdRequest ? NextIdRequest : RebuildRequest;
  GlobalRequest = 0;
  title_ = request_ == NextIdRequest ? rebuild_text::NextIdTitle : rebuild_text::Title;
}

RebuildWorker::~RebuildWorker() {
  onPost = nullptr;
  closeDown();
}

void RebuildWorker::opened() {
  if (filesOpen_ || closed_) return;
  OP_CLOSE(OpenShared, {FileNo::Forums, FileNo::Control});
  filesOpen_ = true;
  timer_ = true;
  step_ = 1;
}

void RebuildWorker::step() {
  if (!timer_ || closed_) return;
  if (step_ == 1)
    stepOne();
  else if (step_ == 2)
    highestId();
  else
    end();
}

void RebuildWorker::abort() {
  if (closed_) return;
  post(kMenu, 1313);
  closeDown();
}

void RebuildWorker::closeDown() {
  if (closed_) return;
  closed_ = true;
  timer_ = false;
  IndexingInProgress = 0;
  if (reportOpen_) LineFile().close();
  reportOpen_ = false;
  if (filesOpen_) OP_CLOSE(CloseCounted, {FileNo::Forums, FileNo::Control});
  filesOpen_ = false;
}

void RebuildWorker::end() {
  timer_ = false;
  post(kMenu, 513);
  const bool reported = reportOpen_;
  closeDown();
  // The window closes at once: what the run found is in its report.
  if (reported) showStatusText(std::string(trim(title_)) + ": done, see " + testDbPath());
}

void RebuildWorker::post(const std::string& target, int event) {
  posted.emplace_back(target, event);
  if (onPost) onPost(target, event);
}

// One entry of the report; a report that cannot be written ends the
// program with the driver's text.
void RebuildWorker::write(const std::string& line) {
  auto& f = LineFile();
  f.clear();
  setField(f.rec().LINE, line);
  if (f.add() != store::Ok) halt(f.lastErrorText());
}

void RebuildWorker::writeLines(const std::vector<std::string>& lines) {
  for (const auto& l : lines) write(l);
}

// Step 1.
void RebuildWorker::stepOne() {
  auto& f = LineFile();
  f.close();
  f.setName(testDbPath());
  if (f.create() != store::Ok || f.open() != store::Ok) halt(f.lastErrorText());
  reportOpen_ = true;
  write(rebuild_text::Dashes);
  write(rebuild_text::Listed);
  write(rebuild_text::Dashes);
  progress_[0] = "Checking the Vellumar directory structure ...";
  if (!checkDirectories()) {
    step_ = 7;
    return;
  }
  progress_[0] = "Checking the Vellumar directory structure ...OK!";
  if (request_ == NextIdRequest) {
    step_ = 2;
    return;
  }
  progress_[1] = "Checking the existing Vellumar database list ...";
  checkList();
  writeBack();
  progress_[1] = "Checking the existing Vellumar database list ...OK!";
  progress_[2] = "Attaching new database directories";
  if (!attach()) {
    step_ = 7;
    return;
  }
  progress_[2] = "Attaching new database directories ... OK!";
}

// The base directories and the directory of every listed database.
bool RebuildWorker::checkDirectories() {
  bool ok = true;
  auto missing = [&](const std::string& text) {
    message(text, "Warning!", Icon::Exclamation);
    ok = false;
  };
  const bool fileDir = isDirectory(Mem.FileDir);
  if (!fileDir)
    missing("Database directory path " + Mem.FileDir + " does not exist!\r\n" +
            "Check the directory for database files in Preferences.");
  const bool idxDir = isDirectory(MasIdxPath);
  if (!idxDir)
    missing("KorVane index file directory path " + MasIdxPath + " does not exist!\r\n" +
            "Check the directory for KorVane index files in Preferences.");
  if (!isDirectory(Mem.TempDir))
    missing("The temporary file directory path " + Mem.TempDir + " does not exist!\r\n" +
            "Check the directory for temporary files in Preferences.");
  if (!fileDir) return ok;
  std::vector<ForumsRecord> listed;
  auto& f = Forums();
  f.set(FOR::ForumKey);
  while (f.next() == store::Ok) listed.push_back(f.rec());
  for (const ForumsRecord& r : listed) {
    const std::string path = Mem.FileDir + "/" + databaseDirectory(r.DIRNUMBER);
    if (!isDirectory(path)) {
      unsigned a = message("Directory path " + path + " for database " + fieldText(r.DESCRIPTION) +
                               " does not exist! If you press OK this database " +
                               "definition will be removed. If you press Cancel Vellumar will "
                               "be aborted.",
                           "Warning!", Icon::Exclamation, BtnOk | BtnCancel, BtnOk);
      if (a != BtnOk) halt("Program aborted!");
      RebuildEntry e;
      e.id = r.ID;
      removeListed(e);
      continue;
    }
    if (idxDir && !equalNoCase(clip(MasIdxPath), clip(Mem.FileDir)))
      (void)ExistPath(3, 0, true, MasIdxPath + "/" + databaseDirectory(r.DIRNUMBER), "");
  }
  return ok;
}

// Removes a listed database's definition; its predefined imports are
// detached from it. True when it was removed.
bool RebuildWorker::removeListed(const RebuildEntry& e) {
  const uint32_t current = Mem.ForumNumber;
  Mem.ForumNumber = e.id;
  RemoveDatabase();
  Mem.ForumNumber = current == e.id ? 0 : current;
  return true;
}

// The first pass: every listed database tested and corrected.
void RebuildWorker::checkList() {
  entries_.clear();
  std::vector<ForumsRecord> listed;
  auto& f = Forums();
  f.set(FOR::ForumKey);
  while (f.next() == store::Ok) listed.push_back(f.rec());
  for (const ForumsRecord& r : listed) {
    RebuildEntry e;
    e.dirNumber = r.DIRNUMBER;
    e.directory = databaseDirectory(r.DIRNUMBER);
    e.id = r.ID;
    e.name = fieldText(r.DESCRIPTION);
    e.list = r;
    Mem.Dirnamn = e.directory;
    DbIdentRecord stored{};
    const bool readable = readIdentity(stored);
    const bool differs =
        readable && (fieldText(stored.DESCRIPTION) != e.name || stored.TYPE != r.TYPE ||
                     (r.TYPE == 2 && static_cast<uint32_t>(stored.PERSONID) != r.PERSONID));
    e.identity = differs ? stored : identityFromList(r);
    Detection d = DetectDbType();
    writeLines(d.lines);
    if (d.testFailed) {
      // A database that cannot be tested now (locked, another key, an older
      // layout) stays listed as it is.
      message("Database " + e.name + " in directory " + e.directory + " could not be tested: " +
                  failureText(d.error) + ".\r\nIt stays in the database list unchanged.\r\n" +
                  "Please check the log file testdb.txt in directory cfg for details.",
              "Warning!", Icon::Exclamation);
      continue;
    }
    e.type = d.kind;
    if (e.type != 0) write(kindLine(e.type, e.dirNumber, e.name));
    if (e.type == 0) {
      unsigned a = message(
          "Database " + e.name + " in directory " + e.directory +
              " is not a recognizable current version Vellumar database.\r\n" +
              "The database definition will be removed from the database list but the database "
              "will be left as is.\r\nPlease check the log file testdb.txt in directory cfg for "
              "details.\r\n\r\nPress OK to remove the definition, Cancel to keep it.",
          "Warning!", Icon::Exclamation, BtnOk | BtnCancel, BtnOk);
      if (a == BtnOk) removeListed(e);
      continue;
    }
    const std::string identName = fieldText(e.identity.DESCRIPTION);
    if (e.type != r.TYPE) {
      if (e.identity.TYPE == e.type) {
        e.name = identName;
        listFromIdentity(e.list, e.identity);
      } else {
        e.name = unknownF(e.dirNumber);
        Forums().clear();
        e.list = Forums().rec();
      }
    } else if (e.type == e.identity.TYPE) {
      if (e.type == 2 && static_cast<uint32_t>(e.identity.PERSONID) != r.PERSONID) {
        if (personExists(r.PERSONID)) {
          // the list's owner is there: nothing changes
        } else if (personExists(static_cast<uint32_t>(e.identity.PERSONID))) {
          e.name = identName;
          listFromIdentity(e.list, e.identity);
        } else if (identName != fieldText(r.DESCRIPTION)) {
          e.name = unknownF(e.dirNumber);
        }
      } else if (e.type != 2 && identName != fieldText(r.DESCRIPTION)) {
        e.name = unknownF(e.dirNumber);
      }
    }
    if (clip(e.name).empty()) e.name = unknownF(e.dirNumber);
    e.list.ID = e.id;
    e.list.DIRNUMBER = e.dirNumber;
    setField(e.list.DESCRIPTION, e.name);
    e.list.TYPE = e.type;
    entries_.push_back(e);
  }
}

// Every kept entry's record written when it changed.
void RebuildWorker::writeBack() {
  auto& f = Forums();
  f.stream();
  for (const RebuildEntry& e : entries_) {
    f.clear();
    f.rec().ID = e.id;
    if (f.get(FOR::ForumKey) != store::Ok) continue;
    if (std::memcmp(&f.rec(), &e.list, sizeof e.list) == 0) continue;
    f.rec() = e.list;
    (void)UppDat(f, OpPut, ReportMode);  // reported inside; the run goes on
  }
  (void)FlushDat(f, OpPut);
}

// The second pass: database directories the list does not know. False
// when the run ends (no database directory at all).
bool RebuildWorker::attach() {
  std::map<uint32_t, std::string> dirs;
  std::error_code ec;
  for (fs::directory_iterator it(Mem.FileDir, ec), last; !ec && it != last; it.increment(ec)) {
    if (!it->is_directory(ec)) continue;
    const std::string name = it->path().filename().string();
    if (uint32_t n = databaseDirectoryNumber(name)) dirs[n] = name;
  }
  if (dirs.empty()) {
    message("\r\nNo database available at " + Mem.FileDir + ".\r\nRebuild process aborted.",
            "No databases!", Icon::Exclamation);
    return false;
  }
  bool anyListed = false;
  auto& f = Forums();
  f.set(FOR::ForumKey);
  while (f.next() == store::Ok) {
    anyListed = true;
    dirs.erase(f.rec().DIRNUMBER);
  }
  if (dirs.empty()) {
    write(rebuild_text::Dashes);
    write(rebuild_text::AllConnected);
    write(rebuild_text::Dashes);
    if (!anyListed) return false;
    rewriteIdentities();
    step_ = 2;
    return true;
  }
  write(rebuild_text::Dashes);
  write(rebuild_text::Unlisted);
  write(rebuild_text::Dashes);
  for (const auto& [number, directory] : dirs) {
    Mem.Dirnamn = directory;
    DbIdentRecord identity{};
    DbIdent().clear();
    identity = DbIdent().rec();
    const bool hasIdentity = readIdentity(identity);
    std::string name = hasIdentity ? fieldText(identity.DESCRIPTION) : std::string();
    Detection d = DetectDbType();
    writeLines(d.lines);
    if (d.testFailed) {
      message("Database directory " + directory + " could not be tested: " + failureText(d.error) +
                  ".\r\nIt was not added to the database list.\r\n" +
                  "Please check the log file testdb.txt in directory cfg for details.",
              "Warning!", Icon::Exclamation);
      continue;
    }
    if (d.kind == 0) {
      write("Invalid DB F" + std::to_string(number) + " " + name + "\r\n");
      message("Database " + name + " in directory " + directory +
                  " is not a recognizable current version Vellumar database.\r\n" +
                  "The database definition will be removed from the database list but the "
                  "database will be left as is.\r\nPlease check the log file testdb.txt in "
                  "directory cfg for details.",
              "Warning!", Icon::Exclamation);
      continue;
    }
    if (clip(name).empty())
      name = "Unknown:" + std::to_string(number);
    else if (identity.TYPE != d.kind)
      name = unknownF(number);
    Forums().clear();
    ForumsRecord rec = Forums().rec();
    listFromIdentity(rec, identity);
    uint32_t id = 0;
    for (;;) {
      id = NextNr();
      if (id == 0) break;
      f.clear();
      f.rec().ID = id;
      if (f.get(FOR::ForumKey) != store::Ok) break;
    }
    if (id == 0) continue;  // NextNr has reported
    f.clear();
    setField(f.rec().DESCRIPTION, name);
    if (f.get(FOR::AlphaKey) == store::Ok) name = unknownF(number);
    write(kindLine(d.kind, number, name));
    rec.ID = id;
    rec.DIRNUMBER = number;
    setField(rec.DESCRIPTION, name);
    rec.TYPE = d.kind;
    f.rec() = rec;
    (void)UppDat(f, OpAdd, ReportMode);  // reported inside; the run goes on
  }
  rewriteIdentities();
  step_ = 2;
  return true;
}

// The identity record of every listed database from its list record.
void RebuildWorker::rewriteIdentities() {
  std::vector<ForumsRecord> listed;
  auto& f = Forums();
  f.set(FOR::ForumKey);
  while (f.next() == store::Ok) listed.push_back(f.rec());
  for (const ForumsRecord& r : listed) {
    Mem.Dirnamn = databaseDirectory(r.DIRNUMBER);
    Forums().rec() = r;
    (void)UpdREF(ReportMode);
  }
}

// Step 2: message counts refreshed and the id counter at or above the
// highest id in use + 1.
void RebuildWorker::highestId() {
  progress_[3] = "Checking for highest existing ID ...";
  uint32_t highest = 0;
  auto take = [&highest](uint32_t v) { highest = std::max(highest, v); };
  auto& f = Forums();
  std::vector<ForumsRecord> listed;
  f.set();
  while (f.next() == store::Ok) listed.push_back(f.rec());
  f.lock(kWait);
  f.stream();
  for (const ForumsRecord& r : listed) {
    take(r.ID);
    Mem.Dirnamn = databaseDirectory(r.DIRNUMBER);
    Mem.ForumNumber = r.ID;
    Mem.Description = fieldText(r.DESCRIPTION);
    std::vector<int> files;
    if (r.TYPE == 2)
      files = {kMsgText, kPerson, kCodes};
    else if (r.TYPE == 1)
      files = {kMsgText, kPerson, kCodes, kSections, kThreads};
    else if (r.TYPE == 3)
      files = {kMsgNmbr, kMsgText, kMsgIdIndex, kCodes, kSections, kThreads, kPerson};
    else
      continue;
    bool present = true;
    for (int n : files)
      if (!FileExists(fullFileName(n)) && n != kCodes) present = false;
    if (!present) continue;
    OP_CLOSE(OpenShared, files);
    const uint32_t count = static_cast<uint32_t>(MsgText().records());
    if (count != 0) {
      MsgText().set();
      if (r.TYPE == 2)
        while (MsgText().next() == store::Ok) take(MsgText().rec().MSGNUMBER);
      Person().set();
      while (Person().next() == store::Ok) take(Person().rec().PERSONID);
      Codes().set();
      while (Codes().next() == store::Ok) take(Codes().rec().ID);
      if (r.TYPE != 2) {
        Threads().set();
        while (Threads().next() == store::Ok) take(Threads().rec().THREADNUMBER);
        Sections().set();
        while (Sections().next() == store::Ok) take(Sections().rec().SECSYSID);
      }
      if (r.TYPE == 3) {
        MsgNmbr().set();
        while (MsgNmbr().next() == store::Ok) take(MsgNmbr().rec().MSGNUMBER);
        MsgIdIndex().set();
        while (MsgIdIndex().next() == store::Ok) take(MsgIdIndex().rec().MSGNUMBER);
      }
    }
    OP_CLOSE(CloseCounted, files);
    f.clear();
    f.rec().ID = r.ID;
    if (f.get(FOR::ForumKey) == store::Ok && f.rec().MSGCOUNT != count) {
      f.rec().MSGCOUNT = count;
      (void)UppDat(f, OpPut, ReportMode);  // reported inside
    }
  }
  (void)FlushDat(f, OpPut);
  f.unlock();
  OP_CLOSE(OpenShared, {kTasks, kBatch});
  Tasks().set();
  while (Tasks().next() == store::Ok) take(Tasks().rec().ID);
  Batch().set();
  while (Batch().next() == store::Ok) take(Batch().rec().ID);
  OP_CLOSE(CloseCounted, {kTasks, kBatch});
  auto& c = Control();
  c.clear();
  c.rec().ID = 1;
  if (HoldRec(c, CTL::IdKey, true)) {
    // Never lower: ids above the highest in use may have been handed out
    // to work that is not stored yet.
    const uint32_t next = std::max(c.rec().NEXTNUMBER, highest + 1);
    if (next != c.rec().NEXTNUMBER) {
      c.rec().NEXTNUMBER = next;
      (void)UppDat(c, OpPut, ReportMode);  // reported inside
    } else {
      c.release();
    }
  }
  progress_[3] = "Checking for highest existing ID ...OK!";
  step_ = 7;
}

}  // namespace vm
