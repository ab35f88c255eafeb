// The filing-cabinet reader on cabinets built field by field: the scan and
// conversion budgets, one record per message kind, records passed over, and
// files cut at every byte.
#include "lib/readers/filing_cabinet_reader.h"

#include <gtest/gtest.h>

#include "cis_builders.h"
#include "platform/core/clock.h"

namespace vm::test {
namespace {

// Cabinets are built as byte strings from record builders, wrapped in a CisServices and read by a
// FilingCabinetReader. The reader works in two phases: steps first scan the file and queue the
// records found, then later steps convert the queue into messages. Most tests run both phases
// through runReader and check what gathered in the services, such as staged messages, copies, the
// skip count and the number counter. Tests of budgets and of the queue step the reader by hand,
// looping while scanning() holds before they look at the conversion.
CisRun readCabinet(CisServices& s) {
  FilingCabinetReader reader;
  return runReader(reader, s);
}

// The records go in the given order, which the tests rely on when they compare staged messages by
// index.
CisServices cabinet(const std::vector<std::string>& records) {
  return CisServices(fcabFile(records), "CompuServe 3.x");
}

TEST(FilingCabinetForum, EveryFieldAsTheRecordHoldsIt) {
  CisServices s = cabinet({fcabForumRecord({})});
  CisRun run = readCabinet(s);
  EXPECT_EQ(run.opened, StepResult::More);
  ASSERT_EQ(s.staged.size(), 1u);
  const auto& r = s.staged[0].rec;
  EXPECT_EQ(r.INTERNAL, 7u);
  EXPECT_EQ(r.DATE, dayNumber(1997, 5, 21));
  EXPECT_EQ(r.TIME, clockValue(14, 30, 10));
  EXPECT_EQ(r.MSGNUMBER, 123456u);
  EXPECT_EQ(r.REFNUMBER, 123400u);
  EXPECT_EQ(r.SECTIONNUMBER, 4);
  EXPECT_EQ(text(r.SEC_DESCRIPTION), "Printers");
  EXPECT_EQ(text(r.FOR_DESCRIPTION), "HARDWARE");
  EXPECT_EQ(text(r.HEADING), "Toner");
  EXPECT_EQ(text(r.S_NAME), "Jo Smith");
  EXPECT_EQ(text(r.S_CISADRESS), "70123,456");
  EXPECT_EQ(text(r.R_NAME), "All");
  EXPECT_EQ(text(r.R_CISADRESS), "");
  EXPECT_EQ(r.MAILTYPE, 0);
  EXPECT_EQ(s.staged[0].text, "Hello\r\nWorld");  // its last byte is the file's last
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(s.targets, std::vector<std::string>{"HARDWARE"});
}

TEST(FilingCabinetForum, NotACabinetIsSkippedAtOpen) {
  // The inputs are an empty file, one shorter than the four-letter mark, one with a wrong mark
  // before a usual record, and one with the right mark but other bytes after it. The last shows
  // that the mark alone does not make a cabinet.
  for (const std::string& bytes :
       {std::string(), std::string("FCA"), std::string("XCAB") + fcabForumRecord({}),
        std::string("FCAB1234")}) {
    CisServices s(bytes, "CompuServe 3.x");
    FilingCabinetReader reader;
    EXPECT_EQ(reader.open(s.source(), s), StepResult::Skipped) << bytes.size();
  }
}

TEST(FilingCabinetScan, ATenthOfTheFileAtMost50000BytesPerCall) {
  struct Case {
    std::size_t size;
    double perCall;
    int scanCalls;
  };
  // A tenth of 300000 is 30000, below the cap, so ten calls cover it. A tenth of 2000000 would be
  // 200000, so the cap of 50000 applies and the scan needs 40 calls.
  for (const Case& c : {Case{300000, 30000, 10}, Case{2000000, 50000, 40}}) {
    std::string bytes = kFcabHead;
    // The filler holds no record marker, so the scan runs to the end with nothing queued.
    bytes.resize(c.size, 'z');
    CisServices s(bytes, "CompuServe 3.x");
    FilingCabinetReader reader;
    ASSERT_EQ(reader.open(s.source(), s), StepResult::More);
    EXPECT_TRUE(reader.scanning());
    int calls = 0;
    double before = reader.progress();
    EXPECT_EQ(before, 9);  // after the first 8 bytes
    while (reader.scanning()) {
      ASSERT_EQ(reader.step(10), StepResult::More);
      ++calls;
      // The call that ends the scan is left out because its portion is shorter. With 300000 bytes,
      // nine full calls move progress from 9 to 270009, which leaves less than 30000 for the
      // tenth.
      if (reader.scanning()) {
        EXPECT_EQ(reader.progress() - before, c.perCall) << calls;
      }
      before = reader.progress();
      // Bounds the loop, so a scan that does not finish fails the test instead of hanging it.
      ASSERT_LT(calls, 100);
    }
    EXPECT_EQ(calls, c.scanCalls);
    EXPECT_EQ(reader.step(10), StepResult::FileDone);  // no record: done at once
  }
}

TEST(FilingCabinetConvert, NineRecordsPerCall) {
  std::vector<std::string> records;
  // Numbering the records from 1 to 20 lets the last check prove that they are staged in file
  // order across call boundaries.
  for (uint32_t n = 1; n <= 20; ++n) {
    FcabForum f;
    f.number = n;
    records.push_back(fcabForumRecord(f));
  }
  CisServices s = cabinet(records);
  FilingCabinetReader reader;
  CisRun run = runReader(reader, s);
  ASSERT_EQ(s.staged.size(), 20u);
  ASSERT_GE(run.perStep.size(), 3u);
  // The conversion takes the last three steps: 20 records at nine per call give 9, 9 and 2. The
  // steps before them belong to the scan and must stage nothing.
  std::vector<std::size_t> last(run.perStep.end() - 3, run.perStep.end());
  EXPECT_EQ(last, (std::vector<std::size_t>{9, 9, 2}));
  for (std::size_t i = 0; i + 3 < run.perStep.size(); ++i) EXPECT_EQ(run.perStep[i], 0u);
  for (uint32_t n = 0; n < 20; ++n) EXPECT_EQ(s.staged[n].rec.MSGNUMBER, n + 1);
}

TEST(FilingCabinetConvert, RecordsThatAreNoMessagesArePassedOverUncounted) {
  FcabForum first, last;
  first.number = 1;
  last.number = 2;
  std::string byte19 = fcabForumRecord({});
  // Indexes count from zero, so 18 is the nineteenth byte. Apart from this one byte the record is
  // a usual forum message.
  byte19[18] = 1;
  std::string kind5 = fcabForumRecord({});
  kind5[113] = 5;
  const std::string tooShortToQueue = "~CS~FCR~" + std::string(113, 'q');  // 121 bytes
  // With its 8-byte marker this is 168 bytes, long enough for the queue, so it is the conversion
  // that has to pass it over.
  const std::string tooShortToRead = "~CS~FCR~" + std::string(160, '\0');  // queued, not read
  // Good records stand at both ends, so staging the last one proves that the reader carries on
  // after each of the four in between.
  CisServices s = cabinet({fcabForumRecord(first), byte19, kind5, tooShortToQueue, tooShortToRead,
                           fcabForumRecord(last)});
  FilingCabinetReader reader;
  runReader(reader, s);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 1u);
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 2u);
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(reader.records().size(), 0u);  // the queue is emptied at the end
}

// Tests both sides of the queue's length bound with records of 121 and 122 bytes. The queue is
// read straight after the scan, because converting the records would empty it.
TEST(FilingCabinetScan, RecordOf120BytesIsNotQueued) {
  CisServices s = cabinet({"~CS~FCR~" + std::string(113, 'q'), "~CS~FCR~" + std::string(114, 'q')});
  FilingCabinetReader reader;
  ASSERT_EQ(reader.open(s.source(), s), StepResult::More);
  while (reader.scanning()) ASSERT_EQ(reader.step(10), StepResult::More);
  ASSERT_EQ(reader.records().size(), 1u);
  // The first record fills 121 positions from 17, so the second starts at 138. Its 122 bytes run
  // to 259, which makes end the position of the last byte and not one past it. End minus start is
  // thus 121 here and 120 for the record left out.
  EXPECT_EQ(reader.records()[0].start, 17 + 121);
  EXPECT_EQ(reader.records()[0].end, 17 + 121 + 121);
}

TEST(FilingCabinetForum, SavedMessageSkippedByItsOwnNumber) {
  FcabForum a, b;
  a.number = 10;
  b.number = 11;
  CisServices s = cabinet({fcabForumRecord(a), fcabForumRecord(b)});
  // Saved messages are keyed by database id and message number, so this marks number 10 in
  // database 7 and leaves 11 free to be staged.
  s.saved.insert({7, 10});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 11u);
  EXPECT_EQ(s.skipped, 1);

  // A new set of services is needed, since staged messages and skips add up over a run. With
  // ImpReimport set, the saved entry no longer holds number 10 back.
  CisServices again = cabinet({fcabForumRecord(a), fcabForumRecord(b)});
  again.saved.insert({7, 10});
  again.ctx.ImpReimport = 1;
  readCabinet(again);
  EXPECT_EQ(again.staged.size(), 2u);
}

// Forum numbers from a cabinet are taken as they stand. The Golden Compass reader differs: its
// tests expect 0 and 9000000 to be skipped and counted.
TEST(FilingCabinetForum, NumbersZeroAndAboveTheLimitAreStaged) {
  FcabForum a, b;
  a.number = 0;
  b.number = 9000000;
  CisServices s = cabinet({fcabForumRecord(a), fcabForumRecord(b)});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 0u);
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 9000000u);
}

TEST(FilingCabinetForum, SkipsCountedOncePerMessage) {
  struct Case {
    const char* what;
    uint8_t wanted, filter;
    bool takes;
  };
  // Each case departs from the values 1, 1 and true in one place, so a failure points to a single
  // setting.
  for (const Case& c : {Case{"not wanted", 0, 1, true}, Case{"databases only", 1, 2, true},
                        Case{"takes no imports", 1, 1, false}}) {
    // Two messages for the same forum show that the count goes up per message and not once per
    // forum or file.
    CisServices s = cabinet({fcabForumRecord({}), fcabForumRecord({})});
    s.ctx.ImpForumWanted = c.wanted;
    s.ctx.ImpFilter = c.filter;
    s.takes = c.takes;
    readCabinet(s);
    EXPECT_TRUE(s.staged.empty()) << c.what;
    EXPECT_EQ(s.skipped, 2) << c.what;
  }
}

TEST(FilingCabinetForum, TextLengthPastTheRecordGivesAnEmptyText) {
  FcabForum f;
  // The text normally ends with the record's last byte, so a length one greater already points
  // past it. The message is still staged, with an empty text and not a shortened one.
  f.lengthDelta = 1;
  CisServices s = cabinet({fcabForumRecord(f)});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].text, "");
}

TEST(FilingCabinetForum, TextAcrossAWindowShiftKeepsEveryByte) {
  FcabForum f;
  f.text.clear();
  // The repeating alphabet makes a lost or doubled byte visible, because the letters after it no
  // longer line up.
  for (int i = 0; i < 30000; ++i) f.text.push_back(static_cast<char>('a' + i % 26));
  FcabForum pad;
  // The padding pushes the long text further into the file, so that it lies across a shift of the
  // read window.
  pad.text = std::string(9000, 'p');
  CisServices s = cabinet({fcabForumRecord(pad), fcabForumRecord(f)});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.staged[1].text, f.text);
}

// A record whose fields run on into the next record: the next one is read
// from its own start, which the window still holds.
TEST(FilingCabinetConvert, RecordOverrunningTheNextIsFollowedByTheNextFromItsStart) {
  std::string cut = fcabForumRecord({});
  // This leaves 182 bytes, above the queue's bound, so the cut record is still queued and its
  // fields then run on into the next one.
  cut.resize(126 + 51 + 5);
  FcabForum next, after;
  next.number = 42;
  after.number = 43;
  after.text = std::string(400, 'a');
  CisServices s = cabinet({cut, fcabForumRecord(next), fcabForumRecord(after)});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 3u);  // the cut record with what it ran into, then both
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 42u);
  // The whole text shows that reading went back to this record's own start and did not go on from
  // where the cut record stopped.
  EXPECT_EQ(s.staged[1].text, "Hello\r\nWorld");
  EXPECT_EQ(s.staged[2].rec.MSGNUMBER, 43u);
}

// The conversion moves through at most its byte budget per call, so a long
// gap between two records never holds one tick.
TEST(FilingCabinetConvert, LongGapBetweenRecordsTakesSeveralCalls) {
  FcabForum a, b;
  a.number = 1;
  // 1200000 is 18 times 65536 plus 20352, so the stored length is 20352 and the other 1179648
  // bytes form the gap before the second record.
  a.text = std::string(1200000, 'g');  // its length keeps only the low 16 bits
  b.number = 2;
  CisServices s = cabinet({fcabForumRecord(a), fcabForumRecord(b)});
  FilingCabinetReader reader;
  ASSERT_EQ(reader.open(s.source(), s), StepResult::More);
  while (reader.scanning()) ASSERT_EQ(reader.step(10), StepResult::More);
  int calls = 0;
  StepResult r = StepResult::More;
  while (r == StepResult::More && calls < 100) {
    const double before = reader.progress();
    r = reader.step(10);
    ++calls;
    // Progress counts bytes here. The allowance of 70000 is above 65535, the largest text length
    // that 16 bits can hold.
    EXPECT_LE(reader.progress() - before, kCs3BytesPerStep + 70000.0);
  }
  EXPECT_EQ(r, StepResult::FileDone);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 2u);
  EXPECT_GE(calls, 3);
}

// ---- mail ------------------------------------------------------------------

TEST(FilingCabinetMail, ReceivedFromAnInternetSender) {
  FcabMail m;
  // The leading "Copy of: " is dropped, so the heading is expected as "Plans".
  m.subject = "Copy of: Plans";
  m.to = {{"Box", "box@x.invalid"}};
  CisServices s = cabinet({fcabMailRecord(m)});
  // Mail takes its number from the run counter: 300 serves as both MSGNUMBER and REFNUMBER, and
  // the counter moves on to 301.
  s.counter = 300;
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 1u);
  const auto& r = s.staged[0].rec;
  EXPECT_EQ(r.MAILTYPE, 1);
  EXPECT_EQ(text(r.S_NAME), "Bob");
  EXPECT_EQ(text(r.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(r.R_NAME), "Box");
  EXPECT_EQ(text(r.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(text(r.RECIPTYPE), "TO");
  EXPECT_EQ(text(r.HEADING), "Plans");
  EXPECT_EQ(text(r.FOR_DESCRIPTION), "Box");
  EXPECT_EQ(r.MSGNUMBER, 300u);
  EXPECT_EQ(r.REFNUMBER, 300u);
  EXPECT_EQ(r.DATE, dayNumber(1997, 5, 21));
  EXPECT_EQ(s.staged[0].text, "Dear Box,\r\nsee you.");
  EXPECT_EQ(s.counter, 301u);
  EXPECT_TRUE(s.copies.empty());
}

TEST(FilingCabinetMail, ThreeRecipientsGiveOneRecordAndThreeCopies) {
  FcabMail m;
  m.stamp = 0x36B50000;  // packed time 0
  m.to = {{"Box", "box@x.invalid"}, {"Ann", "ann@x.invalid"}, {"Cy", "70000.2"}};
  CisServices s = cabinet({fcabMailRecord(m)});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(text(s.staged[0].rec.RECIPTYPE), "TO");
  EXPECT_EQ(s.staged[0].rec.MAILTYPE, 1);
  // Midnight is stored as 1, which keeps it apart from the 0 that stands for no time.
  EXPECT_EQ(s.staged[0].rec.TIME, 1);  // 00:00:00
  // With several recipients the first one gets a copy row too, so three recipients give three rows
  // beside the staged record. The rows share the number 1000, the first one taken from the
  // counter.
  ASSERT_EQ(s.copies.size(), 3u);
  const char* names[] = {"Box", "Ann", "Cy"};
  const char* addresses[] = {"box@x.invalid", "ann@x.invalid", "70000.2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.copies[i].MAILID, 1000u);
    EXPECT_EQ(text(s.copies[i].RECIPTYPE), "CC");
    EXPECT_EQ(text(s.copies[i].R_NAME), names[i]);
    EXPECT_EQ(text(s.copies[i].R_CISADRESS), addresses[i]);
  }
}

TEST(FilingCabinetMail, ShortTextStandsInForTheText) {
  FcabMail marker3;
  marker3.marker = 3;
  FcabMail past;
  past.lengthDelta = 1;
  // Marker 3 and a length past the record lead to the same result. Forum messages differ, as an
  // overlong length leaves their text empty.
  for (const FcabMail& m : {marker3, past}) {
    CisServices s = cabinet({fcabMailRecord(m)});
    readCabinet(s);
    ASSERT_EQ(s.staged.size(), 1u);
    EXPECT_EQ(s.staged[0].text, "Short text");
  }
}

TEST(FilingCabinetMail, SentMailFromTheMailbox) {
  struct Case {
    const char* what;
    CimPerson from;
  };
  // Mail counts as sent when the sender's address is blank or is the mailbox's own. The second
  // case shows that the comparison ignores case and the INTERNET: prefix.
  for (const Case& c : {Case{"blank sender address", {"Whoever", ""}},
                        Case{"own address", {"Me", "INTERNET:BOX@X.INVALID"}}}) {
    FcabMail m;
    m.from = c.from;
    m.to = {{"\"Ann\"", "INTERNET:ann@x.invalid"}, {"Cy", "70000.2"}};
    CisServices s = cabinet({fcabMailRecord(m)});
    s.counter = 10;
    readCabinet(s);
    // Sent mail gives one staged record per recipient, each with its own number (10, then 11),
    // where received mail gives one record plus copies.
    ASSERT_EQ(s.staged.size(), 2u) << c.what;
    for (const auto& staged : s.staged) {
      EXPECT_EQ(staged.rec.MAILTYPE, 2) << c.what;
      EXPECT_EQ(text(staged.rec.S_NAME), "Box") << c.what;
      EXPECT_EQ(text(staged.rec.S_CISADRESS), "box@x.invalid") << c.what;
    }
    EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 10u);
    EXPECT_EQ(text(s.staged[0].rec.R_NAME), "Ann");
    EXPECT_EQ(text(s.staged[0].rec.R_CISADRESS), "ann@x.invalid");
    EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 11u);
    // The dot in the recipient's address becomes a comma here, while the copies of received mail
    // keep "70000.2".
    EXPECT_EQ(text(s.staged[1].rec.R_CISADRESS), "70000,2");
    EXPECT_TRUE(s.copies.empty());
  }
  // Sent mail is staged per recipient, so without recipients nothing is left to stage.
  FcabMail none;
  none.from = {"Me", ""};
  CisServices s = cabinet({fcabMailRecord(none)});
  readCabinet(s);
  EXPECT_TRUE(s.staged.empty());
  EXPECT_EQ(s.skipped, 0);  // neither staged nor counted
}

TEST(FilingCabinetMail, ReceivedWithoutRecipientsGoesToTheMailbox) {
  CisServices s = cabinet({fcabMailRecord({})});
  readCabinet(s);
  ASSERT_EQ(s.staged.size(), 1u);
  // With no recipient in the record, the mailbox fills in as receiver and the type becomes NN
  // instead of TO.
  EXPECT_EQ(text(s.staged[0].rec.RECIPTYPE), "NN");
  EXPECT_EQ(text(s.staged[0].rec.R_NAME), "Box");
}

TEST(FilingCabinetMail, TooShortAfterItsStringsTakesANumberAndIsPassedOver) {
  std::string rec = fcabRecordHead(9, 0x36B573C5).bytes();
  rec += Bytes().str("S").str("Bob").str("bob@x.invalid").str("").str("").str("").str("").bytes();
  // The seven strings hold 17 characters and take one extra byte each, 24 in all, which with these
  // 40 gives the 64. The number is taken before the record is found too short, so the counter
  // moves although nothing is staged.
  rec += std::string(40, '\0');  // 64 bytes after byte 126, 40 after the strings
  CisServices s = cabinet({rec});
  readCabinet(s);
  EXPECT_TRUE(s.staged.empty());
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(s.counter, 1001u);
}

// ---- cut at every byte --------------------------------------------------------

TEST(FilingCabinetCut, EveryPrefixOfEveryFixtureEndsCleanly) {
  FcabMail three;
  three.to = {{"Box", "box@x.invalid"}, {"Ann", "ann@x.invalid"}, {"Cy", "70000.2"}};
  const std::string fixtures[] = {fcabFile({fcabForumRecord({})}),
                                  fcabFile({fcabMailRecord(three)}),
                                  fcabFile({fcabForumRecord({}), fcabMailRecord({})})};
  for (const std::string& bytes : fixtures) {
    // The loop includes the full length, so the uncut file is held to the same limits.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      CisServices s(bytes.substr(0, n), "CompuServe 3.x");
      FilingCabinetReader reader;
      CisRun run = runReader(reader, s, 100);
      // A cut may still leave a message that can be staged, so the checks set upper limits on
      // steps, messages and copies and do not expect exact results.
      ASSERT_LE(run.steps, 20) << n;
      ASSERT_LE(s.staged.size(), 2u) << n;
      ASSERT_LE(s.copies.size(), 3u) << n;
    }
  }
}

}  // namespace
}  // namespace vm::test
