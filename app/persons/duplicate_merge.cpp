/*
 * Merges persons who share an address, as a chain of steps run in small slices. Addresses are
 * first cleaned in the file; then neighbours in address order become suspects_, their sent
 * messages are counted, one survivor per address is chosen and the others, now in merges_, are
 * merged into it; finally persons are recounted and unreferenced ones deleted. A step may return
 * before it is done, so its place lives in members such as listPointer_ and prevAddress_ and in
 * the file's read position. A finishing step sets up the next one's list, position and progress,
 * so the order cannot be changed in one place alone.
 */
#include "app/persons/duplicate_merge.h"

#include <algorithm>
#include <limits>
#include <set>

#include "app/persons/person_refs.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/normalize_address.h"
#include "lib/files/persons.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "lib/import/find_cis_address.h"
#include "platform/core/events.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm::persons {
namespace {

// Both value sets are filled by position, so the entries must keep the field order of
// upkeep::FrameValues. The sets differ in their first and fourth values.
const upkeep::FrameValues kDupValues = {"DupMail",
                                        26,
                                        100,
                                        9,
                                        "",
                                        "",
                                        "",
                                        upkeep::StepKindDuplicates,
                                        upkeep::StepKindDuplicates,
                                        " Duplicate Elimination ",
                                        " Duplicate Elimination "};
const upkeep::FrameValues kDupForumValues = {"Duplicates",
                                             26,
                                             100,
                                             6,
                                             "",
                                             "",
                                             "",
                                             upkeep::StepKindDuplicates,
                                             upkeep::StepKindDuplicates,
                                             " Duplicate Elimination ",
                                             " Duplicate Elimination "};

// Finds the entry of an address in a list kept sorted by address.
std::vector<DupEntry>::iterator findAddress(std::vector<DupEntry>& list, const std::string& a) {
  // The search gives the first entry not below the address, which may belong to another address or
  // be the end, so equality is tested before it counts as found.
  auto it = std::lower_bound(list.begin(), list.end(), a,
                             [](const DupEntry& e, const std::string& x) { return e.Address < x; });
  return it != list.end() && it->Address == a ? it : list.end();
}

// An equal address goes behind the ones already there, so persons sharing an address keep the
// order in which they were inserted. findAddress relies on the list staying sorted this way.
void insertSorted(std::vector<DupEntry>& list, const DupEntry& e) {
  auto it = std::upper_bound(list.begin(), list.end(), e, [](const DupEntry& x, const DupEntry& y) {
    return x.Address < y.Address;
  });
  list.insert(it, e);
}

// Finds word only where no letter or digit touches it. In "ACSINET CSINET" the hit for "CSINET" at
// 1 fails because of the A before it; the search resumes at 7, and the hit at 8 ends with the text
// and succeeds.
bool containsWord(const std::string& text, const std::string& word) {
  size_t at = 0;
  while ((at = text.find(word, at)) != std::string::npos) {
    const bool startOk = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const size_t end = at + word.size();
    const bool endOk = end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (startOk && endOk) return true;
    at = end;
  }
  return false;
}

// The name an import stores for a sender or receiver without one, as the
// person's last and first name.
bool placeholderName(std::string_view last, std::string_view first) {
  // Built once, on first use, by running the placeholder text through ParseName, so the comparison
  // follows whatever split into last and first name that function makes. Both sides are clipped
  // and upper-cased, so case and padding do not matter.
  static const std::pair<std::string, std::string> placeholder = [] {
    std::string l, f;
    ParseName("Name Unknown", l, f);
    return std::make_pair(upper(clipped(l)), upper(clipped(f)));
  }();
  return upper(clipped(last)) == placeholder.first && upper(clipped(first)) == placeholder.second;
}

}  // namespace

// The strings are matched to the fields of DupTexts by position. Every type other than 2 and 3
// gets the forum texts at the end.
DupTexts dupTexts(int forumType) {
  if (forumType == 2)
    return {"Merge Duplicate Mail Partners",
            "Existing Mail Partners in database:",
            "Obsolete Mail Partners removed:",
            "Duplicate Mail Partners merged:",
            "Remaining Mail Partners",
            "~Mail_Partners",
            "Identifying duplicate persons",
            "Deleting duplicate persons",
            "Updating message counts per mailpartner"};
  if (forumType == 3)
    return {
        "Merge Duplicate Newsgroup Participants",   "Existing Newsgroup Participants in database:",
        "Obsolete Newsgroup Participants removed:", "Duplicate Newsgroup Participants merged:",
        "Remaining Newsgroup Participants:",        "~Newsgroup_Participants",
        "Identifying duplicate Forum Members",      "Deleting duplicate Forum Members",
        "Updating message counts per person"};
  return {"Merge Duplicate Forum Members",
          "Existing Forum Members in database:",
          "Obsolete Forum Members removed:",
          "Duplicate Forum Members merged:",
          "Remaining Forum Members",
          "~Forum_Members",
          "Identifying duplicate Forum Members",
          "Deleting duplicate Forum Members",
          "Updating message counts per person"};
}

// The database kind is read from Mem.ForumType once, here; mail_ then selects the message file,
// the keys and the rules in every later step.
DuplicateMerge::DuplicateMerge(upkeep::UpkeepView& view)
    : UpkeepFrame(Mem.ForumType == 2 ? kDupValues : kDupForumValues, view),
      mail_(Mem.ForumType == 2),
      texts_(dupTexts(Mem.ForumType)) {}

// Decides what counts as the same address. In a mail database "Ann@Host" and "ann@host" are one
// address; elsewhere they stay two.
std::string DuplicateMerge::keyAddress(const std::string& address) const {
  return mail_ ? upper(clipped(address)) : clipped(address);
}

// Mail databases keep a longer sort name than the others, 25 against 10; stepCountSent shortens it
// again for its key.
std::string DuplicateMerge::sortOf(const std::string& lastName) const {
  return sortName(lastName, mail_ ? 25 : 10);
}

bool DuplicateMerge::openFiles() {
  std::vector<int> files = {FileNo::Person, FileNo::PLINK, FileNo::Forums,
                            mail_ ? FileNo::Mail : FileNo::MsgNmbr};
  OP_CLOSE(OpenShared, files);
  return Person().isOpen() && PLINK().isOpen() && Forums().isOpen();
}

// Must name the same files as openFiles, including the choice between Mail and MsgNmbr, so that
// each open is matched by a close.
void DuplicateMerge::closeFiles() {
  std::vector<int> files = {FileNo::Person, FileNo::PLINK, FileNo::Forums,
                            mail_ ? FileNo::Mail : FileNo::MsgNmbr};
  OP_CLOSE(CloseCounted, files);
}

// A mail database shows its person count as soon as the window is filled; for the other kinds it
// stays 0 until prepareFirstStep reads it.
bool DuplicateMerge::fillCounters() {
  const std::string name = clipped(Mem.Description);
  view().setTitle(Mem.DoTask != TaskMode::Interactive
                      ? " Scheduled Duplicate Merging [" + name + "]"
                      : " Duplicate Merging [" + name + "]");
  counters_ = DupCounters{};
  if (mail_) counters_.PersonsBefore = static_cast<int32_t>(Person().records());
  display();
  return true;
}

// The number left is derived, not counted: 100 before, 4 removed and 6 merged show 90. Call it
// after changing any of the other three counters.
void DuplicateMerge::display() {
  counters_.PersonsLeft =
      counters_.PersonsBefore - counters_.PersonsRemoved - counters_.PersonsMerged;
  if (showCounters) showCounters(counters_);
}

void DuplicateMerge::freeQueues() {
  suspects_.clear();
  survivors_.clear();
  merges_.clear();
  byId_.clear();
}

// In a mail database the owner's id must be known before any step runs, because the survivor
// choice and the recount both protect that person. If the forum record cannot be read, the run
// fails here, before a person is changed.
void DuplicateMerge::prepareFirstStep() {
  if (mail_) {
    auto& f = Forums();
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    if (f.get(FOR::ForumKey) != store::Ok) {
      fail();
      return;
    }
    ownerId_ = f.rec().PERSONID;
  }
  counters_.PersonsBefore = static_cast<int32_t>(Person().records());
  display();
  setStep(StepNormalise);
  newProgress(static_cast<double>(Person().records()));
  showStatus("Correcting non wellformed CIS addresses");
  // Puts the reading position at the start of the person file; stepNormalise only calls next() and
  // continues from there on each slice.
  Person().set();
}

// One call does one slice of the current step. The step numbers do not give the order; each step
// names its successor through setStep, which makes the chain 50, 2, 11, 3, 4, 1, 7 and then 8,
// which has no case here and does nothing.
void DuplicateMerge::runStep(int step) {
  switch (step) {
    case StepNormalise:
      stepNormalise();
      break;
    case StepIdentify:
      stepIdentify();
      break;
    case StepCountSent:
      stepCountSent();
      break;
    case StepChoose:
      stepChoose();
      break;
    case StepMerge:
      stepMerge();
      break;
    case StepRecount:
      stepRecount();
      break;
    case StepEnd:
      stepEnd();
      break;
    default:
      break;
  }
}

// Step 50: re-parse persons without a usable address, normalise every
// address.
void DuplicateMerge::stepNormalise() {
  std::vector<store::RecordFile*> files = {mail_ ? static_cast<store::RecordFile*>(&Mail())
                                                 : static_cast<store::RecordFile*>(&MsgNmbr()),
                                           &Person()};
  Batch b = batch(
      files, [] { return Person().next() == store::Ok; },
      [&]() -> int {
        progressTick();
        auto& p = Person();
        PersonRecord& r = p.rec();
        const std::string address = clipped(fieldView(r.ADDRESS));
        const std::string personString = clipped(fieldView(r.PERSONSTRING));
        // An empty address is rebuilt from the person string in every database. Mail databases
        // also rebuild when the string holds CSINET as a word or the address contains the
        // character 0xB3.
        bool reparse = address.empty();
        if (mail_ && !reparse)
          reparse = containsWord(upper(personString), "CSINET") ||
                    address.find('\xB3') != std::string::npos;
        bool changed = false;
        if (reparse) {
          // The old last name is copied first, because r refers to the record buffer that setField
          // overwrites, and the references can be found only under the old name.
          const std::string oldLast(fieldView(r.LASTNAME));
          std::string newAddress, name, last, first;
          FindCISAdress(mail_ ? 2 : 1, 60, newAddress, 40, name, personString);
          ParseName(name, last, first);
          setField(r.ADDRESS, newAddress);
          setField(r.LASTNAME, last);
          setField(r.FIRSTNAME, first);
          if (!write(p, OpPut)) return -1;
          // Messages carry a sort field made from the last name beside the id, so a new name means
          // re-pointing them from the id to the same id. Mail databases skip this when the name
          // came out unchanged; the others do it after every rebuild.
          if (!mail_ || comparePadded(oldLast, last) != 0) {
            const uint32_t id = r.PERSONID;
            if (!repointReferences(id, oldLast, id, last)) {
              fail();
              return -1;
            }
          }
        }
        // Runs on every person, rebuilt or not, and works on the Person buffer, so a change made
        // here needs its own write.
        if (NormalizeAddress()) changed = true;
        if (changed && !write(p, OpPut)) return -1;
        return 1;
      });
  if (b != Batch::StepEnded) return;
  setStep(StepIdentify);
  newProgress(static_cast<double>(Person().records()));
  showStatus(texts_.statusIdentify);
  // The next step compares neighbours, so the file is now read in address order, and the
  // remembered neighbour and group flag must start empty.
  Person().set(PER::AddressKey);
  prevAddress_.clear();
  inGroup_ = false;
}

// Step 2: neighbours in address order that share an address.
void DuplicateMerge::stepIdentify() {
  // Remembers the person just read, since reading the next one replaces the record buffer. These
  // are members and not locals because a slice may end between two neighbours.
  auto takePrevious = [&](const std::string& a, const PersonRecord& r) {
    prevAddress_ = a;
    prevPersonId_ = r.PERSONID;
    prevSortName_ = sortOf(std::string(fieldView(r.LASTNAME)));
    prevNameBlank_ =
        prevSortName_.empty() || placeholderName(fieldView(r.LASTNAME), fieldView(r.FIRSTNAME));
  };
  auto addPrevious = [&] {
    DupEntry e;
    e.Address = prevAddress_;
    e.PersonId = prevPersonId_;
    e.SortName = prevSortName_;
    e.NameBlank = prevNameBlank_;
    insertSorted(suspects_, e);
  };
  for (;;) {
    if (Person().next() != store::Ok) {
      // The last person of a group is added when the address changes; at the end of the file no
      // change follows, so an open group is closed here.
      if (inGroup_) addPrevious();
      inGroup_ = false;
      setStep(StepCountSent);
      newProgress(static_cast<double>(suspects_.size()));
      showStatus("Updating count for suspected duplicates");
      state().TickCount = 0;
      listPointer_ = suspects_.size();
      return;
    }
    progressTick();
    const PersonRecord& r = Person().rec();
    const std::string a = keyAddress(std::string(fieldView(r.ADDRESS)));
    // Persons still without an address are passed over; otherwise they would all look like
    // duplicates of each other.
    if (a.empty()) continue;
    if (prevAddress_.empty()) {
      takePrevious(a, r);
      continue;
    }
    // A person is added once its successor is known. For the addresses A, A, B the second A adds
    // the first, and B adds the second and ends the group; B itself is added only if another B
    // follows.
    if (a == prevAddress_) {
      inGroup_ = true;
      addPrevious();
      bool full = cost(5);
      takePrevious(a, r);
      // cost(1) stands first so that it is charged even when the earlier charge already filled the
      // slice. The current person is remembered before leaving, or the next slice would compare
      // against the wrong neighbour.
      if (cost(1) || full) return;
    } else {
      bool full = false;
      if (inGroup_) {
        addPrevious();
        full = cost(5);
        inGroup_ = false;
      }
      takePrevious(a, r);
      if (full) return;
    }
  }
}

// Step 11: what each suspect sent, and when last.
void DuplicateMerge::stepCountSent() {
  // Works from the end of suspects_ down to index 0; with three suspects the pointer runs 3, 2, 1
  // and reads entries 2, 1, 0. It is lowered after a suspect is finished, so a new slice starts
  // with an uncounted one.
  while (listPointer_ > 0) {
    DupEntry& e = suspects_[listPointer_ - 1];
    progressTick();
    e.SentCount = 0;
    e.LastSent = 0;
    // The sender key of the messages holds the sort name at length 10, so the longer one of a mail
    // database is cut to match.
    const std::string a10 = sortName(e.SortName, 10);
    int32_t read = 0;
    if (mail_) {
      auto& f = Mail();
      f.clear();
      setField(f.rec().FROMALPHA, a10);
      f.rec().FROMID = e.PersonId;
      // The key parts behind the sender take their largest values as the starting point, and the
      // walk ends at the first record with another id or sort field. LastSent takes the maximum,
      // so it does not depend on the order of the dates.
      f.rec().DATE = std::numeric_limits<int32_t>::max();
      f.rec().TIME = std::numeric_limits<int32_t>::max();
      f.rec().MAILID = std::numeric_limits<uint32_t>::max();
      f.setFrom(MAI::FromKey);
      while (f.next() == store::Ok && f.rec().FROMID == e.PersonId &&
             comparePadded(fieldView(f.rec().FROMALPHA), a10) == 0) {
        ++e.SentCount;
        e.LastSent = std::max(e.LastSent, f.rec().DATE);
        ++read;
      }
    } else {
      auto& f = MsgNmbr();
      f.clear();
      setField(f.rec().FROMALPHA, a10);
      f.rec().FROMID = e.PersonId;
      f.rec().MSGNUMBER = std::numeric_limits<uint32_t>::max();
      f.setFrom(MSG::FromKey);
      while (f.next() == store::Ok && f.rec().FROMID == e.PersonId &&
             comparePadded(fieldView(f.rec().FROMALPHA), a10) == 0) {
        ++e.SentCount;
        e.LastSent = std::max(e.LastSent, f.rec().DATE);
        ++read;
      }
    }
    --listPointer_;
    if (cost(read)) return;
  }
  setStep(StepChoose);
  newProgress(static_cast<double>(suspects_.size()));
  showStatus("Processing Step 1");
}

// Step 3: one survivor per address, in one tick.
void DuplicateMerge::stepChoose() {
  auto toMerges = [&](const DupEntry& e) { insertSorted(merges_, e); };
  for (const DupEntry& e : suspects_) {
    progressTick();
    auto s = findAddress(survivors_, e.Address);
    // The mailbox owner always survives, even with nothing sent, so this test comes before the
    // count. A survivor already chosen moves to the merge list and the owner takes its place.
    if (mail_ && e.PersonId == ownerId_) {
      if (s != survivors_.end()) {
        toMerges(*s);
        *s = e;
      } else {
        insertSorted(survivors_, e);
      }
    } else if (e.SentCount == 0) {
      toMerges(e);
    } else if (s == survivors_.end()) {
      insertSorted(survivors_, e);
    } else if (mail_ && s->PersonId == ownerId_) {
      // Once the owner holds the place, neither a better name nor a later message may take it
      // away.
      toMerges(e);
    } else if (s->NameBlank) {
      // A usable name beats a blank one, and the later message decides only between equals. With
      // last dates 100, 250 and 250 the second replaces the first, and the third is merged because
      // a tie keeps the earlier choice. The old survivor is copied to merges_ before it is
      // overwritten.
      toMerges(*s);
      *s = e;
    } else if (e.NameBlank) {
      toMerges(e);
    } else if (e.LastSent > s->LastSent) {
      toMerges(*s);
      *s = e;
    } else {
      toMerges(e);
    }
  }
  suspects_.clear();
  newProgress(static_cast<double>(merges_.size()));
  showStatus("Processing Step 3");
  // Runs backwards so that erasing an entry does not shift those still to be visited. With three
  // persons at one address who sent nothing, the last is promoted to survivor and the other two
  // are then pointed at it.
  for (size_t i = merges_.size(); i > 0; --i) {
    progressTick();
    DupEntry& e = merges_[i - 1];
    auto s = findAddress(survivors_, e.Address);
    if (s != survivors_.end()) {
      e.NewPersonId = s->PersonId;
      e.NewSortName = s->SortName;
    } else {
      // Copied before the erase, because e refers into merges_ and would no longer name this entry
      // afterwards.
      DupEntry survivor = e;
      merges_.erase(merges_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      insertSorted(survivors_, survivor);
    }
  }
  // Entries met before their address got a survivor in the walk above.
  for (DupEntry& e : merges_) {
    if (e.NewPersonId != 0) continue;
    auto s = findAddress(survivors_, e.Address);
    e.NewPersonId = s->PersonId;
    e.NewSortName = s->SortName;
  }
  survivors_.clear();
  setStep(StepMerge);
  showStatus("Recoding Message Receiver ID");
  newProgress(static_cast<double>(merges_.size()));
  // stepMerge takes entries from the back and shortens the list each time, so the pointer equals
  // the size of merges_ throughout.
  listPointer_ = merges_.size();
}

// Step 4: merged persons in batches, several per transaction: each one's
// references re-pointed by id, its aliases re-pointed, its string an alias
// of the survivor, the person deleted. A tick merges its batch (a mail
// database one person per tick); the transaction is held across ticks and
// committed past 5000 records written and at the end of the step, so a
// batch is stored whole or not at all.
void DuplicateMerge::stepMerge() {
  std::vector<store::RecordFile*> files = {mail_ ? static_cast<store::RecordFile*>(&Mail())
                                                 : static_cast<store::RecordFile*>(&MsgNmbr()),
                                           &PLINK(), &Person()};
  // Done once, in the first slice of the step. The mark is set before anything is merged, and a
  // failure to set it ends the run. All ids are then looked up together instead of searching the
  // messages again for each person.
  if (!byIdRead_) {
    if (!merges_.empty() && !pending_.set()) {
      fail();
      return;
    }
    std::set<uint32_t> ids;
    for (const DupEntry& e : merges_) ids.insert(e.PersonId);
    byId_ = referencesById(ids);
    byIdRead_ = true;
  }
  if (listPointer_ > 0 && !beginTransaction(files)) return;
  while (listPointer_ > 0) {
    const DupEntry& e = merges_[listPointer_ - 1];
    progressTick();
    int32_t written = 0;
    auto refs = byId_.find(e.PersonId);
    const MergeResult r = mergeInto(e.PersonId, e.NewPersonId, e.NewSortName, true, &written,
                                    refs == byId_.end() ? nullptr : &refs->second);
    if (r == MergeResult::Failed) {
      fail();
      return;
    }
    // Any result other than Merged or Failed drops the entry from the list without counting it.
    if (r == MergeResult::Merged) {
      ++counters_.PersonsMerged;
      display();
    }
    --listPointer_;
    merges_.pop_back();
    // The tick weighs one per person; the transaction counts what was written.
    state().SinceCommit += written;
    // cost(1) comes first so that the slice is charged in a mail database too, where the loop
    // always ends after one person.
    if (cost(1) || mail_) break;
  }
  if (!commitIfDue()) return;
  if (listPointer_ > 0) return;
  // Reached only with the list empty. The remaining writes must be stored before the recount
  // starts to read the messages.
  if (!commitStep()) return;
  byId_.clear();
  state().TickCount = 0;
  setStep(StepRecount);
  showStatus(texts_.statusRecount);
  newProgress(static_cast<double>(Person().records()));
  Person().set();
}

// Step 1: every person recounted; one that nothing refers to, checked by
// id, is deleted with its aliases (never the mailbox owner).
void DuplicateMerge::stepRecount() {
  std::vector<store::RecordFile*> files = {mail_ ? static_cast<store::RecordFile*>(&Mail())
                                                 : static_cast<store::RecordFile*>(&MsgNmbr()),
                                           &Person(), &PLINK()};
  Batch b = batch(
      files, [] { return Person().next() == store::Ok; },
      [&]() -> int {
        progressTick();
        auto& p = Person();
        const uint32_t id = p.rec().PERSONID;
        const bool owner = mail_ && id == ownerId_;
        // recount changes the counts in the record buffer, so a copy of the old record is needed
        // to tell whether a write is due.
        const PersonRecord before = p.rec();
        const int r = recount(owner);
        // A result of 3 alone is not enough to delete: a message whose sort field no longer fits
        // can still carry the id, so the id is searched for as well. If it is found, the person
        // stays, with both counts set to 0.
        if (r == 3 && !referredById(id)) {
          // The positions are collected first and the aliases deleted afterwards, so that no
          // deletion disturbs the walk along the key. An alias that can no longer be read is
          // skipped.
          std::vector<store::Position> aliases;
          auto& l = PLINK();
          l.clear();
          l.rec().PERSONID = id;
          l.setFrom(PLI::PersonKey);
          while (l.next() == store::Ok && l.rec().PERSONID == id) aliases.push_back(l.position());
          for (store::Position pos : aliases)
            if (l.getByPosition(pos) == store::Ok && !write(l, OpDelete)) return -1;
          if (!write(p, OpDelete)) return -1;
          ++counters_.PersonsRemoved;
          display();
          return 1;
        }
        if (r == 3) {
          p.rec().FROMCOUNT = 0;
          p.rec().TOCOUNT = 0;
        }
        if (p.rec().FROMCOUNT != before.FROMCOUNT || p.rec().TOCOUNT != before.TOCOUNT) {
          if (!write(p, OpPut)) return -1;
        }
        // The weight grows with the messages behind a person, so busy persons fill a slice sooner:
        // 7 sent and 5 received give 1 + 12 * 5 / 6 = 11, and a person without messages gives 1.
        return 1 + static_cast<int>(p.rec().FROMCOUNT + p.rec().TOCOUNT) * 5 / 6;
      });
  if (b != Batch::StepEnded) return;
  if (mail_) {
    removeProgress();
    auto& f = Forums();
    f.clear();
    f.rec().ID = Mem.ForumNumber;
    // The forum's message count is taken from the size of the mail file. If the record cannot be
    // held, it stays as it was and the run still completes.
    if (HoldRec(f, FOR::ForumKey, true)) {
      f.rec().MSGCOUNT = static_cast<uint32_t>(Mail().records());
      f.rec().COUNTFLAG = 0;
      (void)UppDat(f, OpPut, ReportMode);
    }
  }
  (void)pending_.clear();
  setCompleted();
  setStep(StepEnd);
}

// Steps outside these three change nothing but lists in memory, so the window may close without a
// question. In the three named, stored data may be half updated, and the user must choose Yes.
bool DuplicateMerge::confirmAbort() {
  const int step = run().Step;
  if (step != StepNormalise && step != StepMerge && step != StepRecount) return true;
  return message(
             "Stopping at this stage will cause message counts \r\nper section, thread and "
             "person to be incorrect.\r\nIf you do quit, please run the Count Messages "
             "process to correct the numbers! Are you sure you want to quit?",
             "Duplicate Forum Member elimination interrupted", Icon::Exclamation, BtnYes | BtnNo,
             BtnNo) == BtnYes;
}

void DuplicateMerge::stepEnd() {
  // Set before the message box opens: the idle step has no case in runStep, so a timer tick
  // arriving meanwhile cannot finish the run a second time.
  setStep(StepIdle);
  if (state().Seconds == 0) state().Seconds = StartStop(2, values().stopwatchSlot);
  showStatus("The Duplicate Removal Process has finished!");
  if (state().ShowTime == 1 && Mem.DoTask != TaskMode::Unattended)
    message("The time for completion was: " + std::to_string(state().Seconds) + " seconds",
            " Duplicate Elimination ", Icon::Information);
  view().setTimer(0);
  view().postSelf(ev::CloseWindow);
}

}  // namespace vm::persons
