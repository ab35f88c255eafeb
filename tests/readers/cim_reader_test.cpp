// The CIM reader on files built field by field: one per message kind, the
// staging rules of each, damaged lengths and files cut at every byte.
#include "lib/readers/cim_reader.h"

#include <gtest/gtest.h>

#include "cis_builders.h"
#include "platform/core/clock.h"

namespace vm::test {
namespace {

// Builds a new reader for each call while the services object stays with the caller, so a test can
// read the same source twice. Staged messages, skip count and targets then add up across both
// calls.
CisRun readCim(CisServices& s) {
  CimReader reader;
  return runReader(reader, s);
}

// Gives RECIPTYPE as text. The tests expect it empty for a forum message, "NN" for received mail
// without recipients, and otherwise the type of the recipient list: "TO", "CC" or "BC".
std::string receiverType(const StagedMessage& m) { return text(m.rec.RECIPTYPE); }

TEST(CimForum, EveryFieldAsTheFileHoldsIt) {
  CisServices s(cimForumFile({}));
  CisRun run = readCim(s);
  EXPECT_EQ(run.steps, 1);
  ASSERT_EQ(s.staged.size(), 1u);
  const auto& r = s.staged[0].rec;
  // Together with MSGNUMBER this forms the key under which a message counts as already saved. The
  // tests below insert {7, number} into `saved` to make the reader pass a message over.
  EXPECT_EQ(r.INTERNAL, 7u);
  EXPECT_EQ(r.MSGNUMBER, 123456u);
  EXPECT_EQ(r.REFNUMBER, 123400u);
  EXPECT_EQ(r.SECTIONNUMBER, 4);
  EXPECT_EQ(text(r.SEC_DESCRIPTION), "Printers");
  EXPECT_EQ(text(r.FOR_DESCRIPTION), "HARDWARE");
  EXPECT_EQ(text(r.HEADING), "Test subject");
  EXPECT_EQ(text(r.S_NAME), "Jo Smith");
  EXPECT_EQ(text(r.S_CISADRESS), "70123.456");  // forum addresses as stored
  EXPECT_EQ(text(r.R_NAME), "All");
  EXPECT_EQ(text(r.R_CISADRESS), "");
  EXPECT_EQ(r.DATE, dayNumber(1996, 3, 15));
  EXPECT_EQ(r.TIME, 0);
  EXPECT_EQ(r.MAILTYPE, 0);
  EXPECT_EQ(receiverType(s.staged[0]), "");
  EXPECT_EQ(s.staged[0].text, "Hello\r\nWorld");
  EXPECT_EQ(s.targets, std::vector<std::string>{"HARDWARE"});
  EXPECT_EQ(s.skipped, 0);
  EXPECT_EQ(s.counter, 1000u);  // forum messages take no run number
}

TEST(CimForum, NotAFileOfTheFormatYieldsNothing) {
  std::string good = cimForumFile({});
  // Each copy differs from the good file in one byte, so a failure points at a single check: index
  // 5 is the last character of the version, index 6 the byte after it, index 9 the record type.
  std::string seventh = good, version = good, type = good;
  seventh[6] = '\x1B';
  version[5] = '1';
  type[9] = 4;
  for (const auto& [what, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"seventh byte 1B", seventh},
                                                        {"VIS001", version},
                                                        {"record type 4", type},
                                                        {"empty", ""},
                                                        {"signature only", good.substr(0, 7)}}) {
    CisServices s(bytes);
    readCim(s);
    EXPECT_TRUE(s.staged.empty()) << what;
    // A file that is not recognised counts as no message at all, so the skip count stays 0. This
    // differs from a mail file cut inside its header, which counts as one skipped message.
    EXPECT_EQ(s.skipped, 0) << what;
    EXPECT_TRUE(s.targets.empty()) << what;
  }
}

// The prefix is dropped in any of the tried letter cases but only with its colon, and the rest of
// the name keeps its own case: "Cis:Hardware" gives "Hardware", while "CISHARDWARE" stays whole.
TEST(CimForum, ForumNamePrefixAndNumbersAsStored) {
  struct Case {
    std::string forum, expected;
  };
  for (const Case& c : {Case{"cis:HARDWARE", "HARDWARE"}, Case{"Cis:Hardware", "Hardware"},
                        Case{"CISHARDWARE", "CISHARDWARE"}}) {
    CimForumMessage m;
    m.forum = c.forum;
    CisServices s(cimForumFile(m));
    readCim(s);
    ASSERT_EQ(s.staged.size(), 1u) << c.forum;
    EXPECT_EQ(text(s.staged[0].rec.FOR_DESCRIPTION), c.expected);
  }
  // No number is skipped for its value.
  for (uint32_t number : {0u, 9000000u, 4294967295u}) {
    // The last value, 4294967295, is the largest a uint32_t holds. It must come back unchanged, so
    // neither a signed conversion nor an upper limit may touch the number on its way.
    CimForumMessage m;
    m.number = number;
    CisServices s(cimForumFile(m));
    readCim(s);
    ASSERT_EQ(s.staged.size(), 1u) << number;
    EXPECT_EQ(s.staged[0].rec.MSGNUMBER, number);
    EXPECT_EQ(s.skipped, 0);
  }
}

TEST(CimForum, SkipsByWantSaveFileAndTarget) {
  {
    CisServices s(cimForumFile({}));
    s.ctx.ImpForumWanted = 0;
    readCim(s);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_EQ(s.skipped, 0);  // forum messages not wanted are not counted
  }
  {
    CisServices s(cimForumFile({}));
    // The key of the default fixture, as the first test reads it: INTERNAL 7 and message number
    // 123456. If the fixture's number changes, this entry no longer matches and the message is
    // staged.
    s.saved.insert({7, 123456});
    readCim(s);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_EQ(s.skipped, 1);
    // The second read uses the same services with the saved entry still in place, so only the
    // reimport flag can account for the message now being staged.
    s.ctx.ImpReimport = 1;
    readCim(s);
    EXPECT_EQ(s.staged.size(), 1u);
  }
  {
    CisServices s(cimForumFile({}));
    s.ctx.ImpFilter = 2;  // databases only
    readCim(s);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_EQ(s.skipped, 1);
    // The target is recorded although the filter then refuses the message, so the reader has to
    // name the target before the filter decides.
    EXPECT_EQ(s.targets, std::vector<std::string>{"HARDWARE"});
  }
  {
    CisServices s(cimForumFile({}));
    s.takes = false;
    readCim(s);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_EQ(s.skipped, 1);
  }
  {
    CimForumMessage m;
    m.forum = "CIS:";  // no forum name: no blank-named database
    CisServices s(cimForumFile(m));
    readCim(s);
    EXPECT_TRUE(s.staged.empty());
    EXPECT_TRUE(s.targets.empty());
    EXPECT_EQ(s.skipped, 1);
  }
}

// With an empty text the forum file ends right after its header. That counts as nothing to import,
// not as a skip, whereas mail ending before its text does count one.
TEST(CimForum, HeaderEndingAtTheLastByteStagesNothing) {
  CimForumMessage m;
  m.text.clear();
  CisServices s(cimForumFile(m));
  readCim(s);
  EXPECT_TRUE(s.staged.empty());
  EXPECT_EQ(s.skipped, 0);
}

TEST(CimForum, LongTextIsCutAndTextAcrossRecordsKeepsEveryByte) {
  CimForumMessage m;
  m.text = std::string(70000, 'x');
  CisServices s(cimForumFile(m));
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  // 70000 characters go in and 63998 come out. The message is still staged with the part that
  // fits, not rejected for its length.
  EXPECT_EQ(s.staged[0].text.size(), 63998u);

  // A text whose bytes 9990 to 10010 of the file are blanks and letters.
  CimForumMessage n;
  CimForumMessage empty;
  empty.text.clear();
  // The size of the file without text is the offset at which the text starts, given that the text
  // comes last. It turns file offsets into text indexes and must stay below 9990, or the unsigned
  // subtractions below wrap around.
  const std::size_t head = cimForumFile(empty).size();
  std::string body(10100 - head, 'a');
  // Blanks and letters alternate on both sides of file offset 10000. A blank trimmed or a byte
  // lost or doubled where two reads meet would change the text, which a run of equal letters could
  // hide.
  for (std::size_t i = 9990 - head; i < 10010 - head; ++i) body[i] = i % 2 ? ' ' : 'b';
  n.text = body + "end";
  CisServices t(cimForumFile(n));
  readCim(t);
  ASSERT_EQ(t.staged.size(), 1u);
  EXPECT_EQ(t.staged[0].text, body + "end");
}

// ---- mail ------------------------------------------------------------------

CimMail receivedFromBob() {
  CimMail m;
  m.to8 = {{"Box", "box@x.invalid"}, {"Ann", "INTERNET:ann@x.invalid"}};
  m.cc13 = {{"Cy", "70000,1"}};
  return m;
}

// Received mail becomes one message addressed to the mailbox, however many recipients it has. The
// full list goes to `copies`, tied to the message by MAILID. Only one run number is used, so the
// counter goes from 500 to 501.
TEST(CimMail, ReceivedWithSeveralRecipients) {
  CisServices s(cimMailFile(receivedFromBob()));
  s.counter = 500;
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  const auto& r = s.staged[0].rec;
  EXPECT_EQ(r.MAILTYPE, 1);
  EXPECT_EQ(text(r.S_NAME), "Bob");
  EXPECT_EQ(text(r.S_CISADRESS), "bob@example.com");
  EXPECT_EQ(text(r.R_NAME), "Box");
  EXPECT_EQ(text(r.R_CISADRESS), "box@x.invalid");
  EXPECT_EQ(receiverType(s.staged[0]), "TO");
  EXPECT_EQ(r.MSGNUMBER, 500u);
  EXPECT_EQ(r.REFNUMBER, 500u);
  EXPECT_EQ(text(r.FOR_DESCRIPTION), "Box");
  EXPECT_EQ(text(r.HEADING), "Plans");
  EXPECT_EQ(r.DATE, dayNumber(1997, 3, 5));
  EXPECT_EQ(r.TIME, clockValue(10, 11, 12));
  EXPECT_EQ(s.staged[0].text, "Dear Box,\r\nsee you.");
  EXPECT_EQ(s.counter, 501u);
  EXPECT_EQ(s.targets, std::vector<std::string>{"Box"});

  ASSERT_EQ(s.copies.size(), 3u);
  const char* types[] = {"TO", "TO", "CC"};
  const char* names[] = {"Box", "Ann", "Cy"};
  const char* addresses[] = {"box@x.invalid", "INTERNET:ann@x.invalid", "70000,1"};
  // Copies follow the order of the lists, here the two TO entries and then the CC entry. Their
  // addresses keep the "INTERNET:" prefix, which the sent mail test expects to be removed from a
  // staged receiver.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.copies[i].MAILID, 500u);
    EXPECT_EQ(text(s.copies[i].RECIPTYPE), types[i]);
    EXPECT_EQ(text(s.copies[i].R_NAME), names[i]);
    EXPECT_EQ(text(s.copies[i].R_CISADRESS), addresses[i]);  // uncleaned
  }
}

// One entry in each of the four lists that Bob's mail leaves empty. The position of a copy
// therefore shows which list it came from, and the name "D" tells the second BC list from the
// first.
TEST(CimMail, EveryListIsRead) {
  CimMail m;
  m.to10 = {{"A", "a@x.invalid"}};
  m.bc14 = {{"B", "b@x.invalid"}};
  m.cc18 = {{"C", "c@x.invalid"}};
  m.bc19 = {{"D", "d@x.invalid"}};
  CisServices s(cimMailFile(m));
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  ASSERT_EQ(s.copies.size(), 4u);
  EXPECT_EQ(text(s.copies[0].RECIPTYPE), "TO");
  EXPECT_EQ(text(s.copies[1].RECIPTYPE), "BC");
  EXPECT_EQ(text(s.copies[2].RECIPTYPE), "CC");
  EXPECT_EQ(text(s.copies[3].RECIPTYPE), "BC");
  EXPECT_EQ(text(s.copies[3].R_NAME), "D");
}

// Copies are made only when there are several recipients. With none the type is "NN"; with one the
// message takes the type of that entry's list, but the receiver is still the mailbox.
TEST(CimMail, ReceivedWithNoneOrOneRecipient) {
  CisServices none(cimMailFile(CimMail{}));
  readCim(none);
  ASSERT_EQ(none.staged.size(), 1u);
  EXPECT_EQ(receiverType(none.staged[0]), "NN");
  EXPECT_EQ(text(none.staged[0].rec.R_NAME), "Box");
  EXPECT_EQ(text(none.staged[0].rec.R_CISADRESS), "box@x.invalid");
  EXPECT_TRUE(none.copies.empty());

  CimMail m;
  m.cc13 = {{"Somebody", "70000.1"}};
  CisServices one(cimMailFile(m));
  readCim(one);
  ASSERT_EQ(one.staged.size(), 1u);
  EXPECT_EQ(receiverType(one.staged[0]), "CC");
  EXPECT_EQ(text(one.staged[0].rec.R_NAME), "Box");  // the mailbox, not the entry
  EXPECT_EQ(text(one.staged[0].rec.R_CISADRESS), "box@x.invalid");
  EXPECT_TRUE(one.copies.empty());
}

TEST(CimMail, SentToThreeTakesThreeNumbersSentToNoneIsSkipped) {
  CimMail m;
  // The sender's address matches the mailbox only once the "INTERNET:" prefix is dropped and
  // letter case ignored. That match makes the mail sent (MAILTYPE 2), and the staged sender is
  // then the mailbox name "Box", not "Me".
  m.from = {"Me", "INTERNET:BOX@x.invalid"};
  m.to8 = {{"\"Ann\"", "INTERNET:ann@x.invalid"}, {"70000,1", "70000,1"}, {"Cy", "[70000, 2]"}};
  CisServices s(cimMailFile(m));
  s.counter = 40;
  readCim(s);
  ASSERT_EQ(s.staged.size(), 3u);
  struct Want {
    uint32_t number;
    const char* name;
    const char* address;
  };
  // Expected values after cleaning: quotes around a name go, a name that only repeats the address
  // becomes empty, and "[70000, 2]" loses its brackets and blank. The comma stays a comma.
  const Want want[] = {{40, "Ann", "ann@x.invalid"}, {41, "", "70000,1"}, {42, "Cy", "70000,2"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = s.staged[i].rec;
    EXPECT_EQ(r.MAILTYPE, 2);
    EXPECT_EQ(r.MSGNUMBER, want[i].number);
    EXPECT_EQ(r.REFNUMBER, want[i].number);
    EXPECT_EQ(text(r.S_NAME), "Box");
    EXPECT_EQ(text(r.S_CISADRESS), "box@x.invalid");
    EXPECT_EQ(text(r.R_NAME), want[i].name);
    EXPECT_EQ(text(r.R_CISADRESS), want[i].address);
    EXPECT_EQ(receiverType(s.staged[i]), "TO");
  }
  // Sent mail takes one number per recipient, 40 to 42 here, and leaves 43 as the next. Each
  // recipient has a message of its own, so no copies are written.
  EXPECT_EQ(s.counter, 43u);
  EXPECT_TRUE(s.copies.empty());

  // Without recipients there is no message to make from sent mail, so the file counts as one skip.
  // Received mail without recipients is staged all the same.
  m.to8.clear();
  CisServices none(cimMailFile(m));
  readCim(none);
  EXPECT_TRUE(none.staged.empty());
  EXPECT_EQ(none.skipped, 1);
}

TEST(CimMail, SubjectCopyPrefixOnlyInItsOwnCase) {
  for (const auto& [subject, expected] : std::vector<std::pair<std::string, std::string>>{
           {"Copy of: Plans", "Plans"}, {"COPY OF: Plans", "COPY OF: Plans"}, {"Plans", "Plans"}}) {
    CimMail m;
    m.subject = subject;
    CisServices s(cimMailFile(m));
    readCim(s);
    ASSERT_EQ(s.staged.size(), 1u);
    EXPECT_EQ(text(s.staged[0].rec.HEADING), expected);
  }
}

// The stored byte counts years from 1970, so 29 gives 1999, 30 gives 2000 and 99 gives 2069. No
// century has to be guessed.
TEST(CimMail, TwoDigitYearsComeBackWhole) {
  for (const auto& [years, year] :
       std::vector<std::pair<uint8_t, int>>{{29, 1999}, {30, 2000}, {0, 1970}, {99, 2069}}) {
    CimMail m;
    m.years = years;
    CisServices s(cimMailFile(m));
    readCim(s);
    ASSERT_EQ(s.staged.size(), 1u);
    EXPECT_EQ(s.staged[0].rec.DATE, dayNumber(year, 3, 5)) << int(years);
  }
  // An impossible month or hour does not cost the message: 1970-based years aside, date and time
  // each fall back to 0 and the mail is still staged.
  CimMail bad;
  bad.month = 13;
  bad.hours = 24;
  CisServices s(cimMailFile(bad));
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].rec.DATE, 0);
  EXPECT_EQ(s.staged[0].rec.TIME, 0);
}

TEST(CimMail, EachWayOfNotStagingCountsOnce) {
  // Uses the mail with three recipients, so the expected count of 1 shows that a skip is counted
  // per mail, and the empty `copies` shows that no recipient rows are left without their message.
  CimMail marked = receivedFromBob();
  marked.marker = 4;
  CimMail noText;
  noText.text.clear();
  struct Case {
    const char* what;
    std::string bytes;
    int wanted;  // 0: mail not wanted
    int filter;
  };
  const Case cases[] = {
      {"marker 4", cimMailFile(marked), 1, 1},
      {"mail not wanted", cimMailFile(CimMail{}), 0, 1},
      {"databases only", cimMailFile(CimMail{}), 1, 2},
      {"ends before its text", cimMailFile(noText), 1, 1},
      {"cut inside its header", cimMailFile(CimMail{}).substr(0, 60), 1, 1},
  };
  for (const Case& c : cases) {
    CisServices s(c.bytes);
    // Unwanted mail is counted as skipped, unlike unwanted forum messages, which leave the count
    // at 0.
    s.ctx.ImpMailWanted = static_cast<uint8_t>(c.wanted);
    s.ctx.ImpFilter = static_cast<uint8_t>(c.filter);
    readCim(s);
    EXPECT_TRUE(s.staged.empty()) << c.what;
    EXPECT_TRUE(s.copies.empty()) << c.what;
    EXPECT_EQ(s.skipped, 1) << c.what;
  }
}

// The header lines and the blank line after them are dropped, and bare LF becomes CR LF. The line
// end after "Body" is kept, while the thread tests expect a final line end to be removed.
TEST(CimMail, MimeHeaderTextIsCleanedForMail) {
  CimMail m;
  m.text = "From: bob@example.com\nSubject: Plans\n\nBody\n";
  CisServices s(cimMailFile(m));
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].text, "Body\r\n");
}

// ---- threads ----------------------------------------------------------------

CimThreadMessage threadMessage(uint32_t number, uint32_t ref, const std::string& body) {
  CimThreadMessage m;
  m.number = number;
  m.ref = ref;
  m.text = body;
  return m;
}

// A chain of replies in which 102 answers 101 and 101 answers 100. The "@b" and "@l" marks and the
// final line ends must be gone from the staged texts, as the next test checks.
std::vector<CimThreadMessage> threeMessages() {
  std::vector<CimThreadMessage> msgs = {threadMessage(100, 0, "First@b\n"),
                                        threadMessage(101, 100, "Second"),
                                        threadMessage(102, 101, "@lThird\nline\n")};
  msgs[1].fromName = "Ann";
  msgs[1].fromAddress = "70000,1";
  msgs[2].toName = "Ann";
  msgs[2].toAddress = "70000,1";
  return msgs;
}

TEST(CimThread, EveryMessageWithTheThreadsHeader) {
  CisServices s(cimThreadFile(threeMessages()));
  CisRun run = readCim(s);
  EXPECT_EQ(run.steps, 1);
  ASSERT_EQ(s.staged.size(), 3u);
  const char* texts[] = {"First", "Second", "Third\r\nline"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = s.staged[i].rec;
    EXPECT_EQ(r.MSGNUMBER, 100u + i);
    EXPECT_EQ(text(r.HEADING), "Toner");
    EXPECT_EQ(text(r.FOR_DESCRIPTION), "HARDWARE");
    EXPECT_EQ(text(r.SEC_DESCRIPTION), "Printers");
    EXPECT_EQ(r.SECTIONNUMBER, 4);
    EXPECT_EQ(r.DATE, dayNumber(1997, 2, 1));
    EXPECT_EQ(s.staged[i].text, texts[i]);
  }
  EXPECT_EQ(s.staged[1].rec.REFNUMBER, 100u);
  EXPECT_EQ(text(s.staged[1].rec.S_NAME), "Ann");
  EXPECT_EQ(text(s.staged[2].rec.R_CISADRESS), "70000,1");
  // The target is named once for the whole file, not once for each of its three messages.
  EXPECT_EQ(s.targets, std::vector<std::string>{"HARDWARE"});
}

TEST(CimThread, SavedMessageIsPassedOverAndReimportStagesAll) {
  CisServices s(cimThreadFile(threeMessages()));
  // The saved message is the middle one, so the reader must step over exactly its text to find the
  // next header. The intact number and text of 102 show that it landed in the right place.
  s.saved.insert({7, 101});
  readCim(s);
  ASSERT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 100u);
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 102u);
  EXPECT_EQ(s.staged[1].text, "Third\r\nline");
  EXPECT_EQ(s.skipped, 1);

  CisServices again(cimThreadFile(threeMessages()));
  again.saved.insert({7, 101});
  again.ctx.ImpReimport = 1;
  readCim(again);
  EXPECT_EQ(again.staged.size(), 3u);
  EXPECT_EQ(again.skipped, 0);
}

TEST(CimThread, NumbersZeroAndAboveTheLimitAreStaged) {
  auto msgs = threeMessages();
  msgs[0].number = 0;
  msgs[1].number = 9000000;
  CisServices s(cimThreadFile(msgs));
  readCim(s);
  ASSERT_EQ(s.staged.size(), 3u);
  EXPECT_EQ(s.staged[0].rec.MSGNUMBER, 0u);
  EXPECT_EQ(s.staged[1].rec.MSGNUMBER, 9000000u);
  EXPECT_EQ(s.skipped, 0);
}

TEST(CimThread, NotWantedOrNotTakenSkipsTheFileOnce) {
  CisServices unwanted(cimThreadFile(threeMessages()));
  unwanted.ctx.ImpForumWanted = 0;
  readCim(unwanted);
  EXPECT_TRUE(unwanted.staged.empty());
  EXPECT_EQ(unwanted.skipped, 0);

  CisServices closed(cimThreadFile(threeMessages()));
  closed.takes = false;
  readCim(closed);
  EXPECT_TRUE(closed.staged.empty());
  // A refused target ends the whole file with a single skip, although it holds three messages. A
  // message found in the save file is counted one by one instead.
  EXPECT_EQ(closed.skipped, 1);
}

// A skipped message's length is clamped to the bytes left: it can never carry
// the reader past the end of the file into bytes read before.
TEST(CimThread, LengthsFromTheFileNeverPassItsEnd) {
  auto msgs = threeMessages();
  msgs[2].lengthDelta = 60000;  // the last length points far beyond the end
  {
    CisServices s(cimThreadFile(msgs));
    s.saved.insert({7, 102});
    CisRun run = readCim(s);
    EXPECT_EQ(s.staged.size(), 2u);
    EXPECT_EQ(s.skipped, 1);
    // Progress must end exactly at the file size. Adding the announced length unclamped would put
    // it about 60000 bytes further.
    EXPECT_EQ(run.progress.back(), static_cast<double>(cimThreadFile(msgs).size()));
  }
  {
    CisServices s(cimThreadFile(msgs));
    readCim(s);
    ASSERT_EQ(s.staged.size(), 3u);
    EXPECT_EQ(s.staged[2].text, "Third\r\nline");  // the rest of the file, nothing more
  }
  // A text across the first record's end, in a source that ends early while
  // announcing more: nothing from the earlier record comes back.
  std::vector<CimThreadMessage> big(1);
  big[0].number = 1;
  big[0].text = std::string(9000, 'a') + std::string(3000, 'b');
  // The text is 12000 characters and its length field announces 32000. That is below the 63998
  // limit for texts, so the limit cannot be what ends the text.
  big[0].lengthDelta = 20000;
  CisServices s(cimThreadFile(big));
  // The source now claims 1048576 bytes, so clamping to the claimed size lets the announced length
  // through. Only the short read can stop the reader, and leftover bytes in its buffer must not
  // fill the gap.
  s.size = 1u << 20;
  readCim(s);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].text, big[0].text);
}

// Budget by bytes: a long thread is read over several steps, however many of
// its messages are already imported, and every message comes once.
TEST(CimThread, LongFileIsReadOverSeveralSteps) {
  std::vector<CimThreadMessage> msgs;
  for (uint32_t n = 1; n <= 200; ++n)
    msgs.push_back(threadMessage(n, 0, std::string(4000, static_cast<char>('a' + n % 26))));
  const std::string file = cimThreadFile(msgs);
  // Guards the test itself: if the step budget were raised past a third of this file, the step
  // counts below would prove nothing.
  ASSERT_GT(file.size(), 3 * kCimBytesPerStep);

  CisServices s(file);
  CisRun run = readCim(s);
  EXPECT_EQ(s.staged.size(), 200u);
  EXPECT_GE(run.steps, 3);
  double before = 0;
  for (double p : run.progress) {
    // A step may pass its budget only by the message that crosses it. The extra 4100 bytes cover
    // one text of 4000 and its header.
    EXPECT_LE(p - before, static_cast<double>(kCimBytesPerStep + 4100));
    before = p;
  }

  CisServices again(file);
  for (uint32_t n = 1; n <= 200; ++n) again.saved.insert({7, n});
  CisRun second = readCim(again);
  EXPECT_TRUE(again.staged.empty());
  EXPECT_EQ(again.skipped, 200);
  // Bytes of skipped messages use up the budget like staged ones, so a file already imported in
  // full takes as many steps as on its first read.
  EXPECT_EQ(second.steps, run.steps);
}

// ---- cut at every byte --------------------------------------------------------

TEST(CimCut, EveryPrefixOfEveryFixtureEndsCleanly) {
  CimMail sent;
  sent.from = {"Me", "box@x.invalid"};
  sent.to8 = {{"Ann", "ann@x.invalid"}, {"Cy", "70000,2"}};
  // The number beside each file is how many messages it stages when whole. The sent mail gives
  // two, one per recipient, and a cut file may never give more than that.
  const std::pair<std::string, std::size_t> fixtures[] = {{cimForumFile({}), 1},
                                                          {cimMailFile(receivedFromBob()), 1},
                                                          {cimMailFile(sent), 2},
                                                          {cimThreadFile(threeMessages()), 3}};
  for (const auto& [bytes, most] : fixtures) {
    // Runs from the empty file up to and including the whole one. Services and reader are new for
    // each length, so nothing carries over, and the length in the failure message is enough to
    // repeat a case.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      CisServices s(bytes.substr(0, n));
      CisRun run = readCim(s);
      ASSERT_LE(run.steps, 1) << n;
      ASSERT_LE(s.staged.size(), most) << n;
      ASSERT_LE(s.copies.size(), 3u) << n;
      for (const auto& m : s.staged) ASSERT_LE(m.text.size(), kCimMaxText);
    }
  }
}

}  // namespace
}  // namespace vm::test
