// One source folder holding a file of every import type, imported the way a
// user does it: one run per type over the folder with the type's file list,
// each type's mail into a mailbox of its own. Every message ends in the
// database its file or the run names, the database list counts them, and a
// second pass over the whole folder stores nothing.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "lib/import/import_types.h"
#include "tests/import/import_fixture.h"
#include "tests/readers/mailbox_builders.h"
#include "tests/readers/table_builders.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// One run: the type, its files in the folder, and the forum the run names
// for the types that need one ("" for the types whose files name it).
struct TypeRun {
  std::string type;
  std::string files;
  std::string forum;
};

// A message that must have arrived: in a forum or newsgroup a stored text
// holding `what`, in a mailbox a mail with the subject `what`.
struct Arrival {
  std::string type;
  std::string database;
  std::string what;
};

std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// An Outlook Express / IE news index record and the article behind it.
std::string newsIndexed(const std::string& id, const std::string& subject, const std::string& group,
                        const std::string& body) {
  std::string r("\xBC", 1);
  r += std::string(21, '\0');
  r += id + '\0' + subject + '\0' + "Ann <ann@x.invalid>" + '\0' + "" + '\0';
  r += "srv " + group + ":5" + '\0';
  return r + "From: Ann <ann@x.invalid>\r\nDate: Tue, 24 Jun 2008 10:00:00 +0000\r\nLines: 1\r\n" +
         "Xref: srv " + group + ":5\r\n\r\n" + body + "\r\n";
}

class AllTypesRun : public ImportFixture {
 protected:
  static constexpr uint32_t kFirstMailbox = 300000;

  void SetUp() override {
    ImportFixture::SetUp();
    fs::remove(sources / "INBOX");
    buildFolder();
    // The mailboxes first: the databases the runs make take the directory
    // numbers after theirs.
    for (const ImportTypeRow& t : importTypes())
      addDatabase(mailboxId(std::string(t.name)), mailboxName(std::string(t.name)), 2,
                  100 + static_cast<uint32_t>(t.number), "box@x.invalid");
  }

  void copy(const std::string& data, const std::string& name) {
    fs::copy_file(dataFile(data), sources / name, fs::copy_options::overwrite_existing);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(sources / name, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }

  // The folder: samples and fixtures of tests/data where there are some,
  // small files built from the layouts for the rest.
  void buildFolder() {
    copy("readers/SWITCH.USE", "SWITCH.ATO");
    for (const char* f : {"FORUM.DBF", "FORUM.DBT", "MAIL.DBF", "mail.dbt", "RECV.DBF", "recv.fpt"})
      copy(std::string("tables/") + f, f);
    copy("cis/fcab-mixed.dat", "FCABINET.DAT");
    copy("cis/cim-mail-sent.msg", "CSNAV.MSG");
    copy("cis/cim-thread.thd", "DOSCIM.THD");
    copy("cis/cim-forum.msg", "WINCIM.MSG");
    copy("cis/cim-mail-received.msg", "WINMAIL.MSG");
    for (const char* f : {"In.mbx", "In.toc", "Out.mbx", "Out.toc"})
      copy(std::string("readers/eudora/") + f, f);
    copy("readers/gc-mail.msg", "GC-MAIL.MSG");
    copy("readers/LUV100.THD", "GC-LUV.THD");
    copy("readers/LUV100.THD", "LUV100.THD");
    copy("readers/SWITCH.USE", "SWITCH.USE");
    copy("readers/KOOSH.TXT", "KOOSH.TXT");
    copy("readers/capture-ozwin1.msg", "OZWIN1.MSG");
    copy("readers/capture-ozwin2.msg", "OZWIN2.MSG");
    copy("readers/capture-tapcis5.msg", "TAPCIS5.MSG");
    copy("readers/capture-tapcis5-mail.msg", "TAPMAIL.MSG");
    copy("readers/news-post1-crlf", "POST1.SNM");
    copy("readers/movemailspool-crlf", "Inbox");
    copy("readers/news-oe-index", "OENEWS.NCH");
    copy("readers/navsave-forum.sav", "FORUM.SAV");
    copy("readers/navsave-mail.sav", "MAIL.SAV");

    write(
        "IEMAIL.MBX",
        byteMarkedMailbox({mailText("Ann <ann@x.invalid>", "box@x.invalid", "IE first", "one\r\n"),
                           mailText("Bob <bob@x.invalid>", "box@x.invalid", "IE second", "two\r\n",
                                    "Tue, 3 Jan 1998 09:00:00 +0100")}));
    write("OEMAIL.MBX", byteMarkedMailbox({mailText("Cy <cy@x.invalid>", "box@x.invalid", "OE only",
                                                    "three\r\n")}));
    write("IENEWS.NCH", newsIndexed("<ie1@x.invalid>", "IE article", "ie.test", "ie body"));
    write("FOLDER.PMM", std::string(16, '\0') +
                            "From: Ann <ann@x.invalid>\nTo: box@x.invalid\nSubject: Pegasus one\n"
                            "Date: Wed, 2 Jan 98 10:11\n\nHello wor=\nld\n\x1A"
                            "From: Bob <bob@x.invalid>\nTo: box@x.invalid\nSubject: Pegasus two\n"
                            "Date: 3 Feb 1999 11:12:13\n\nLast line");
    write("VAEXPORT", crlf({"==========",
                            "VAFORUM/S4_Printers #4711, 1 lines, 9 chars, 05-Mar-1997 10:11",
                            "----------",
                            "Subject: Toner low",
                            "From: Jo Smith 701.234",
                            "To: All",
                            "",
                            "VA forum body",
                            "==========",
                            "Mail/Outbox #3, 1 lines, 6 chars, 06-Mar-97 09:00",
                            "----------",
                            "From: You",
                            "To: Ann Other <ann@x.invalid>",
                            "Date: Thu, 06 Mar 1997 09:00:00 +0000",
                            "Subject: VA mail",
                            "",
                            "Hi Ann",
                            "==========",
                            "comp.va #17, 1 lines, 6 chars, 07-Mar-1997 08:00",
                            "----------",
                            "Newsgroups: comp.va",
                            "From: Ann <ann@x.invalid>",
                            "Subject: Question",
                            "Message-ID: <va1@x.invalid>",
                            "Date: Fri, 07 Mar 1997 08:00:00 +0000",
                            "",
                            "VA article body"}));
    write("AGENTEXP",
          crlf({"========", "From: Ann <ann@x.invalid>", "Newsgroups: alt.agent",
                "Message-ID: <ag1@x.invalid>", "Date: Sat, 08 Mar 1997 08:00:00 +0000",
                "Subject: One", "", "agent article body", "========", "From: Bob <bob@x.invalid>",
                "To: box@x.invalid", "Date: Sat, 08 Mar 1997 09:00:00 +0000", "Subject: Agent mail",
                "", "second"}));
    // The NavCIS 1.7x- table: the layout of the 1.6x fixture, another forum.
    TableBuilder nav(navCisFields(), DbfWriter::Memo::Fpt);
    nav.add({{"FORUM_NAME", "NavForum"},
             {"INTERNAL", "12"},
             {"SEC_NUMBER", "2"},
             {"SEC_NAME", "Modems"},
             {"SUBJECT", "Dial tone"},
             {"SEND_ID", "70123.456"},
             {"SEND_NAME", "Jo Smith"},
             {"RECV_NAME", "All"},
             {"MSG_NUMBER", "5100"},
             {"MSG_DATE", "07-Mar-97"},
             {"MSG_TEXT", "nav 17 forum\nline two"}});
    nav.add({{"INTERNAL", "0"},
             {"SUBJECT", "Nav mail"},
             {"SEND_ID", "INTERNET:Bob@Example.COM"},
             {"SEND_NAME", "Bob"},
             {"MSG_DATE", "08-Mar-97"},
             {"MSG_TIME", " 9:05"},
             {"MSG_TEXT", "m1\nm2"}});
    nav.write(sources / "HRECV.DBF", "hrecv.fpt");
  }

  // The runs, in the order they are made. OzWin II comes before OzWin I:
  // its one message is the second of the OzWin I file, into the same forum.
  // A type whose run goes either into a forum or into the mailbox (the
  // CISCOMM tables, Golden Compass and TAPCIS captures) has a run for each.
  static std::vector<TypeRun> runs() {
    return {
        {"AUTOSIG", "SWITCH.ATO", "SIG01"},
        {"CISCOMM", "FORUM.DBF", "SIG02"},
        {"CISCOMM", "MAIL.DBF", ""},
        {"CompuServe 3.x", "FCABINET.DAT", ""},
        {"CSNav", "CSNAV.MSG", ""},
        {"DOSCIM", "DOSCIM.THD", ""},
        {"Eudora", "In.mbx;Out.mbx", ""},
        {"GoldenCompass", "GC-LUV.THD", "SIG07"},
        {"GoldenCompass", "GC-MAIL.MSG", ""},
        {"IE Mail", "IEMAIL.MBX", ""},
        {"IE News", "IENEWS.NCH", ""},
        {"NavCIS 1.6x", "RECV.DBF", ""},
        {"NavCIS 1.7x-", "HRECV.DBF", ""},
        {"OzCIS", "SWITCH.USE;KOOSH.TXT", "SIG12"},
        {"OzWin II", "OZWIN2.MSG", ""},
        {"OzWin I", "OZWIN1.MSG", ""},
        {"TAPCIS 5.x", "TAPCIS5.MSG", "SIG15"},
        {"TAPCIS 5.x", "TAPMAIL.MSG", ""},
        {"VirtualAccess", "VAEXPORT", ""},
        {"WinCIM", "WINCIM.MSG;WINMAIL.MSG", ""},
        {"Agent", "AGENTEXP", ""},
        {"TAPCIS 6.x", "LUV100.THD", "SIG19"},
        {"Pegasus", "FOLDER.PMM", ""},
        {"Netscape News", "POST1.SNM", ""},
        {"Netscape Mail", "Inbox", ""},
        {"Outlook Express Mail", "OEMAIL.MBX", ""},
        {"Outlook Express News", "OENEWS.NCH", ""},
        {"NavCIS Save format", "FORUM.SAV;MAIL.SAV", "SIG25"},
    };
  }

  static uint32_t mailboxId(const std::string& type) {
    return kFirstMailbox + static_cast<uint32_t>(importTypeNumber(type));
  }
  static std::string mailboxName(const std::string& type) {
    return "BOX" + std::to_string(importTypeNumber(type));
  }

  // One run of a type over the folder; the messages it imported.
  int32_t importType(const TypeRun& r) {
    uint8_t result = 0;
    std::string a, b;
    OwnAddress(OwnLoad, mailboxId(r.type), result, a, b);
    ImportRun.ImpTypeName = r.type;
    ImportRun.ImpMethod = 2;
    ImportRun.ImpPath = sources.string();
    ImportRun.ImpFileList = r.files;
    ImportRun.ImpForumWanted = ImportRun.ImpMailWanted = ImportRun.ImpNewsWanted = 1;
    ImportRun.ImpTargetKind = r.forum.empty() ? 2 : 1;
    ImportRun.ImpTargetName = r.forum.empty() ? mailboxName(r.type) : r.forum;
    return runStandardImport();
  }

  // Messages stored in a database (header records: forum and news in the
  // message file, mail in the mail file) and its texts.
  struct Content {
    int64_t headers = 0;
    std::vector<std::string> texts, subjects;
  };
  static Content content(const ForumsRecord& db) {
    Content c;
    const bool mail = db.TYPE == 2;
    openDatabase(db.DIRNUMBER, {mail ? 13 : 3, 4});
    if (mail) {
      c.headers = Mail().records();
      Mail().set();
      while (Mail().next() == 0) c.subjects.push_back(fieldText(Mail().rec().SUBJECT));
    } else {
      c.headers = MsgNmbr().records();
    }
    MsgText().set();
    while (MsgText().next() == 0) c.texts.push_back(MsgText().memo(TXT::MSGTEXT));
    OP_CLOSE(CloseCounted, {mail ? 13 : 3, 4});
    return c;
  }
};

// Each database with its type and the messages in it, as the fixtures hold
// them (the tests/data READMEs and the files built above). A message that
// two fixtures share lands once: the forum message of cim-forum.msg is the
// cabinet's, the NavCIS Save file's HARDWARE message the 1.6x table's.
struct Expected {
  std::string name;
  uint8_t type;
  uint32_t count;
};
const std::vector<Expected> kDatabases = {
    {"SIG01", 1, 9},        // SWITCH.USE: nine forum messages
    {"SIG02", 1, 2},        // the CISCOMM forum table, its deleted record read as well
    {"BOX2", 2, 2},         // the CISCOMM mail table: received and sent
    {"BOX3", 2, 3},         // the cabinet: a sent mail to two, a received one
    {"HARDWARE", 1, 5},     // the cabinet's, the CIM thread's three, the 1.6x table's
    {"BOX4", 2, 3},         // a CIM mail sent to three
    {"BOX6", 2, 5},         // the Eudora inbox; the outbox is empty
    {"SIG07", 1, 4},        // LUV100.THD as Golden Compass
    {"BOX7", 2, 2},         // gc-mail.msg
    {"BOX8", 2, 2},         // IE Mail
    {"ie.test", 3, 1},      // IE News
    {"BOX10", 2, 1},        // the 1.6x table's mail
    {"NAVFORUM", 1, 1},     // the 1.7x- table's forum message
    {"BOX11", 2, 1},        // and its mail
    {"SIG12", 1, 9},        // SWITCH.USE as OzCIS
    {"BOX12", 2, 1},        // KOOSH.TXT
    {"M100SIG", 1, 2},      // OzWin II's 36373, OzWin I's 36372
    {"SIG15", 1, 2},        // TAPCIS 5.x forum capture
    {"BOX15", 2, 2},        // TAPCIS 5.x mail capture: sent and received
    {"VAFORUM", 1, 1},      // Virtual Access: forum message,
    {"comp.va", 3, 1},      // article,
    {"BOX16", 2, 1},        // mail
    {"BOX17", 2, 1},        // the received CIM mail
    {"alt.agent", 3, 1},    // Agent: article,
    {"BOX18", 2, 1},        // mail
    {"SIG19", 1, 4},        // LUV100.THD as TAPCIS 6.x
    {"BOX20", 2, 2},        // Pegasus
    {"test.filter", 3, 1},  // post1 as Netscape News
    {"BOX22", 2, 2},        // movemailspool: three mails, the HTML one skipped
    {"BOX23", 2, 1},        // Outlook Express Mail
    {"comp.test", 3, 2},    // the Outlook Express News index file
    {"SIG25", 1, 1},        // NavCIS Save: the message without a forum line
    {"BOX25", 2, 3},        // NavCIS Save mail: received, sent, sent from an alias
};

// One message of every type: the start of a stored text or a mail's subject.
const std::vector<Arrival> kArrivals = {
    {"AUTOSIG", "SIG01", "I've started on a new programming project."},
    {"CISCOMM", "SIG02", "Hello\r\nWorld"},
    {"CISCOMM", "BOX2", "Re: Plans"},
    {"CompuServe 3.x", "BOX3", "Plans"},
    {"CSNav", "BOX4", "Plans"},
    {"DOSCIM", "HARDWARE", "Third"},
    {"Eudora", "BOX6", "Email Attachment Test"},
    {"GoldenCompass", "SIG07", "Tony, Interesting comment."},
    {"GoldenCompass", "BOX7", "Hello\r\nlast line without CR LF"},
    {"IE Mail", "BOX8", "IE second"},
    {"IE News", "ie.test", "ie body"},
    {"NavCIS 1.6x", "HARDWARE", "l1"},
    {"NavCIS 1.6x", "BOX10", "Hi"},
    {"NavCIS 1.7x-", "NAVFORUM", "nav 17 forum"},
    {"NavCIS 1.7x-", "BOX11", "Nav mail"},
    {"OzCIS", "SIG12", "I need to detect whether an external switch"},
    {"OzCIS", "BOX12", "HI"},
    {"OzWin II", "M100SIG", "I think you better decide."},
    {"OzWin I", "M100SIG", "I've started on a new programming project.\r\ndone."},
    {"TAPCIS 5.x", "SIG15", "Reply text"},
    {"TAPCIS 5.x", "BOX15", "Sent text"},
    {"VirtualAccess", "VAFORUM", "VA forum body"},
    {"VirtualAccess", "comp.va", "VA article body"},
    {"VirtualAccess", "BOX16", "VA mail"},
    {"WinCIM", "BOX17", "Plans"},
    {"Agent", "alt.agent", "agent article body"},
    {"Agent", "BOX18", "Agent mail"},
    {"TAPCIS 6.x", "SIG19", "Well...the 100 capibilities"},
    {"Pegasus", "BOX20", "Pegasus two"},
    {"Netscape News", "test.filter", "This is the first body post."},
    {"Netscape Mail", "BOX22", "[Bug 655578] list-id filter broken"},
    {"Outlook Express Mail", "BOX23", "OE only"},
    {"Outlook Express News", "comp.test", "reply one"},
    {"NavCIS Save format", "SIG25", "Text of no forum"},
    {"NavCIS Save format", "BOX25", "Alias"},
};

TEST_F(AllTypesRun, EveryTypeArrivesInItsDatabaseOnceAndTheListCountsIt) {
  std::map<std::string, int32_t> imported;
  int32_t total = 0;
  for (const TypeRun& r : runs()) {
    SCOPED_TRACE(r.type + " " + r.files);
    const int32_t n = importType(r);
    EXPECT_GT(n, 0);
    imported[r.type] += n;
    total += n;
  }
  ASSERT_EQ(imported.size(), importTypes().size());  // every type had its run
  std::set<std::string> arrived;
  for (const Arrival& a : kArrivals) arrived.insert(a.type);
  EXPECT_EQ(arrived.size(), importTypes().size());

  auto expectTheList = [&] {
    OP_CLOSE(OpenShared, {2});
    std::vector<ForumsRecord> list;
    Forums().set();
    while (Forums().next() == 0) list.push_back(Forums().rec());
    OP_CLOSE(CloseCounted, {2});
    std::map<std::string, ForumsRecord> byName;
    for (const ForumsRecord& db : list) byName[fieldText(db.DESCRIPTION)] = db;
    int64_t stored = 0;
    for (const Expected& e : kDatabases) {
      SCOPED_TRACE(e.name);
      auto it = byName.find(e.name);
      ASSERT_NE(it, byName.end());
      EXPECT_EQ(+it->second.TYPE, +e.type);
      EXPECT_EQ(+it->second.MSGCOUNT, e.count);
      Content c = content(it->second);
      EXPECT_EQ(c.headers, e.count);
      EXPECT_EQ(c.texts.size(), e.count);
      stored += c.headers;
      byName.erase(it);
    }
    EXPECT_EQ(stored, total);
    // What is left are the mailboxes of the types without mail, empty.
    for (const auto& [name, db] : byName) {
      EXPECT_EQ(+db.TYPE, 2) << name;
      EXPECT_EQ(+db.MSGCOUNT, 0u) << name;
    }
  };
  expectTheList();

  for (const Arrival& a : kArrivals) {
    SCOPED_TRACE(a.type + " in " + a.database);
    ForumsRecord db;
    ASSERT_TRUE(findDatabase(a.database, db));
    Content c = content(db);
    bool found = std::find(c.subjects.begin(), c.subjects.end(), a.what) != c.subjects.end();
    for (const std::string& t : c.texts) found = found || t.starts_with(a.what);
    EXPECT_TRUE(found) << a.what;
  }

  // The whole folder again, type by type: every message is known.
  for (const TypeRun& r : runs()) {
    SCOPED_TRACE(r.type + " " + r.files);
    EXPECT_EQ(importType(r), 0);
  }
  expectTheList();
}

}  // namespace
}  // namespace vm::test
