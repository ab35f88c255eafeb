/*
 * Purges or recounts one mail database as a chain of numbered steps, each resumed tick by tick
 * until it sets or hands over to the next. A purge first evens out the mail times so that
 * duplicates can be found and marked, then deletes marked partners and marked mail, and leaves the
 * repair of links, indexes and counts to the steps inherited from PurgeFrame. Steps share the read
 * position of the record files, so each one rewinds or positions the file that its successor reads
 * on from. The mailbox owner is noted at opening and shielded from deletion throughout.
 */
#include "app/upkeep/mail_purge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>

#include "app/frame/current_db.h"
#include "app/upkeep/upkeep_codes.h"
#include "app/upkeep/upkeep_window.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/procedures.h"
#include "platform/core/text.h"

namespace vm::upkeep {
namespace {

constexpr int kPositionSlot = 1;
constexpr int kSpeedKind = 27;
constexpr int kStopwatchSlot = 8;
// A time holds the first hundredth of its minute.
constexpr int32_t kMinute = 6000;

// The mail kind: Mail, MsgText, Person, CCR, Forums, PLINK, SIndex, Codes,
// then WordList and MasIdx; the clean-up steps under their numbers.
const PurgeKind kMail = {
    {"PurgeMail", kSpeedKind, 100, kStopwatchSlot, MailBrowseName, " MailBox marked for deletion!",
     "Do you really want to delete all messages in this MailBox? If you do, the entire MailBox "
     "directory will be removed.",
     StepKindPurge, StepKindCount, " Obsolete Message Purging ", " Count Messages "},
    {13, 4, 5, 17, 2, 23, 9, 1, 28, 29},
    8,
    {9, 10, 25, 8, 26, 7, 5, 6},
    []() -> store::RecordFile& { return Mail(); },
    MAI::IdKey,
    []() -> uint32_t& { return Mail().rec().MAILID; },
    [] { return Mail().rec().DUMMY; },
    [](PersonTally& t) { t.addAll(Mail(), MAI::FromKey, MAI::ToKey); },
    [](PersonTally& t) { t.addPartners(Mail(), MAI::PairKey); },
    true,
    "Purge Deleted Mail Messages",
    {"Message Counting",
     {"Number of messages:", "Number of mailpartners:", "Number of persons:"},
     {"Number of messages in database", "Number of mail partners in database",
      "Number of persons in database"},
     "Start the counting process"}};

// Compares the same fields as the sort in stepDuplicates, so members of a group stand side by side
// there. Id and status are left out on purpose: they differ between copies.
bool sameGroup(const DupCandidate& a, const DupCandidate& b) {
  return a.subject == b.subject && a.date == b.date && a.time == b.time && a.sender == b.sender &&
         a.receiver == b.receiver && a.text == b.text;
}

}  // namespace

MailPurge::MailPurge(UpkeepView& view) : PurgeFrame(kMail, view) {}

// Purge: 98 -> 99 -> 0 -> 1 -> 2 -> 3 -> 7 -> 25 (-> 8) -> 26 -> 9 -> 10
// -> 5 -> 6; count: 5 -> 6, after the clean-up from 3 when it is pending.
const std::vector<PurgeFrame::ChainStep>& MailPurge::chain() const {
  // Rows without a follow-up belong to steps that choose the next one themselves. The clean-up
  // numbers must agree with those in kMail, because the base steps hand over by them: with no
  // index entries removed, step 25 hands over as if from 26 and so goes straight to the search
  // orphans.
  static const std::vector<ChainStep> steps = {
      {98, own(&MailPurge::stepTimes), own(&MailPurge::beginDuplicates)},
      {99, own(&MailPurge::stepDuplicates)},
      {0, own(&MailPurge::stepCountMarkedPartners)},
      {1, own(&MailPurge::stepPartners)},
      {2, &MailPurge::stepMarked, own(&MailPurge::beginCarbonCopies)},
      {3, own(&MailPurge::stepCarbonCopies), &MailPurge::beginAliasOrphans},
      {7, &MailPurge::stepAliasOrphans, &MailPurge::beginWordPurge},
      {25, &MailPurge::stepWordPurge},
      {8, &MailPurge::stepWordCounts},
      {26, &MailPurge::stepRebuild, &MailPurge::beginSearchOrphans},
      {9, &MailPurge::stepSearchOrphans, &MailPurge::beginCodeCounts},
      {10, &MailPurge::stepCodeCounts, &MailPurge::beginPersonCounts},
      {5, &MailPurge::stepPersons, &MailPurge::finishCounts},
      {6, &MailPurge::stepEnd}};
  return steps;
}

// fillCounters has just read the database's Forums row when it calls this; later steps compare
// persons with owner_, not with the record.
void MailPurge::opening() { owner_ = Forums().rec().PERSONID; }

void MailPurge::openedForPurge() {
  setStep(98);
  newProgress(inDatabase_);
  showStatus(StatusPreparing);
  Mail().set();
}

void MailPurge::openedForCount() {
  // The owner has a person record too but is no partner of his own mailbox: 20 persons show as 19
  // partners.
  const auto persons = static_cast<int32_t>(Person().records());
  view().showCounters(static_cast<int32_t>(Mail().records()), persons - 1, persons);
  setStep(5);
}

void MailPurge::prepareFirstStep() {
  const bool purge = run().Request == RequestPurge;
  if (!unattendedRun())
    view().setTitle(purge ? " Purging Messages .. Please Wait!"
                          : " Counting Messages .. Please Wait!");
  // A purge already has its first step, 98, set by openedForPurge.
  if (purge) return;
  if (pendingAtOpen()) {
    // A run left its clean-up undone: the clean-up steps come first.
    beginCarbonCopies();
    return;
  }
  beginPersons(StatusPartnerCounts);
}

// CFromToMail over the tally: one scan of the mail for every person.
int MailPurge::personResult() {
  const auto [from, to] = personCounts();
  // stepPersons acts on the result: 2 writes the person, 3 deletes it unless mail still names it
  // or it is the owner.
  return StoreMailCounts(Person().rec().PERSONID == owner_ ? 1 : 0, from, to);
}

// ---- step 98: mail times to the minute ----------------------------------------------

// A time is rewritten only when cutting it changes it: one already on its
// minute stays as stored.
void MailPurge::stepTimes() {
  auto& mail = Mail();
  scanStep(98, {&mail, &MsgText()}, [&] {
    const int32_t t = mail.rec().TIME;
    // For a TIME of 12345 the remainder is 345 and the new time 12001; 12001 itself gives
    // remainder 1 and is not written again. Copies that differ only within the minute thus compare
    // equal in step 99.
    const int32_t m = t % kMinute;
    if (m != 0 && t - m + 1 != t) {
      mail.rec().TIME = t - m + 1;
      if (!write(mail, OpPut)) return -1;
    }
    return 1;
  });
}

// ---- step 99: duplicate mail ---------------------------------------------------------------

void MailPurge::stepDuplicates() {
  // This step does all its work in one call, so abort stays off until stepPartners allows it
  // again.
  view().enableAbort(false);
  auto& mail = Mail();
  newProgress(static_cast<double>(mail.records()));
  showStatus(StatusIdentifying);
  std::vector<DupCandidate> candidates;
  // A candidate's text is read only once its run has a second member.
  auto candidateOf = [&](const MailRecord& r) {
    DupCandidate c;
    c.id = r.MAILID;
    c.subject = upper(clip(fieldView(r.SUBJECT)));
    c.date = r.DATE;
    c.time = r.TIME;
    c.sender = r.FROMID;
    c.receiver = r.TOID;
    c.status = r.DUMMY;
    auto& text = MsgText();
    text.clear();
    text.rec().MSGNUMBER = c.id;
    if (text.get(TXT::IdKey) == 0) c.text = text.memo(TXT::MSGTEXT).substr(0, 30);
    // Padding makes short texts comparable and gives mail without text 30 blanks, so two such
    // mails count as having equal text.
    c.text.resize(30, ' ');
    return c;
  };
  // Runs of equal subject (whatever the case), date and time.
  mail.set(MAI::SubjectKey);
  MailRecord first{};
  std::string firstSubject;
  int members = 0;
  while (mail.next() == 0) {
    progressTick();
    const std::string subject = upper(clip(fieldView(mail.rec().SUBJECT)));
    if (members > 0 && subject == firstSubject && mail.rec().DATE == first.DATE &&
        mail.rec().TIME == first.TIME) {
      const MailRecord member = mail.rec();
      // The first mail joins only now, when a second proves the run: a run of three yields three
      // candidates, a single mail none and no text read.
      if (++members == 2) candidates.push_back(candidateOf(first));
      candidates.push_back(candidateOf(member));
    } else {
      first = mail.rec();
      firstSubject = subject;
      members = 1;
    }
  }
  if (!candidates.empty()) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DupCandidate& a, const DupCandidate& b) {
                       return std::tie(a.subject, a.date, a.time, a.sender, a.receiver, a.text) <
                              std::tie(b.subject, b.date, b.time, b.sender, b.receiver, b.text);
                     });
    const DupCandidate* reference = nullptr;
    std::vector<uint32_t> marked;
    for (DupCandidate& c : candidates) {
      // Mail already marked must not become the reference, or its last unmarked copy would be
      // marked against a mail about to be deleted.
      if (c.status == 2) continue;
      // The first of a group stays the reference: of equal mails 10, 11 and 12, the last two are
      // marked when DupString agrees. If it refuses 11, then 11 becomes the reference and 12 is
      // compared with that one only.
      if (reference && sameGroup(c, *reference) && DupString(2, c.id, reference->id)) {
        c.status = 2;
        marked.push_back(c.id);
      } else {
        reference = &c;
      }
    }
    showStatus(StatusMarkingDuplicates);
    if (!marked.empty()) {
      if (!beginTransaction({&mail})) return;
      for (uint32_t id : marked) {
        // messageExists also reads the mail into the record, which the status test and the write
        // below rely on. The test spares mail marked keep, which may well have been listed as a
        // duplicate.
        if (!messageExists(id) || mail.rec().DUMMY != 0) continue;
        mail.rec().DUMMY = 2;
        if (!write(mail, OpPut)) return;
      }
      if (!commitStep()) return;
    }
  }
  setStep(0);
}

// ---- steps 0 to 3: deleting ----------------------------------------------------------------

void MailPurge::stepCountMarkedPartners() {
  auto& persons = Person();
  int32_t marked = 0;
  persons.set();
  while (persons.next() == 0)
    if (persons.rec().DUMMY == 2) ++marked;
  newProgress(marked);
  // Step 1 reads on from here, so the count must leave the file rewound.
  persons.set();
  beginDeleting();
}

// A partner marked for deletion: its mail not marked keep goes; the person
// goes when none of its mail is kept, except the mailbox owner.
void MailPurge::stepPartners() {
  view().enableAbort(true);
  auto& persons = Person();
  auto& mail = Mail();
  Batch b = batch(
      {&mail, &MsgText(), &persons, &MasIdx(), &PLINK()}, [&] { return persons.next() == 0; },
      [&]() -> int {
        if (persons.rec().DUMMY != 2) return 0;
        progressTick();
        bool kept = false;
        const std::string alpha = clipped(fieldView(persons.rec().LASTNAME));
        const uint32_t id = persons.rec().PERSONID;
        mail.clear();
        setField(mail.rec().PAIRALPHA, alpha);
        mail.rec().PAIRID = id;
        // The key runs date, time and id downwards: start above them all.
        mail.rec().DATE = INT32_MAX;
        mail.rec().TIME = INT32_MAX;
        mail.rec().MAILID = UINT32_MAX;
        mail.setFrom(MAI::PairKey);
        // kept becomes true when at least one of the partner's mails is marked keep; those are
        // passed over while the others are deleted.
        int cost = deleteUnkept(
            [&] {
              return mail.next() == 0 && mail.rec().PAIRID == id &&
                     clip(fieldView(mail.rec().PAIRALPHA)) == alpha;
            },
            kept);
        if (cost < 0) return -1;
        if (!kept && id != owner_) {
          // Alias links go before their person, in the same batch. The cost counts deleted records
          // without the index entries: three mails with text, two links and the person make 6 + 2
          // + 1 = 9.
          const int aliases = deleteAliases(id);
          if (aliases < 0 || !write(persons, OpDelete)) return -1;
          cost += 1 + aliases;
        }
        return cost;
      });
  showCounters();
  // Unless the persons are exhausted the step number stays, and the next tick goes on with the
  // following person.
  if (b != Batch::StepEnded) return;
  // stepMarked stops at the first header whose status is not 2, so it needs the mail in status
  // order. The duplicates marked in step 99 are deleted there.
  countMarkedAndRewind(mail, MAI::StatusKey);
  setStep(2);
}

void MailPurge::beginCarbonCopies() {
  // sweepRowsOfGone looks a mail up again only when the number changes, so rows of the same mail
  // read in succession cost one look-up.
  CCR().set(CCR::IdKey);
  setStep(3);
}

void MailPurge::stepCarbonCopies() {
  auto& ccr = CCR();
  // False means the sweep is not finished, and the step is entered again at the next row.
  if (sweepRowsOfGone(ccr, [&] { return ccr.rec().MAILID; })) handOver(3);
}

// ---- the window ---------------------------------------------------------------------------

void PURGEMAIL() {
  auto* w = new UpkeepWindow("PurgeMail", kPositionSlot, [](UpkeepView& v) {
    return std::unique_ptr<UpkeepFrame>(new MailPurge(v));
  });
  (void)w->openWindow();
}

void registerPurgeMail() {
  registerProcedure("PURGEMAIL", [] { PURGEMAIL(); });
}

}  // namespace vm::upkeep
