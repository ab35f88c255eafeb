/*
 * Writes small record files that stand for an older installation, and reads settings or whole
 * folders back so tests can compare them. Rows go through makeFile, which creates and opens one
 * file and hands it to a callback; makeControl, makeKind1 and makeKind0 build on it. The number
 * passed in selects the declaration and password while the path sets the disk name, so one disk
 * name can carry different layouts, as 102 and 202 both do under IDX002.TPS. A file that cannot be
 * created or opened, or a record that is not written, throws and so stops the test during setup.
 */
#include "tests/upgrade/old_installation.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vm::upg::test {

void makeFile(int number, const fs::path& path,
              const std::function<void(store::RecordFile&)>& fill) {
  fs::create_directories(path.parent_path());
  store::RecordFile f(declOf(number));
  // Set before create() and open(). readAll looks the password up in the same way, so a file
  // written here can be read back there.
  f.setOwner(ownerPassword(ownerOf(number)));
  f.setName(path.string());
  if (f.create() != 0) throw std::runtime_error("cannot create " + path.string());
  if (f.open(store::Access::Exclusive) != 0)
    throw std::runtime_error("cannot open " + path.string());
  // With the default empty function the file stays without rows, as forumFiles wants for numbers
  // 3, 6, 7 and 9.
  if (fill) fill(f);
  f.close();
}

namespace {

void setLong(uint8_t* b, std::size_t o, int32_t v) { std::memcpy(b + o, &v, 4); }
// Blanks go over the whole width first, so a shorter text is padded and a longer one is cut at n
// bytes; no terminator is written.
void setText(uint8_t* b, std::size_t o, std::size_t n, const std::string& t) {
  std::memset(b + o, ' ', n);
  std::memcpy(b + o, t.data(), std::min(n, t.size()));
}

// Scans the whole file through readAll and returns a copy of the first row with this ID. The file
// is opened and closed on each call, so the value comes from disk and not from a buffer some other
// code holds.
ControlRecord readRow(int number, const fs::path& path, uint8_t row) {
  for (const ControlRecord& r : readAll<ControlRecord>(number, path))
    if (r.ID == row) return r;
  throw std::runtime_error("no row");
}

// Plain text without a record layout, for files that just have to exist. The directory must be
// there already, because ofstream creates none.
void dummy(const fs::path& path) { std::ofstream(path) << "scratch"; }

}  // namespace

void makeControl(int number, const fs::path& path, int32_t version, uint32_t nextNumber,
                 int32_t speed, const std::string& tempDir, const std::string& dataDir) {
  makeFile(number, path, [&](store::RecordFile& f) {
    ControlRecord r{};
    r.ID = 1;
    r.NEXTNUMBER = nextNumber;
    // Version and speed are neighbouring 4-byte integers at offsets 36 and 40 of row 1; tests pass
    // the same offsets to controlLong, so both sides must change together.
    setLong(r.CTLFIELD, 36, version);
    setLong(r.CTLFIELD, 40, speed);
    addRecord(f, r);
    // One given text is enough for row 4. The other field then holds 100 blanks, which controlText
    // returns as an empty string.
    if (!tempDir.empty() || !dataDir.empty()) {
      ControlRecord p{};
      p.ID = 4;
      setText(p.CTLFIELD, 0, 100, tempDir);
      setText(p.CTLFIELD, 100, 100, dataDir);
      addRecord(f, p);
    }
  });
}

// The bytes are copied out, so the offset needs no alignment; the caller keeps offset + 4 within
// CTLFIELD.
int32_t controlLong(int number, const fs::path& path, uint8_t row, std::size_t offset) {
  ControlRecord r = readRow(number, path, row);
  int32_t v;
  std::memcpy(&v, r.CTLFIELD + offset, 4);
  return v;
}

// Reads the fixed width of 100 that makeControl writes, at offset 0 or 100, then trims trailing
// blanks and zero bytes. Blanks at the end of the original text are therefore lost.
std::string controlText(int number, const fs::path& path, uint8_t row, std::size_t offset) {
  ControlRecord r = readRow(number, path, row);
  std::string s(reinterpret_cast<const char*>(r.CTLFIELD + offset), 100);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

uint32_t controlCounter(int number, const fs::path& path) {
  return readRow(number, path, 1).NEXTNUMBER;
}

// Keys are relative to dir, so comparing two results with == shows added, removed and changed
// files at once.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory()) {
      // The slash and empty value record a directory in its own right, so a newly created empty
      // folder also makes two snapshots differ.
      out[rel + "/"] = "";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out[rel] = s.str();
  }
  return out;
}

void makeKind1(const fs::path& prog, int32_t version, bool oldList) {
  fs::create_directories(prog / "CFG");
  makeControl(8, prog / "CFG/IDX008.TPS", version);
  if (!oldList) return;
  makeFile(202, prog / "CFG/IDX002.TPS", [](store::RecordFile& f) {
    const struct {
      uint32_t id;
      const char* name;
      uint32_t dir;
      uint8_t type;
    } rows[] = {{11, "cis:Hardware", 3, 1}, {12, "Cooking", 4, 1}, {13, "Mail A", 5, 2}};
    for (const auto& row : rows) {
      Forums330Record r{};
      // This blanks the text fields but also fills the numbers with 0x20 bytes, so the numeric
      // fields are assigned below; a 4-byte one left out would hold 0x20202020 instead of 0.
      std::memset(&r, ' ', sizeof r);
      r.ID = row.id;
      put(r.DESCRIPTION, row.name);
      r.DIRNUMBER = row.dir;
      r.TYPE = row.type;
      r.NOIMPORT = 0;
      // Gives 51, 52 and 53, a different count per row, so mixed-up rows show.
      r.MSGCOUNT = 40 + row.id;
      r.COUNTFLAG = 0;
      r.DUMMY = 0;
      r.CREATED = 70000;
      r.LOWDATE = 0;
      r.PERSONID = row.type == 2 ? 101 : 0;
      r.LASTMSGID = 0;
      r.RECSLASTTIME = 0;
      r.WORDLISTINDEXNEEDSUPDATE = 0;
      r.INDEXTYPE = 1;
      put(r.MAILADDRESS, row.type == 2 ? "anna@example.invalid" : "");
      addRecord(f, r);
    }
  });
  // Appended without their keys: the old list holds one key twice.
  makeFile(130, prog / "CFG/IDX027.TPS", [](store::RecordFile& f) {
    const std::pair<uint32_t, const char*> rows[] = {{1, "*.MSG"}, {1, "*.MSG"}, {2, "NEWS.TXT"}};
    for (const auto& [id, masks] : rows) {
      FileList330Record r{};
      r.ID = id;
      put(r.FILESPEC, masks);
      // The final true makes addRecord call append() instead of add(). readAll tolerates BadKeys
      // on opening, so rows can be read even where the keys do not fit them.
      addRecord(f, r, {}, true);
    }
  });
}

namespace {

OldPersonRecord person(uint32_t id, const std::string& last, const std::string& first) {
  OldPersonRecord p{};
  p.PERSONID = id;
  put(p.PERSONSTRING, last + " " + first);
  put(p.LASTNAME, last);
  put(p.FIRSTNAME, first);
  put(p.ADDRESS, first + "@example.invalid");
  // Fixed values, not counted from the mails: person 103 gets 9 and 9 although makeKind0 writes no
  // mail for that id by default.
  p.FROMCOUNT = 9;
  p.TOCOUNT = 9;
  p.LASTDATE = 70100;
  return p;
}

OldCodesRecord code(const std::string& word, uint32_t id) {
  OldCodesRecord c{};
  put(c.INDEX, word);
  c.ID = id;
  c.COUNT = 1;
  return c;
}

// The ids 501 and 502 repeat in each forum while the names follow `who`: "Hard" gives "Hard" and
// "Hardson". A row found in the wrong forum can be told by its name.
void forumFiles(const fs::path& dir, const std::string& who) {
  makeFile(3, dir / "IDX003.TPS");
  makeFile(6, dir / "IDX006.TPS");
  makeFile(7, dir / "IDX007.TPS");
  makeFile(9, dir / "IDX009.TPS");
  makeFile(105, dir / "IDX005.TPS", [&](store::RecordFile& f) {
    addRecord(f, person(501, who, "Member"));
    addRecord(f, person(502, who + "son", "Other"));
  });
  makeFile(104, dir / "IDX004.TPS", [](store::RecordFile& f) {
    MsgTextRecord t{};
    t.MSGNUMBER = 1;
    addRecord(f, t, "Forum text\r\n");
  });
  makeFile(101, dir / "IDX001.TPS",
           [](store::RecordFile& f) { addRecord(f, code("FORUMWORD", 1)); });
}

}  // namespace

void makeKind0(const fs::path& prog, const Kind0Options& o) {
  fs::create_directories(prog);
  makeControl(108, prog / "IDX008.TPS", o.version);
  makeFile(102, prog / "IDX002.TPS", [&](store::RecordFile& f) {
    const struct {
      uint32_t number;
      std::string name;
      std::string dir;
      uint8_t type;
    } rows[] = {{3, "CIS:Hardware", "F3", 1},
                {5, "CIS:MAIL", o.mailDirName, 2},
                {7, "Cooking", "F7", 1},
                {9, "cis:Software", "F9", 1}};
    for (const auto& row : rows) {
      OldForumListRecord r{};
      r.FORUMNUMBER = row.number;
      put(r.DESCRIPTION, row.name);
      put(r.DIRNAMN, row.dir);
      r.MSGCOUNT = row.number * 10;
      r.CREATED = 70000 + row.number;
      r.TYPE = row.type;
      addRecord(f, r);
    }
  });
  makeFile(16, prog / "IDX016.TPS", [&](store::RecordFile& f) {
    const char* addresses[] = {"anna@example.invalid", "bert@example.invalid",
                               "carl@example.invalid"};
    // Reads three names, so ownerNames needs at least three entries. The ids become 101, 102 and
    // 103, matching the first three persons in F5 and the owners of the mails.
    for (int i = 0; i < 3; ++i) {
      MailboxesRecord b{};
      put(b.R_CISADRESS, addresses[i]);
      put(b.R_NAME, o.ownerNames[i]);
      b.OWNID = 101 + i;
      addRecord(f, b);
    }
  });
  dummy(prog / "IDX010.TPS");
  dummy(prog / "IDX019.TPS");
  // Fixed at F5 whatever mailDirName says; that option changes just the list row, so another value
  // makes the list name a different directory than the one holding the mail.
  const fs::path mail = prog / "F5";
  fs::create_directories(mail);
  struct M {
    uint32_t id, from, to, owner;
    const char *fromAlpha, *toAlpha;
    int32_t date;
  };
  std::vector<M> mails = {{1, 201, 101, 101, "Delta", "Alpha", 70010},
                          {2, 101, 201, 101, "Alpha", "Delta", 70011},
                          {3, 201, 101, 101, "Delta", "Alpha", 70012},
                          {4, 202, 102, 102, "Echo", "Beta", 70013},
                          {5, 102, 202, 102, "Beta", "Echo", 70014}};
  // Zero means no extra mail. Otherwise mail 6 goes to an owner id that should lie outside 101 to
  // 103, so that no mailbox row has it.
  if (o.orphanOwner) mails.push_back({6, 203, o.orphanOwner, o.orphanOwner, "Foxtrot", "X", 70015});
  makeFile(113, mail / "IDX013.TPS", [&](store::RecordFile& f) {
    for (const M& m : mails) {
      OldMailRecord r{};
      r.DATE = m.date;
      r.TIME = 100 * m.id;
      put(r.SUBJECT, "Subject " + std::to_string(m.id));
      r.MAILID = m.id;
      r.FROMID = m.from;
      put(r.FROMALPHA, m.fromAlpha);
      r.TOID = m.to;
      put(r.TOALPHA, m.toAlpha);
      r.OWNID = m.owner;
      // The pair is the party who is not the owner. Mail 1 goes from 201 to owner 101 and gets
      // 201; mail 2 is sent by owner 101 to 201 and gets 201 as well. PAIRALPHA repeats the test
      // to keep name and id together.
      r.PAIRID = m.from == m.owner ? m.to : m.from;
      put(r.PAIRALPHA, m.from == m.owner ? m.toAlpha : m.fromAlpha);
      put(r.RECIPTYPE, "TO");
      addRecord(f, r);
    }
  });
  makeFile(104, mail / "IDX004.TPS", [&](store::RecordFile& f) {
    for (const M& m : mails) {
      if (m.id == 5) continue;  // a mail without its text
      MsgTextRecord t{};
      t.MSGNUMBER = m.id;
      t.DATE = m.date;
      // Mail 1 alone carries header lines, giving a text to compare with kCleanedText; the rest
      // hold a plain line with their own id.
      addRecord(f, t, m.id == 1 ? kHeaderText : "Text of mail " + std::to_string(m.id) + "\r\n");
    }
  });
  makeFile(105, mail / "IDX005.TPS", [](store::RecordFile& f) {
    addRecord(f, person(101, "Alpha", "Anna"));
    addRecord(f, person(102, "Beta", "Bert"));
    addRecord(f, person(103, "Gamma", "Carl"));
    addRecord(f, person(201, "Delta", "Dora"));
    addRecord(f, person(202, "Echo", "Emil"));
    addRecord(f, person(203, "Foxtrot", "Fred"));
  });
  makeFile(101, mail / "IDX001.TPS", [](store::RecordFile& f) {
    addRecord(f, code("LINUX", 1));
    addRecord(f, code("MIPS", 2));
  });
  makeFile(9, mail / "IDX009.TPS", [](store::RecordFile& f) {
    SIndexRecord a{1, 1}, b{2, 4};
    addRecord(f, a);
    addRecord(f, b);
  });
  dummy(mail / "IDX015.TPS");
  forumFiles(prog / "F3", "Hard");
  forumFiles(prog / "F7", "Cook");
  forumFiles(prog / "F9", "Soft");
}

}  // namespace vm::upg::test
