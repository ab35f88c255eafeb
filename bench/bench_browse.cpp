// The mail browse over a large encrypted mail database, each measurement
// beside the same query in bare SQL on the same files in the same run.
// Run by hand (a Release build gives the representative figures):
//   build/bench/bench_browse --benchmark_counters_tabular=true
//
// The database is generated once through the record layer and kept in
// VELLUMAR_BENCH_DIR (default: <tmp>/vellumar-bench-browse); a later run
// with the same size reuses it. VELLUMAR_BENCH_MAILS sets the number of
// mails (default 1,000,000). The texts come from the mail corpus:
// VELLUMAR_BENCH_MBOX names a plain mbox, else the packed corpus in
// /work/shared/corpus is read through xz.
//
// Each benchmark runs once and reports its own sample times as counters
// (milliseconds): p50 and p95 of the browse, and sql_p50 and sql_p95 of the
// bare query.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/browse/mail_browse.h"
#include "app/browse/text_pane.h"
#include "app/browse/views.h"
#include "bench_program_dir.h"
#include "bench_sql.h"
#include "bench_support.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/message_print.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/files/settings.h"
#include "lib/wordindex/word_rule.h"
#include "platform/core/text.h"
#include "platform/qt/list_engine.h"
#include "platform/qt/print_qt.h"
#include "platform/store/transaction.h"

namespace fs = std::filesystem;

namespace {

// The owner password the bench's files are encrypted with (the bare SQL
// side needs it to derive the same key).
constexpr const char* kOwner = "bench-browse-owner";
// Rows of a browse page. The SQL texts below spell the same number out as LIMIT 25, so both have
// to change together or the two sides read pages of different size.
constexpr int kRows = 25;
constexpr int kSamples = 100;
// Ids follow from this number: the partners are 2 to 2001, the rare person is 2002 and the
// hundred-mail person 2003.
constexpr uint32_t kPartners = 2000;
// Persons beside the partners: the owner is 1.
constexpr uint32_t kRarePerson = kPartners + 2;     // 3 mails
constexpr uint32_t kHundredPerson = kPartners + 3;  // 100 mails
constexpr uint32_t kBigTextMail = 1;                // 64,000 characters with hits
constexpr const char* kHitWord = "kernel";

using vm::bench::check;
using vm::bench::CorpusMail;
using vm::bench::die;
using vm::bench::ms;

uint32_t mailCount() { return vm::bench::envCount("VELLUMAR_BENCH_MAILS", 1000000); }

fs::path benchDir() { return vm::bench::benchDir("browse"); }

// A sort name from a "Name <address>" sender.
std::string lastNameOf(const std::string& sender, uint32_t id) {
  // A sender without an opening angle bracket is taken whole, because substr accepts npos as a
  // length. For a sender named "Bench List" the cut at the last blank then leaves "List".
  std::string name = sender.substr(0, sender.find('<'));
  name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  auto blank = name.rfind(' ');
  if (blank != std::string::npos) name = name.substr(blank + 1);
  // An empty name or one that is a bare address is replaced by a made-up one, "Person17" for id
  // 17, so each partner has a sort name.
  if (name.empty() || name.find('@') != std::string::npos) name = "Person" + std::to_string(id);
  return name.substr(0, 25);
}

const std::vector<int> kFiles = {13, 4, 5, 2, 17, 1, 9, 29, 32};

// The 64,000-character text: corpus texts joined, the hit word spread in.
std::string bigText(const std::vector<CorpusMail>& corpus) {
  std::string t;
  // The corpus is gone through again from its start when it is too short, so it must hold at least
  // one mail. Each text is followed by the hit word, which spreads the hits over the whole length;
  // the last piece may be cut by the resize.
  for (std::size_t i = 0; t.size() < 64000; ++i) {
    t += corpus[i % corpus.size()].text;
    t += std::string(kHitWord) + " ";
  }
  t.resize(64000);
  return t;
}

// Fills the three files in an order that matters: the partners are fixed first, then the mails are
// written with their texts while the sent and received numbers add up, and the persons come last
// because their records hold those totals.
void generate(uint32_t mails) {
  auto corpus = vm::bench::readCorpusMails(5000, 3000);
  std::mt19937 rng(12);
  struct P {
    std::string last, first, address;
    uint32_t sent = 0, received = 0;
  };
  std::vector<P> persons(kHundredPerson + 1);
  persons[1] = {"Owner", "Olga", "owner@example.org"};
  for (uint32_t id = 2; id <= kPartners + 1; ++id) {
    const auto& c = corpus[id % corpus.size()];
    std::string address = std::to_string(id);
    address.insert(0, 1, 'p');
    address.append("@example.org");
    persons[id] = {lastNameOf(c.sender, id), "", address};
  }
  persons[kRarePerson] = {"Quimby-Rare", "Quentin", "quimby@example.org"};
  persons[kHundredPerson] = {"Hundredfold", "Hanna", "hundred@example.org"};
  // The rare person's three mails and the hundred, spread over the file.
  std::vector<uint32_t> partnerOf(mails + 1, 0);
  // Mail 1 is left out, as it carries the big text. The two loops below draw until they have 3 and
  // 100 different mails, so the file needs at least 103 mails besides mail 1.
  std::uniform_int_distribution<uint32_t> anyMail(2, mails);
  for (int i = 0; i < 3;) {
    uint32_t id = anyMail(rng);
    // A mail that already has its partner is drawn again without counting, which keeps the totals
    // at exactly 3 and 100; the benchmarks check both numbers.
    if (partnerOf[id]) continue;
    partnerOf[id] = kRarePerson;
    ++i;
  }
  for (int i = 0; i < 100;) {
    uint32_t id = anyMail(rng);
    if (partnerOf[id]) continue;
    partnerOf[id] = kHundredPerson;
    ++i;
  }
  std::uniform_int_distribution<uint32_t> anyPartner(2, kPartners + 1);
  std::string big = bigText(corpus);

  auto& m = vm::Mail();
  auto& t = vm::MsgText();
  auto& p = vm::Person();
  {
    vm::store::Transaction tx;
    tx.begin({&m});
    vm::store::Transaction ttx;
    ttx.begin({&t});
    for (uint32_t id = 1; id <= mails; ++id) {
      uint32_t partner = partnerOf[id] ? partnerOf[id] : anyPartner(rng);
      // Every third mail is sent by the owner (person 1), the others are received; the partner is
      // the other side in both cases.
      bool outgoing = id % 3 == 0;
      uint32_t from = outgoing ? 1 : partner, to = outgoing ? partner : 1;
      ++persons[from].sent;
      ++persons[to].received;
      const auto& c = corpus[id % corpus.size()];
      // Dates rise with the id up to 80300: with 1,000,000 mails, mail 500,000 gets 73000 + 3650 =
      // 76650. The product reaches 7,300,000,000, which is past 32 bits, hence the 64-bit factor.
      int32_t date = static_cast<int32_t>(73000 + static_cast<uint64_t>(id) * 7300 / mails);
      m.clear();
      m.rec().MAILID = id;
      m.rec().DATE = date;
      m.rec().TIME = static_cast<int32_t>(rng() % 8640000) + 1;
      vm::setField(m.rec().SUBJECT, c.subject.empty() ? "(no subject)" : c.subject);
      m.rec().FROMID = from;
      vm::setField(m.rec().FROMALPHA, persons[from].last.substr(0, 10));
      m.rec().TOID = to;
      vm::setField(m.rec().TOALPHA, persons[to].last.substr(0, 10));
      // The partner is stored a second time beside sender and receiver, whichever side it is on;
      // view 3 sorts by this pair.
      m.rec().PAIRID = partner;
      vm::setField(m.rec().PAIRALPHA, persons[partner].last.substr(0, 25));
      check(m.append(), "mail append");
      t.clear();
      t.rec().MSGNUMBER = id;
      t.rec().DATE = date;
      t.memo(vm::TXT::MSGTEXT) = id == kBigTextMail ? big : c.text;
      check(t.append(), "text append");
    }
    check(tx.commit(), "mail commit");
    check(ttx.commit(), "text commit");
  }
  check(m.buildKeys(), "mail keys");
  check(t.buildKeys(), "text keys");
  {
    vm::store::Transaction tx;
    tx.begin({&p});
    for (uint32_t id = 1; id < persons.size(); ++id) {
      const auto& q = persons[id];
      p.clear();
      p.rec().PERSONID = id;
      vm::setField(p.rec().PERSONSTRING, std::to_string(id) + q.last + q.first + q.address);
      vm::setField(p.rec().LASTNAME, q.last);
      vm::setField(p.rec().FIRSTNAME, q.first);
      vm::setField(p.rec().ADDRESS, q.address);
      p.rec().FROMCOUNT = q.sent;
      p.rec().TOCOUNT = q.received;
      check(p.append(), "person append");
    }
    check(tx.commit(), "person commit");
  }
  check(p.buildKeys(), "person keys");
}

// The bench's program directory with its mail database open, generated on
// first use.
void ensureDatabase() {
  static bool ready = false;
  if (ready) return;
  uint32_t mails = mailCount();
  // The size is part of the directory name, so databases of different sizes lie side by side and
  // none is taken for another.
  fs::path root = benchDir() / ("mails-" + std::to_string(mails));
  vm::bench::ensureGenerated(
      root, mails,
      [&] {
        vm::bench::setUpProgramDir(root, 7, 2, "Bench Mail");
        vm::OP_CLOSE(vm::OpenShared, kFiles);
      },
      [&] {
        generate(mails);
        return std::to_string(mails) + " mails";
      });
  // A kept database left with another number of records would falsify every figure, so the run
  // ends here.
  if (static_cast<uint32_t>(vm::Mail().records()) != mails) die("wrong mail count");
  ready = true;
}

// ---- bare SQL on the same files ----

// A string field as stored: blank-padded to its size.
std::string padded(std::string s, std::size_t size) {
  // SQLite's default comparison counts trailing blanks, so a search value must be padded like the
  // stored one: "Quimby-Rare" has 11 characters and gets 14 blanks at size 25. A longer value
  // would be cut to the size.
  s.resize(size, ' ');
  return s;
}

class BareSql : public vm::bench::SqlConnection {
 public:
  // The mail file is the main database of this connection and the other two are attached, so the
  // queries say rec, per.rec and txt.rec. key() comes first, as an encrypted file cannot be read
  // before its key is set.
  BareSql() : SqlConnection(vm::Mail().name(), SQLITE_OPEN_READONLY) {
    key(vm::bench::keyFor(vm::Mail().name(), kOwner));
    exec("ATTACH DATABASE '" + vm::Person().name() + "' AS per KEY ''");
    exec("ATTACH DATABASE '" + vm::MsgText().name() + "' AS txt KEY ''");
  }
  // Steps a statement to its end; the rows it gave.
  static int rows(sqlite3_stmt* st) {
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_reset(st);
    return n;
  }
};

// A page of a view in bare SQL: 25 rows from a key position, each with its
// sender and receiver read from the person file.
struct SqlView {
  sqlite3_stmt* first;
  sqlite3_stmt* from;  // ?1.. the key position
  sqlite3_stmt* last;
};

// Newest first. The mail id at the end breaks ties of date and time, so the order is total and a
// mail's three values name exactly one place in it.
const char* kDateOrder = "f_DATE DESC, f_TIME DESC, f_MAILID DESC";

// Returns the number of rows in the page. The page statement must give sender and receiver id in
// columns 1 and 2, after the mail id; each is looked up in the person file, so a full page of 25
// rows costs 50 lookups.
int sqlPage(BareSql& sql, sqlite3_stmt* page, sqlite3_stmt* person) {
  int n = 0;
  while (sqlite3_step(page) == SQLITE_ROW) {
    ++n;
    for (int col : {1, 2}) {
      sqlite3_bind_int64(person, 1, sqlite3_column_int64(page, col));
      BareSql::rows(person);
    }
  }
  sqlite3_reset(page);
  (void)sql;
  return n;
}

// ---- the samples ----

std::vector<uint32_t> randomMails(int n, unsigned seed) {
  return vm::bench::randomNumbers(n, seed, 1, mailCount());
}

std::unique_ptr<vm::MailBrowse> openBrowse() {
  auto b = std::make_unique<vm::MailBrowse>();
  b->list().setProp(vm::PropVisibleRows, kRows);
  b->open();
  return b;
}

// The request that opens a view at a mail (persons from the mail itself).
vm::MailViewRequest requestAt(int view, uint32_t mailId) {
  // Reads the mail into the shared record of the mail file and ends the run when the id is
  // missing. Callers build the request before the timed part starts, so this read is not measured.
  auto& m = vm::Mail();
  m.clear();
  m.rec().MAILID = mailId;
  if (m.get(vm::MAI::IdKey) != 0) die("mail missing");
  vm::MailViewRequest r;
  r.view = static_cast<uint8_t>(view);
  r.mailId = mailId;
  return r;
}

// Views 1-5 (the sort orders over Mail), each opened at its first and
// last row and at 100 random mails; the bare query reads the same page.
void BM_OpenView(benchmark::State& state) {
  ensureDatabase();
  int view = static_cast<int>(state.range(0));
  BareSql sql;
  std::string key, cols = "f_MAILID, f_FROMID, f_TOID, f_DATE, f_TIME, f_SUBJECT";
  switch (view) {
    case 1:
      key = kDateOrder;
      break;
    case 2:
      key = std::string("f_SUBJECT, ") + kDateOrder;
      break;
    case 3:
      key = std::string("f_PAIRALPHA, f_PAIRID, ") + kDateOrder;
      break;
    case 4:
      key = std::string("f_FROMALPHA, f_FROMID, ") + kDateOrder;
      break;
    default:
      key = std::string("f_TOALPHA, f_TOID, ") + kDateOrder;
      break;
  }
  // The last page: the same order turned round.
  std::string rev;
  {
    // Splits the order at the commas and turns each part round: "f_SUBJECT, f_DATE DESC" becomes
    // "f_SUBJECT DESC, f_DATE". With every part reversed, the first 25 rows are the last 25 of the
    // view, read from the end.
    std::vector<std::string> parts;
    std::size_t s = 0;
    while (s <= key.size()) {
      auto e = key.find(", ", s);
      parts.push_back(key.substr(s, e == std::string::npos ? std::string::npos : e - s));
      if (e == std::string::npos) break;
      s = e + 2;
    }
    for (auto& q : parts) {
      if (!rev.empty()) rev += ", ";
      if (q.size() > 5 && q.substr(q.size() - 5) == " DESC")
        rev += q.substr(0, q.size() - 5);
      else
        rev += q + " DESC";
    }
  }
  auto* first = sql.prepare("SELECT " + cols + " FROM rec ORDER BY " + key + " LIMIT 25");
  auto* last = sql.prepare("SELECT " + cols + " FROM rec ORDER BY " + rev + " LIMIT 25");
  // At a mail: the rows of the mail's own sort value from its date on,
  // then those of the following sort values (two index seeks, as the
  // orders mix directions).
  auto* self = sql.prepare(
      "SELECT f_SUBJECT, f_PAIRALPHA, f_PAIRID, f_FROMALPHA, f_FROMID, "
      "f_TOALPHA, f_TOID, f_DATE, f_TIME FROM rec WHERE f_MAILID = ?1");
  // The parameters are numbered after the columns of self: ?1 is the subject, ?2 and ?3 the
  // partner, ?4 and ?5 the sender, ?6 and ?7 the receiver, ?8 and ?9 date and time; ?10 is the
  // mail id. Each view's condition uses just its own.
  std::string lead;
  switch (view) {
    case 2:
      lead = "f_SUBJECT = ?1";
      break;
    case 3:
      lead = "f_PAIRALPHA = ?2 AND f_PAIRID = ?3";
      break;
    case 4:
      lead = "f_FROMALPHA = ?4 AND f_FROMID = ?5";
      break;
    case 5:
      lead = "f_TOALPHA = ?6 AND f_TOID = ?7";
      break;
    default:
      lead = "?1 IS NOT NULL";
      break;
  }
  std::string after = lead;
  switch (view) {
    case 2:
      after = "f_SUBJECT > ?1";
      break;
    case 3:
      after = "(f_PAIRALPHA, f_PAIRID) > (?2, ?3)";
      break;
    case 4:
      after = "(f_FROMALPHA, f_FROMID) > (?4, ?5)";
      break;
    case 5:
      after = "(f_TOALPHA, f_TOID) > (?6, ?7)";
      break;
    default:
      // Nothing follows the date order in view 1, so the second query gives no rows.
      after = "0 AND ?1 IS NOT NULL";
      break;
  }
  // The comparison on date, time and id takes in the mail itself, which becomes the first row of
  // the page, and goes on to older mails of the same sort value.
  auto* at =
      sql.prepare("SELECT " + cols + " FROM rec WHERE " + lead +
                  " AND (f_DATE, f_TIME, f_MAILID) <= (?8, ?9, ?10) ORDER BY " + key + " LIMIT 25");
  // The conditions on ?8 to ?10 are true for every row; with them this statement has ten
  // parameters too, and the loop below can bind at and next alike.
  auto* next = sql.prepare("SELECT " + cols + " FROM rec WHERE " + after +
                           " AND ?8 IS NOT NULL AND ?9 IS NOT NULL AND ?10 IS NOT NULL ORDER BY " +
                           key + " LIMIT 25");
  auto* person = sql.prepare("SELECT f_LASTNAME, f_FIRSTNAME FROM per.rec WHERE f_PERSONID = ?1");

  std::vector<double> browse, bare;
  auto ids = randomMails(kSamples, 100u + static_cast<unsigned>(view));
  for (auto _ : state) {
    auto b = openBrowse();
    b->changeView(view);
    browse.push_back(ms([&] { b->firstRow(); }));
    bare.push_back(ms([&] { sqlPage(sql, first, person); }));
    browse.push_back(ms([&] { b->lastRow(); }));
    bare.push_back(ms([&] { sqlPage(sql, last, person); }));
    for (uint32_t id : ids) {
      auto r = requestAt(view, id);
      browse.push_back(ms([&] { b->showRequest(r, id, false); }));
      bare.push_back(ms([&] {
        sqlite3_bind_int64(self, 1, id);
        if (sqlite3_step(self) != SQLITE_ROW) die("bare mail missing");
        // Column c of self goes to parameter c + 1: subject, partner, sender and receiver names as
        // text (0, 1, 3, 5), the rest as numbers.
        for (auto* st : {at, next}) {
          for (int c = 0; c < 9; ++c) {
            if (c == 0 || c == 1 || c == 3 || c == 5)
              sqlite3_bind_text(st, c + 1,
                                reinterpret_cast<const char*>(sqlite3_column_text(self, c)), -1,
                                SQLITE_TRANSIENT);
            else
              sqlite3_bind_int64(st, c + 1, sqlite3_column_int64(self, c));
          }
          sqlite3_bind_int64(st, 10, id);
        }
        // The texts were bound as SQLITE_TRANSIENT, that is copied, since the column pointers of
        // self end with this reset and the page queries run after it.
        sqlite3_reset(self);
        // A mail near the end of its sort value leaves the page short. With 10 rows from the first
        // query, the second adds up to 25 from the following values.
        if (sqlPage(sql, at, person) < kRows) sqlPage(sql, next, person);
      }));
    }
    b->close();
  }
  for (auto* st : {first, last, self, at, next, person}) sqlite3_finalize(st);
  vm::bench::reportPercentiles(state, browse, bare);
}

// Page down and up, type-ahead and the date locator in the date, subject
// and partner views.
void BM_Paging(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* page = sql.prepare(std::string("SELECT f_MAILID, f_FROMID, f_TOID FROM rec WHERE "
                                       "(f_DATE, f_TIME, f_MAILID) < (?1, ?2, ?3) ORDER BY ") +
                           kDateOrder + " LIMIT 25");
  auto* person = sql.prepare("SELECT f_LASTNAME, f_FIRSTNAME FROM per.rec WHERE f_PERSONID = ?1");
  std::vector<double> browse, bare;
  for (auto _ : state) {
    auto b = openBrowse();
    auto r = requestAt(1, mailCount() / 2);
    b->showRequest(r, r.mailId, false);
    // Three pages down and one up in turn: 100 samples make 75 down and 25 up, a net way of 50
    // pages from the middle mail if no end is reached. The key press is posted untimed; fill()
    // carries it out and is what the clock sees.
    for (int i = 0; i < kSamples; ++i) {
      b->list().post(i % 4 == 3 ? vm::PageUp : vm::PageDown);
      browse.push_back(ms([&] { b->fill(); }));
    }
    b->close();
  }
  int64_t date = 80000, time = 8640000, id = mailCount();
  for (int i = 0; i < kSamples; ++i) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(page, 1, date);
      sqlite3_bind_int64(page, 2, time);
      sqlite3_bind_int64(page, 3, id);
      while (sqlite3_step(page) == SQLITE_ROW) {
        id = sqlite3_column_int64(page, 0);
        for (int col : {1, 2}) {
          sqlite3_bind_int64(person, 1, sqlite3_column_int64(page, col));
          BareSql::rows(person);
        }
      }
      sqlite3_reset(page);
    }));
  }
  sqlite3_finalize(page);
  sqlite3_finalize(person);
  vm::bench::reportPercentiles(state, browse, bare);
}

void BM_TypeAhead(benchmark::State& state) {
  ensureDatabase();
  int view = static_cast<int>(state.range(0));
  BareSql sql;
  // View 2 types into the subject, any other into the partner name, which then also orders by
  // partner id.
  const char* col = view == 2 ? "f_SUBJECT" : "f_PAIRALPHA";
  auto* seek = sql.prepare(std::string("SELECT f_MAILID, f_FROMID, f_TOID FROM rec WHERE ") + col +
                           " >= ?1 ORDER BY " + col + (view == 2 ? ", " : ", f_PAIRID, ") +
                           kDateOrder + " LIMIT 25");
  auto* person = sql.prepare("SELECT f_LASTNAME, f_FIRSTNAME FROM per.rec WHERE f_PERSONID = ?1");
  std::vector<double> browse, bare;
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (auto _ : state) {
    auto b = openBrowse();
    b->changeView(view);
    for (int i = 0; i < kSamples; ++i) {
      // 7 has no common factor with 26, so the steps A, H, O, V, C and so on visit all 26 letters
      // before one repeats, and neighbouring samples land far apart in the file.
      int code = letters[static_cast<std::size_t>(i * 7) % letters.size()];
      browse.push_back(ms([&] { b->typeAhead(code); }));
    }
    b->close();
  }
  for (int i = 0; i < kSamples; ++i) {
    std::string typed(1, letters[static_cast<std::size_t>(i * 7) % letters.size()]);
    bare.push_back(ms([&] {
      sqlite3_bind_text(seek, 1, typed.c_str(), -1, SQLITE_TRANSIENT);
      sqlPage(sql, seek, person);
    }));
  }
  sqlite3_finalize(seek);
  sqlite3_finalize(person);
  vm::bench::reportPercentiles(state, browse, bare);
}

void BM_DateLocate(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* seek = sql.prepare(std::string("SELECT f_MAILID, f_FROMID, f_TOID FROM rec WHERE f_DATE <= "
                                       "?1 ORDER BY ") +
                           kDateOrder + " LIMIT 25");
  auto* person = sql.prepare("SELECT f_LASTNAME, f_FIRSTNAME FROM per.rec WHERE f_PERSONID = ?1");
  std::mt19937 rng(7);
  // The bounds span the dates that generate() gives, so a located day lies within the data. The
  // days are drawn once and used by both sides.
  std::uniform_int_distribution<int32_t> day(73000, 80300);
  std::vector<int32_t> days;
  for (int i = 0; i < kSamples; ++i) days.push_back(day(rng));
  std::vector<double> browse, bare;
  for (auto _ : state) {
    auto b = openBrowse();
    for (int32_t d : days) browse.push_back(ms([&] { b->locateDate(d); }));
    b->close();
  }
  for (int32_t d : days) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(seek, 1, d);
      sqlPage(sql, seek, person);
    }));
  }
  sqlite3_finalize(seek);
  sqlite3_finalize(person);
  vm::bench::reportPercentiles(state, browse, bare);
}

// The title with its count (kept by the browse) beside COUNT(*).
void BM_TitleCount(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* count = sql.prepare("SELECT count(*) FROM rec");
  std::vector<double> browse, bare;
  for (auto _ : state) {
    auto b = openBrowse();
    for (int i = 0; i < kSamples; ++i) {
      browse.push_back(ms([&] { benchmark::DoNotOptimize(b->title()); }));
    }
    b->close();
  }
  for (int i = 0; i < 10; ++i) bare.push_back(ms([&] { BareSql::rows(count); }));
  sqlite3_finalize(count);
  vm::bench::reportPercentiles(state, browse, bare);
}

// The partner with 3 mails among all: the partner entry restricts view 3.
void BM_RareRestriction(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* pick = sql.prepare(std::string("SELECT f_MAILID, f_FROMID, f_TOID FROM rec WHERE "
                                       "f_PAIRALPHA = ?1 AND f_PAIRID = ?2 ORDER BY ") +
                           kDateOrder + " LIMIT 25");
  auto* person = sql.prepare("SELECT f_LASTNAME, f_FIRSTNAME FROM per.rec WHERE f_PERSONID = ?1");
  std::vector<double> browse, bare;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      // A fresh browse for each sample, so that each one starts without the restriction that the
      // sample before it set.
      auto b = openBrowse();
      b->changeView(vm::PartnerView);
      browse.push_back(ms([&] { b->acceptEntry(vm::MailEntry::Partner, "Quimby-Rare", false); }));
      // Guards the meaning of the figure: if the restriction did not take, the page would hold
      // other mails and the time would be for another job.
      if (b->list().page().size() != 3)
        state.SkipWithError("the rare partner does not show 3 mails");
      b->close();
    }
  }
  for (int i = 0; i < 20; ++i) {
    bare.push_back(ms([&] {
      sqlite3_bind_text(pick, 1, padded("Quimby-Rare", 25).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(pick, 2, kRarePerson);
      if (sqlPage(sql, pick, person) != 3) die("bare rare count");
    }));
  }
  sqlite3_finalize(pick);
  sqlite3_finalize(person);
  vm::bench::reportPercentiles(state, browse, bare);
}

// The 64,000-character text with its hits: read, paged, hit positions,
// first hit selected.
void BM_BigTextWithHits(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* text = sql.prepare("SELECT * FROM txt.rec WHERE f_MSGNUMBER = ?1");
  std::vector<double> browse, bare;
  // Handed to show(), whose time is measured; the check on hits() below fails the run when no hit
  // is found.
  vm::MailTextPane::HitFinder finder = [](std::string_view whole) {
    vm::WordPosQueue q;
    vm::BUILDWORDPOSQ(q, whole, "KERNEL");  // the word as the search holds it
    return q;
  };
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      vm::MailTextPane pane;
      browse.push_back(ms([&] { pane.show(kBigTextMail, "Big", finder); }));
      if (pane.pages() != 3 || pane.hits().empty())
        state.SkipWithError(("big text: " + std::to_string(pane.pages()) + " pages, " +
                             std::to_string(pane.hits().size()) + " hits")
                                .c_str());
    }
  }
  for (int i = 0; i < kSamples; ++i) {
    bare.push_back(ms([&] {
      sqlite3_bind_int64(text, 1, kBigTextMail);
      std::size_t hits = 0;
      if (sqlite3_step(text) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(text); ++c) {
          if (sqlite3_column_type(text, c) != SQLITE_BLOB) continue;
          std::string_view t(static_cast<const char*>(sqlite3_column_blob(text, c)),
                             static_cast<std::size_t>(sqlite3_column_bytes(text, c)));
          // The search goes on one character past each find and is case-sensitive, so it counts
          // the lower-case spelling alone.
          for (auto p = t.find(kHitWord); p != std::string_view::npos; p = t.find(kHitWord, p + 1))
            ++hits;
        }
      }
      sqlite3_reset(text);
      benchmark::DoNotOptimize(hits);
    }));
  }
  sqlite3_finalize(text);
  vm::bench::reportPercentiles(state, browse, bare);
}

// The hundred mails of one partner printed to a PDF file.
void BM_Print100(benchmark::State& state) {
  ensureDatabase();
  BareSql sql;
  auto* pick = sql.prepare(std::string("SELECT f_MAILID FROM rec WHERE f_PAIRID = ?1 AND "
                                       "f_PAIRALPHA = '" +
                                       padded("Hundredfold", 25) + "' ORDER BY ") +
                           kDateOrder);
  // This binding survives the reset below. The first row in date order is the newest of the
  // hundred mails, and the print job starts from it.
  sqlite3_bind_int64(pick, 1, kHundredPerson);
  if (sqlite3_step(pick) != SQLITE_ROW) die("no hundred mail");
  auto first = static_cast<uint32_t>(sqlite3_column_int64(pick, 0));
  sqlite3_reset(pick);
  auto* text = sql.prepare("SELECT * FROM txt.rec WHERE f_MSGNUMBER = ?1");
  fs::path pdf = benchDir() / "print100.pdf";
  std::vector<double> browse, bare;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      int count = 0;
      browse.push_back(ms([&] {
        vm::MessagePrintJob job;
        if (!job.start(vm::PrintConversation, first, vm::MailKind)) die("print start");
        while (job.step()) {
        }
        count = job.count();
        std::string reason;
        vm::qt::QtPrinter printer(pdf.string());
        if (!printer.print(job.document(), reason)) die("print: " + reason);
      }));
      if (count != 100) state.SkipWithError("not 100 mails printed");
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The bare side only reads the hundred mails' ids and texts; it has no layout or PDF to make,
    // so the two figures differ by that work as well.
    bare.push_back(ms([&] {
      sqlite3_bind_int64(pick, 1, kHundredPerson);
      while (sqlite3_step(pick) == SQLITE_ROW) {
        sqlite3_bind_int64(text, 1, sqlite3_column_int64(pick, 0));
        BareSql::rows(text);
      }
      sqlite3_reset(pick);
    }));
  }
  sqlite3_finalize(pick);
  sqlite3_finalize(text);
  vm::bench::reportPercentiles(state, browse, bare);
}

}  // namespace

// Iterations(1) makes the state loop run once; the samples come from the loops inside. DenseRange
// gives state.range(0) the views 1 to 5.
BENCHMARK(BM_OpenView)->DenseRange(1, 5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paging)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAhead)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateLocate)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TitleCount)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RareRestriction)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigTextWithHits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print100)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The password has to be in place before a benchmark opens the encrypted files.
  vm::bench::useOwnerPassword(kOwner);
  // Qt picks its platform when QApplication is made, so the variable must be set before it. The
  // offscreen default lets the bench run without a display; a value set by the user is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return vm::bench::runBenchmarks(argc, argv);
}
