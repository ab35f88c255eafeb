#pragma once
// The CISCOMM and NavCIS message tables with their fields in the readers'
// order, records given by field name, and a run over a table as the import
// run makes it: each record read through the xBase driver, then one step.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "lib/readers/reader.h"
#include "tests/readers/fake_services.h"
#include "tests/support/dbf_writer.h"

namespace vm::test {

inline std::vector<DbfField> ciscommForumFields() {
  return {{"MSG_NUMBER", 'C', 10}, {"MSG_DATE", 'D', 8},    {"MSG_TIME", 'C', 5},
          {"MSG_SUBJEC", 'C', 24}, {"MSG_SENDER", 'C', 25}, {"MSG_SENDID", 'C', 11},
          {"MSG_RECVR", 'C', 25},  {"MSG_RECVID", 'C', 11}, {"MSG_PARENT", 'C', 10},
          {"MSG_NXTSIB", 'N', 10}, {"MSG_FSTCHD", 'N', 10}, {"MSG_THRDID", 'N', 10},
          {"MSG_SECTNO", 'C', 2},  {"MSG_SECT", 'C', 20},   {"MSG_TEXT", 'M', 10},
          {"MSG_FLAGS", 'C', 2},   {"MSG_SEQ", 'N', 10},    {"MSG_ISFROM", 'L', 1},
          {"MSG_ISTO", 'L', 1},    {"MSG_TAGGED", 'L', 1},  {"MSG_MARKED", 'L', 1},
          {"MSG_UNREAD", 'L', 1},  {"MSG_ISROOT", 'L', 1}};
}

inline std::vector<DbfField> ciscommMailFields() {
  return {{"MSG_NUMBER", 'C', 10}, {"MSG_DATE", 'D', 8},    {"MSG_TIME", 'C', 5},
          {"MSG_SUBJEC", 'C', 40}, {"MSG_SENDER", 'C', 25}, {"MSG_SENDID", 'M', 10},
          {"MSG_RECVR", 'C', 25},  {"MSG_RECVID", 'M', 10}, {"MSG_PARENT", 'C', 10},
          {"MSG_TEXT", 'M', 10},   {"MSG_FLAGS", 'C', 2},   {"MSG_SEQ", 'N', 10},
          {"MSG_ISFROM", 'L', 1},  {"MSG_ISTO", 'L', 1},    {"MSG_TAGGED", 'L', 1},
          {"MSG_MARKED", 'L', 1},  {"MSG_UNREAD", 'L', 1}};
}

inline std::vector<DbfField> navCisFields() {
  return {{"IS_MAIL", 'C', 1},     {"FORUM_NAME", 'C', 20}, {"INTERNAL", 'N', 8},
          {"SEC_NUMBER", 'N', 3},  {"SEC_NAME", 'C', 20},   {"SUBJECT", 'C', 60},
          {"SEND_ID", 'C', 60},    {"FROMNET", 'N', 2},     {"SEND_NAME", 'C', 40},
          {"RECV_ID", 'C', 60},    {"RECV_NAME", 'C', 40},  {"MSG_NUMBER", 'N', 8},
          {"MSG_PARENT", 'N', 8},  {"RECEIVED", 'C', 1},    {"IS_PRIVATE", 'C', 1},
          {"REPLIED", 'C', 1},     {"SAVED", 'C', 1},       {"REPLIES", 'C', 1},
          {"RECEIPT", 'C', 1},     {"BINARY", 'C', 1},      {"DL", 'C', 1},
          {"BFILENAME", 'C', 128}, {"KEEP", 'C', 1},        {"IS_DELETE", 'C', 1},
          {"MSG_DATE", 'C', 10},   {"MSG_TIME", 'C', 10},   {"TIME_ZONE", 'C', 5},
          {"MSG_TEXT", 'M', 10},   {"IS_NAVCIS", 'C', 1},   {"NAV_CODES", 'M', 10},
          {"SESSION", 'N', 8},     {"REC_DATE", 'C', 8},    {"REC_TIME", 'C', 8},
          {"GROUP_CNT", 'N', 4},   {"GROUP_LIST", 'M', 10}};
}

using Row = std::map<std::string, std::string>;

// A table of these fields; each row names the values it sets (the rest
// blank).
class TableBuilder {
 public:
  TableBuilder(std::vector<DbfField> fields, DbfWriter::Memo memo)
      : fields_(fields), writer_(std::move(fields), memo) {}
  TableBuilder& add(const Row& row, bool deleted = false) {
    std::vector<std::string> values;
    for (const auto& f : fields_) {
      auto it = row.find(f.name);
      values.push_back(it == row.end() ? std::string() : it->second);
    }
    writer_.add(values, deleted);
    return *this;
  }
  DbfWriter& writer() { return writer_; }
  void write(const std::filesystem::path& table, const std::string& memoName = {}) {
    writer_.write(table, memoName);
  }

 private:
  std::vector<DbfField> fields_;
  DbfWriter writer_;
};

// What reading a table as the run does gave.
struct TableRun {
  int opened = -1;  // the driver's answer to the open
  std::vector<StagedMessage> staged;
  int skipped = 0;
  int steps = 0;
};

// Opens `file` on the table read-only, opens the reader, then reads each
// record and steps the reader once per record; a record that cannot be
// read is counted as skipped.
inline TableRun runTable(FakeServices& s, store::RecordFile& file,
                         const std::filesystem::path& table, Reader& reader, int32_t request = 0) {
  TableRun r;
  file.close();
  file.setName(table.string());
  r.opened = file.open(store::Access::ReadOnlyDenyAll);
  if (r.opened != 0) return r;
  ReaderSource source{table.string(), 0, nullptr, request};
  const std::size_t before = s.staged.size();
  const int skippedBefore = s.skipped;
  if (reader.open(source, s) == StepResult::More) {
    file.set();
    const int64_t count = file.records();
    int64_t read = 0;
    for (;;) {
      int err = file.next();
      if (err == 0) {
        ++read;
        ++r.steps;
        if (reader.step(1) != StepResult::More) break;
      } else if (err != store::NotAvailable && read < count) {
        ++read;
        s.countSkipped();
      } else {
        break;
      }
    }
  }
  file.close();
  r.staged.assign(s.staged.begin() + static_cast<std::ptrdiff_t>(before), s.staged.end());
  r.skipped = s.skipped - skippedBefore;
  return r;
}

}  // namespace vm::test

namespace vm::test {

// The table fixtures kept as files in tests/data/tables (the fuzz target's
// seeds): one table per reader, each with a forum message or a received
// mail and a sent mail or a second forum message.
struct TableFixture {
  const char* table;  // file name of the table
  const char* memo;   // file name of its memo file
  int32_t format;     // 0 CISCOMM forum, 1 CISCOMM mail, 62 or 76 NavCIS
  TableBuilder build;
};

inline std::vector<TableFixture> tableFixtures() {
  std::vector<TableFixture> out;
  TableBuilder forum(ciscommForumFields(), DbfWriter::Memo::Dbt);
  forum.add({{"MSG_NUMBER", "123456"},
             {"MSG_DATE", "19960315"},
             {"MSG_SUBJEC", "Toner low"},
             {"MSG_SENDER", "Jo Smith"},
             {"MSG_SENDID", "70123.456"},
             {"MSG_RECVR", "All"},
             {"MSG_PARENT", "123400"},
             {"MSG_SECTNO", "4"},
             {"MSG_SECT", "Printers"},
             {"MSG_TEXT", "Hello\r\nWorld\r\n"}});
  forum.add({{"MSG_NUMBER", "123457"},
             {"MSG_DATE", "19960316"},
             {"MSG_SENDID", "INTERNET:ab"},
             {"MSG_TEXT", "Two"}},
            true);
  out.push_back({"FORUM.DBF", "FORUM.DBT", 0, forum});
  TableBuilder mail(ciscommMailFields(), DbfWriter::Memo::Dbt);
  mail.add({{"MSG_DATE", "19970305"},
            {"MSG_TIME", "10:11"},
            {"MSG_SUBJEC", "Plans"},
            {"MSG_SENDER", "Bob"},
            {"MSG_SENDID", "internet:Bob@Example.com"},
            {"MSG_RECVID", "me@home.example"},
            {"MSG_TEXT", "From: bob@example.com\r\n\r\nBody"}});
  mail.add({{"MSG_DATE", "19970306"},
            {"MSG_SUBJEC", "Re: Plans"},
            {"MSG_SENDID", "me@home.example"},
            {"MSG_RECVR", "Bob"},
            {"MSG_RECVID", "INTERNET:bob@example.com"},
            {"MSG_TEXT", "Answer"}});
  out.push_back({"MAIL.DBF", "mail.dbt", 1, mail});
  for (int32_t format : {62, 76}) {
    TableBuilder nav(navCisFields(), DbfWriter::Memo::Fpt);
    nav.add({{"FORUM_NAME", "Hardware"},
             {"INTERNAL", "12"},
             {"SEC_NUMBER", "4"},
             {"SEC_NAME", "Printers"},
             {"SUBJECT", "Toner low"},
             {"SEND_ID", "70123.456"},
             {"SEND_NAME", "Jo Smith"},
             {"RECV_NAME", "All"},
             {"MSG_NUMBER", "4711"},
             {"MSG_PARENT", "4700"},
             {"KEEP", "T"},
             {"MSG_DATE", "05-Mar-97"},
             {"MSG_TEXT", std::string(format == 62 ? "l1\0l2" : "l1\nl2", 5)}});
    nav.add({{"INTERNAL", "0"},
             {"SUBJECT", "Hi"},
             {"SEND_ID", "INTERNET:Bob@Example.COM"},
             {"SEND_NAME", "Bob"},
             {"MSG_DATE", "06-Mar-97"},
             {"MSG_TIME", " 9:05\r\n"},
             {"MSG_TEXT", std::string(format == 62 ? "m1\0m2" : "m1\nm2", 5)}});
    out.push_back(format == 62 ? TableFixture{"RECV.DBF", "recv.fpt", 62, nav}
                               : TableFixture{"HRECV.DBF", "hrecv.fpt", 76, nav});
  }
  return out;
}

}  // namespace vm::test
