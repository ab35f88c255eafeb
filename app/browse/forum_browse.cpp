#include "app/browse/forum_browse.h"

#include <algorithm>
#include <set>

#include "app/browse/browse_list.h"
#include "app/browse/forum_lookups.h"
#include "app/browse/phrase_marking.h"
#include "app/browse/pick_list.h"
#include "app/browse/search_set.h"
#include "app/frame/current_db.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/settings.h"
#include "platform/core/logical_thread.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

constexpr int kFirstViewSetting = 38, kKeepColourSetting = 24, kDeleteColourSetting = 25;
constexpr int kPrevious = 2000, kNext = 2002;

std::string cut(std::string_view s, std::size_t n) { return std::string(clip(s.substr(0, n))); }

template <std::size_t N>
void putAlpha(char (&field)[N], const std::string& text) {
  setField(field, cut(text, N));
}

bool personView(int view) { return view == MsgSenderView || view == MsgReceiverView; }
bool steppingView(int view) { return view >= ThreadView && view <= MsgReceiverView; }

// The fill loop's bound: a page never needs more steps than this.
constexpr int kMaxFillSteps = 1'000'000;

}  // namespace

std::string msgPersonText(const PersonRecord& person) {
  return cut(fieldText(person.LASTNAME) + "," + fieldText(person.FIRSTNAME) + " " +
                 fieldText(person.ADDRESS),
             50);
}

int msgRowColour(uint8_t msg, uint8_t thread, uint8_t section, uint8_t database, int keepColour,
                 int deleteColour) {
  return statusColour({msg, thread, section, database}, keepColour, deleteColour);
}

MsgListRow buildMsgRow(uint8_t databaseStatus, int keepColour, int deleteColour) {
  const auto& m = MsgNmbr().rec();
  MsgListRow row;
  row.date = m.DATE;
  row.fromId = m.FROMID;
  row.toId = m.TOID;
  row.sectionId = m.SECSYSID;
  row.threadNumber = m.THREADNUMBER;
  row.msgNumber = m.MSGNUMBER;
  row.refNumber = m.REFNUMBER;
  row.msgStatus = m.DUMMY;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = row.threadNumber;
  if (t.get(THR::ThreadKey) == 0) {
    row.thread = threadHeading(t.rec());
    row.threadStatus = t.rec().DUMMY;
  }
  auto& s = Sections();
  s.clear();
  s.rec().SECSYSID = row.sectionId;
  if (s.get(SEC::SysIdKey) == 0) {
    row.section = cut(SectionDisplayText(s.rec()), 30);
    row.sectionStatus = s.rec().DUMMY;
  }
  row.sender = msgPersonText(readPerson(row.fromId));
  row.receiver = msgPersonText(readPerson(row.toId));
  row.colour = msgRowColour(row.msgStatus, row.threadStatus, row.sectionStatus, databaseStatus,
                            keepColour, deleteColour);
  return row;
}

std::vector<std::string> msgRowCells(const MsgListRow& row, bool newsgroup) {
  if (newsgroup) return {row.thread, row.sender, row.receiver};
  return {row.thread, row.sender, row.receiver, row.section};
}

ForumBrowse::ForumBrowse(ForumBrowseHooks hooks) : hooks_(std::move(hooks)) {}

void ForumBrowse::open() {
  OP_CLOSE(OpenShared, kForumBrowseFiles);
  OP_CLOSE(DeleteFromDisk, {32});
  OP_CLOSE(OpenShared, kForumBrowseIndexFiles);
  open_ = true;
  shown_ = false;
  forumType_ = Mem.ForumType == 3 ? 3 : 1;
  fields_ = {};
  fields_.msgTotal = static_cast<uint32_t>(MsgNmbr().records());
  int32_t first = displaySetting(kFirstViewSetting, 1);
  view_ = {};
  // The search view has no hits yet; a newsgroup has no section view.
  bool usable =
      first >= MsgNoView && first < MsgSearchView && !(newsgroup() && first == SectionView);
  view_.view = static_cast<uint8_t>(usable ? first : MsgNoView);
  label_ = msgFilterLabel(view_.view);
  CurrentDbStatus = 0;
  Forums().clear();
  Forums().rec().ID = Mem.ForumNumber;
  if (Forums().get(FOR::ForumKey) == 0) CurrentDbStatus = Forums().rec().DUMMY;
  keepColour_ = displaySetting(kKeepColourSetting, -1);
  deleteColour_ = displaySetting(kDeleteColourSetting, -1);
  if (view_.view == SectionView) firstSection();
  recountTitle();
  if (!TC_INITBROWSE(list_, currentLogicalThread())) return;
  if (view_.view != MsgNoView) MsgBrowseFilter(2, view_, list_);
  fill();
}

void ForumBrowse::close() {
  if (!open_) return;
  open_ = false;
  OP_CLOSE(CloseCounted, kForumBrowseFiles);
  OP_CLOSE(CloseCounted, kForumBrowseIndexFiles);
}

uint8_t ForumBrowse::databaseStatus() const { return CurrentDbStatus; }

std::string ForumBrowse::title() const {
  return msgBrowseTitle(forumType_, Mem.Description, view_.count);
}

const MsgListRow* ForumBrowse::row(uint32_t msgNumber) const {
  auto it = rows_.find(msgNumber);
  return it == rows_.end() ? nullptr : &it->second;
}

const MsgListRow* ForumBrowse::selectedRow() const {
  const ListRow* r = list_.selected();
  return r ? row(static_cast<uint32_t>(r->tag)) : nullptr;
}

void ForumBrowse::fill() {
  // The window's list may ask before the files are open: nothing to show.
  if (!open_) return;
  if (list_.prop(PropInitialised) == 0 && !TC_INITBROWSE(list_, currentLogicalThread())) return;
  for (int steps = 0; steps < kMaxFillSteps; ++steps) {
    MsgBrowseFetch(list_, view_);
    int state = list_.prop(PropState);
    if (state == ListRecord) {
      MsgBrowseFilter(1, view_, list_);
      if (list_.prop(PropReject) == 1) continue;
      MsgListRow r = buildMsgRow(CurrentDbStatus, keepColour_, deleteColour_);
      list_.row().cells = msgRowCells(r, newsgroup());
      list_.row().tag = r.msgNumber;
      rows_[r.msgNumber] = std::move(r);
      continue;
    }
    if (state == ListDone) break;
  }
  std::set<uint32_t> onPage;
  for (const auto& r : list_.page()) onPage.insert(static_cast<uint32_t>(r.tag));
  std::erase_if(rows_, [&](const auto& entry) { return !onPage.count(entry.first); });
  if (!list_.page().empty()) {
    const MsgListRow* sel = selectedRow();
    if (sel && (!shown_ || shownMsg_ != sel->msgNumber)) makeCurrent(*sel);
    storeChangedView();
    setToolbar(true);
    tellFrame(ForumHasRows);
    return;
  }
  // An empty list also blanks the header line.
  text_.clear();
  shown_ = false;
  shownMsg_ = 0;
  fields_.headerNumber.clear();
  fields_.headerReply.clear();
  fields_.headerDate = 0;
  storeChangedView();
  setToolbar(false);
  tellFrame(ForumNoRows);
  if (!inLookup_ && ((view_.view == MsgKeyWordView && view_.keyWordId == 0) ||
                     (view_.view == MsgTopicView && view_.topicId == 0)))
    pendingLookup_ = view_.view;
}

std::vector<std::string> ForumBrowse::toolbarTips() const {
  switch (view_.view) {
    case ThreadView:
      return {"Previous Thread", "Filter Thread", "Next Thread"};
    case SectionView:
      return {"Previous Thread within Section", "Filter Section", "Next Thread within Section"};
    case MsgSenderView:
      return {"Previous Sender", "Filter Sender", "Next Sender"};
    case MsgReceiverView:
      return {"Previous Receiver", "Filter Receiver", "Next Receiver"};
    default:
      return {};
  }
}

std::vector<std::string> ForumBrowse::statusTexts() const {
  if (view_.view == SectionView)
    return {"Previous Thread within Section", "Filter Thread", "Next Thread within Section"};
  return toolbarTips();
}

// The frame's toolbar after a fill: the step and filter buttons only in
// views 2 to 5, named for what they step.
void ForumBrowse::setToolbar(bool hasRows) {
  if (!hooks_.toolbar) return;
  if (!hasRows) {
    hooks_.toolbar(kPrevious, LastForumButton, false);
    return;
  }
  hooks_.toolbar(kPrevious, LastForumButton, true);
  if (!steppingView(view_.view)) {
    hooks_.toolbar(kPrevious, kNext, false);
    return;
  }
  if (!hooks_.toolbarText) return;
  auto tips = toolbarTips();
  for (int i = 0; i < 3; ++i) hooks_.toolbarText(kPrevious + i, tips[i]);
}

void ForumBrowse::tellFrame(int event) {
  if (event == toldFrame_) return;
  toldFrame_ = event;
  if (hooks_.postFrame) hooks_.postFrame(event);
}

void ForumBrowse::runPendingLookup() {
  int view = pendingLookup_;
  pendingLookup_ = 0;
  if (view != view_.view || inLookup_) return;
  inLookup_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inLookup_};
  if (view == MsgKeyWordView)
    acceptEntry(MsgEntry::KeyWord, fields_.keyWordEntry, true);
  else if (view == MsgTopicView)
    acceptEntry(MsgEntry::Topic, fields_.topicEntry, true);
}

MailTextPane::HitFinder ForumBrowse::hitFinder() const {
  if (Mem.IndexType != 1) return {};
  return browseHitFinder(view_.view == MsgKeyWordView ? fields_.keyWordEntry : std::string(),
                         view_.view == MsgSearchView, phrase_, searchWords_);
}

void ForumBrowse::makeCurrent(const MsgListRow& row) {
  view_.msgNumber = row.msgNumber;
  storeView();
  if (hooks_.currentChanged) hooks_.currentChanged();
  MailTextPane::HitFinder finder = hitFinder();
  text_.show(row.msgNumber, finder ? row.thread : std::string(), finder);
  shownMsg_ = row.msgNumber;
  shown_ = true;
  fields_.headerNumber = std::to_string(row.msgNumber);
  fields_.headerReply = row.refNumber ? std::to_string(row.refNumber) : std::string();
  fields_.headerDate = row.date;
}

void ForumBrowse::storeView() {
  storedView_ = view_;
  if (hooks_.storeView) {
    hooks_.storeView(view_);
    return;
  }
  MsgViewRequest copy = view_;
  MsgViewHandOver(StoreView, copy);
}

// A fill that ends in another view than the block holds (a search given
// up, a filter changed on the same message) stores it: the find windows
// walk the view on screen, not the last one a row change stored.
void ForumBrowse::storeChangedView() {
  if (!(view_ == storedView_)) storeView();
}

void ForumBrowse::selectRow(int row) {
  list_.setCurrentRow(row);
  fill();
}

void ForumBrowse::recountTitle() {
  MsgBrowseLocate(MsgCountView, view_, fields_, list_);
  view_.count = fields_.viewCount;
}

void ForumBrowse::restrictToThread(uint32_t threadNumber) {
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  if (threadNumber == 0 || t.get(THR::ThreadKey) != 0) {
    // No thread to restrict to: the view lists every thread.
    fields_.threadEntry.clear();
    fields_.threadSaved.clear();
    view_.threadNumber = 0;
    fields_.threadCount = 0;
    setField(view_.threadAlpha, "");
    return;
  }
  fields_.threadEntry = fields_.threadSaved = threadHeading(t.rec());
  view_.threadNumber = threadNumber;
  fields_.threadCount = t.rec().MSGCOUNT;
  putAlpha(view_.threadAlpha, std::string(t.rec().ALPHA, sizeof t.rec().ALPHA));
}

void ForumBrowse::restrictToSection(uint32_t sectionId) {
  auto& s = Sections();
  s.clear();
  s.rec().SECSYSID = sectionId;
  if (sectionId == 0 || s.get(SEC::SysIdKey) != 0) {
    firstSection();
    return;
  }
  fields_.sectionEntry = fields_.sectionSaved = SectionDisplayText(s.rec());
  view_.sectionId = sectionId;
  fields_.sectionCount = s.rec().MSGCOUNT;
}

// The first section by number, so that the section view always has one.
bool ForumBrowse::firstSection() {
  auto& s = Sections();
  s.clear();
  s.set(SEC::SectionKey);
  if (s.next() != 0) {
    fields_.sectionEntry.clear();
    fields_.sectionSaved.clear();
    view_.sectionId = 0;
    fields_.sectionCount = 0;
    return false;
  }
  fields_.sectionEntry = fields_.sectionSaved = SectionDisplayText(s.rec());
  view_.sectionId = s.rec().SECSYSID;
  fields_.sectionCount = s.rec().MSGCOUNT;
  return true;
}

void ForumBrowse::restrictToPerson(int view, uint32_t personId) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  if (personId == 0 || p.get(PER::PersonKey) != 0) return;
  const auto& r = p.rec();
  std::string last = fieldText(r.LASTNAME), first = fieldText(r.FIRSTNAME);
  if (view == MsgSenderView) {
    fields_.senderEntry = fields_.senderSaved = last;
    fields_.senderFirst = first;
    view_.fromId = r.PERSONID;
    putAlpha(view_.fromAlpha, last);
    fields_.senderCount = r.FROMCOUNT;
  } else {
    fields_.receiverEntry = fields_.receiverSaved = last;
    fields_.receiverFirst = first;
    view_.toId = r.PERSONID;
    putAlpha(view_.toAlpha, last);
    fields_.receiverCount = r.TOCOUNT;
  }
}

// The view's first record; the number view's is its highest number.
void ForumBrowse::topOfView() {
  if (view_.view != MsgNoView) return MsgBrowseFilter(2, view_, list_);
  MsgNmbr().clear();
  store::setKeyExtremes(MsgNmbr().buffer(), MsgNmbr().decl(), MSG::IdKey, false);
  restartLocated();
}

void ForumBrowse::restartLocated() {
  list_.setProp(PropState, ListRestart);
  list_.setProp(PropLocate, 1);
}

// Positions the view's file at the message (a link of it in views 7 to 9)
// and tells the list to locate there; the view's first record when the
// message is not in the view.
void ForumBrowse::positionAtMessage(uint32_t msgNumber) {
  auto first = [&] { topOfView(); };
  int rc = -1;
  if (view_.view == MsgSearchView) {
    Search().clear();
    Search().rec().ID = msgNumber;
    rc = Search().get(SEA::IdKey);
  } else if (view_.view == MsgTopicView || (view_.view == MsgKeyWordView && Mem.IndexType != 1)) {
    SIndex().clear();
    SIndex().rec().ID = view_.view == MsgTopicView ? view_.topicId : view_.keyWordId;
    SIndex().rec().MSGNUMBER = msgNumber;
    rc = SIndex().get(SIN::IdKey);
  } else if (view_.view == MsgKeyWordView) {
    MasIdx().clear();
    MasIdx().rec().SYSID = msgNumber;
    MasIdx().rec().WORDID = view_.keyWordId;
    rc = MasIdx().get(MAS::by_SysID);
  } else {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = msgNumber;
    rc = msgNumber == 0 ? -1 : MsgNmbr().get(MSG::IdKey);
    // A message outside the view's range starts the view at its top.
    if (rc == 0) {
      ListRange r = msgViewRange(view_);
      auto matches = [&](int field, const std::string& value) {
        if (field < 0) return true;
        const auto& f = MsgNmbr().decl().fields[field];
        std::string have(reinterpret_cast<const char*>(MsgNmbr().buffer() + f.offset), f.size);
        return have == value.substr(0, f.size);
      };
      if (!matches(r.field, r.value) || !matches(r.field2, r.value2)) rc = -1;
    }
  }
  if (rc != 0) return first();
  restartLocated();
}

void ForumBrowse::changeView(int view) {
  if (view < MsgNoView || view > MsgViewCount) return;
  if (view == MsgSearchView && !searchTab_) return;
  if (view == SectionView && newsgroup()) return;
  const MsgListRow* sel = selectedRow();
  MsgListRow current = sel ? *sel : MsgListRow{};
  view_.view = static_cast<uint8_t>(view);
  label_ = msgFilterLabel(view);
  switch (view) {
    case ThreadView:
      restrictToThread(current.threadNumber);
      break;
    case SectionView:
      restrictToSection(current.sectionId);
      break;
    case MsgSenderView:
      restrictToPerson(view, current.fromId);
      break;
    case MsgReceiverView:
      restrictToPerson(view, current.toId);
      break;
    default:
      break;
  }
  positionAtMessage(current.msgNumber);
  recountTitle();
  storeView();
  fill();
}

void ForumBrowse::clearRestrictions() {
  MsgViewRequest cleared;
  cleared.view = view_.view;
  cleared.msgNumber = view_.msgNumber;
  // The section view keeps its section: its type-ahead runs within it.
  if (view_.view == SectionView) cleared.sectionId = view_.sectionId;
  view_ = cleared;
}

bool ForumBrowse::typeAhead(int keyCode) {
  if (view_.view == SectionView) {
    if (!MsgBrowseLocate(MsgSectionTypeAhead, view_, fields_, list_, keyCode)) return false;
    fill();
    return true;
  }
  if (!MsgBrowseLocate(MsgTypeAhead, view_, fields_, list_, keyCode)) return false;
  clearRestrictions();
  recountTitle();
  fill();
  return true;
}

void ForumBrowse::locateDate(int32_t day) {
  if (view_.view != MsgDateView || day == 0) return;
  fields_.dateLocator = day;
  MsgBrowseLocate(MsgLocateDate, view_, fields_, list_);
  fill();
}

bool ForumBrowse::step(int button) {
  const MsgListRow* sel = selectedRow();
  bool ok = false;
  switch (view_.view) {
    case ThreadView: {
      uint32_t number = view_.threadNumber ? view_.threadNumber : sel ? sel->threadNumber : 0;
      std::string heading;
      int32_t count = 0;
      if (!StepThread(button, number, heading, count)) break;
      fields_.threadEntry = fields_.threadSaved = heading;
      putAlpha(view_.threadAlpha, heading);
      view_.threadNumber = number;
      fields_.threadCount = static_cast<uint32_t>(count);
      recountTitle();
      MsgBrowseFilter(2, view_, list_);
      ok = true;
      break;
    }
    case SectionView: {
      uint32_t number = sel ? sel->threadNumber : 0;
      std::string heading;
      if (!StepSectionThread(button, number, view_.sectionId, heading)) break;
      // The section's messages from the new thread's first one.
      MsgNmbr().clear();
      store::setKeyExtremes(MsgNmbr().buffer(), MsgNmbr().decl(), MSG::SECkey, false);
      MsgNmbr().rec().SECSYSID = view_.sectionId;
      putAlpha(MsgNmbr().rec().THREADALPHA, heading);
      MsgNmbr().rec().THREADNUMBER = number;
      restartLocated();
      ok = true;
      break;
    }
    case MsgSenderView:
    case MsgReceiverView: {
      bool receiver = view_.view == MsgReceiverView;
      uint32_t id = receiver ? (view_.toId ? view_.toId
                                : sel      ? sel->toId
                                           : 0)
                             : (view_.fromId ? view_.fromId
                                : sel        ? sel->fromId
                                             : 0);
      std::string last, first;
      int32_t sent = 0, received = 0;
      if (!StepMsgPerson(button, id, last, receiver ? &received : nullptr, sent, first)) break;
      if (receiver) {
        fields_.receiverEntry = fields_.receiverSaved = last;
        fields_.receiverFirst = first;
        view_.toId = id;
        putAlpha(view_.toAlpha, last);
        fields_.receiverCount = static_cast<uint32_t>(received);
      } else {
        fields_.senderEntry = fields_.senderSaved = last;
        fields_.senderFirst = first;
        view_.fromId = id;
        putAlpha(view_.fromAlpha, last);
        fields_.senderCount = static_cast<uint32_t>(sent);
      }
      recountTitle();
      restartLocated();
      ok = true;
      break;
    }
    default:
      break;
  }
  if (!ok) {
    if (hooks_.beep) hooks_.beep();
    return false;
  }
  fill();
  return true;
}

void ForumBrowse::fallBackToNumberView() {
  view_.view = MsgNoView;
  label_ = " Search MsgNumber ";
  positionAtMessage(view_.msgNumber);
  recountTitle();
  fill();
}

void ForumBrowse::acceptEntry(MsgEntry entry, const std::string& typed, bool forceList) {
  auto finish = [&] {
    recountTitle();
    topOfView();
    fill();
  };
  switch (entry) {
    case MsgEntry::Number: {
      std::string digits = cut(typed, 7);
      uint32_t number = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') break;
        number = number * 10 + static_cast<uint32_t>(c - '0');
      }
      fields_.numberEntry.clear();
      if (digits.empty()) return;
      MsgNmbr().clear();
      MsgNmbr().rec().MSGNUMBER = number;
      restartLocated();
      fill();
      return;
    }
    case MsgEntry::Thread: {
      std::string text = typed.substr(0, std::min<std::size_t>(typed.size(), 50));
      if (text.empty() || text[0] == ' ') {
        // A blank beginning ends the thread restriction.
        fields_.threadEntry.clear();
        fields_.threadSaved.clear();
        view_.threadNumber = 0;
        fields_.threadCount = 0;
        setField(view_.threadAlpha, "");
        return finish();
      }
      text = std::string(clip(text));
      uint32_t id = text == fields_.threadSaved ? view_.threadNumber : 0;
      int32_t count = 0;
      if (!LookupThread(id, 50, text, count, forceList)) {
        text.clear();
        id = 0;
        count = 0;
      }
      fields_.threadEntry = fields_.threadSaved = text;
      view_.threadNumber = id;
      fields_.threadCount = static_cast<uint32_t>(count);
      putAlpha(view_.threadAlpha, text);
      return finish();
    }
    case MsgEntry::Section: {
      std::string text = cut(typed, 35);
      uint32_t id = text == fields_.sectionSaved ? view_.sectionId : 0;
      int32_t count = 0;
      if (!LookupSection(id, 35, text, count, forceList) || id == 0) {
        firstSection();
      } else {
        fields_.sectionEntry = fields_.sectionSaved = text;
        view_.sectionId = id;
        fields_.sectionCount = static_cast<uint32_t>(count);
      }
      return finish();
    }
    case MsgEntry::Sender:
    case MsgEntry::Receiver: {
      bool receiver = entry == MsgEntry::Receiver;
      std::string text = cut(typed, 25);
      std::string& entryText = receiver ? fields_.receiverEntry : fields_.senderEntry;
      std::string& saved = receiver ? fields_.receiverSaved : fields_.senderSaved;
      std::string& first = receiver ? fields_.receiverFirst : fields_.senderFirst;
      uint32_t& id = receiver ? view_.toId : view_.fromId;
      if (text != saved || text.empty()) id = 0;
      int32_t received = 0, sent = 0;
      if (!LookupPerson(id, forceList, text, 25, received, sent, forceList, first, 25)) {
        text.clear();
        first.clear();
        id = 0;
      }
      entryText = saved = text;
      if (receiver) {
        fields_.receiverCount = static_cast<uint32_t>(received);
        putAlpha(view_.toAlpha, id ? text : std::string());
      } else {
        fields_.senderCount = static_cast<uint32_t>(sent);
        putAlpha(view_.fromAlpha, id ? text : std::string());
      }
      return finish();
    }
    case MsgEntry::KeyWord:
    case MsgEntry::Topic: {
      bool keyWord = entry == MsgEntry::KeyWord;
      std::string text = cut(typed, 40);
      std::string& entryText = keyWord ? fields_.keyWordEntry : fields_.topicEntry;
      std::string& saved = keyWord ? fields_.keyWordSaved : fields_.topicSaved;
      uint32_t& id = keyWord ? view_.keyWordId : view_.topicId;
      if (text != saved) id = 0;
      int32_t count = 0;
      bool found = keyWord && Mem.IndexType == 1
                       ? LookupWord(id, text, 40, count, forceList)
                       : lookupCode(keyWord ? 1 : 2, id, text, count, forceList);
      if (!found || clip(text).empty()) {
        entryText.clear();
        saved.clear();
        id = 0;
        if (view_.view == (keyWord ? MsgKeyWordView : MsgTopicView)) return fallBackToNumberView();
        return finish();
      }
      entryText = saved = text;
      (keyWord ? fields_.keyWordCount : fields_.topicCount) = static_cast<uint32_t>(count);
      return finish();
    }
  }
}

bool ForumBrowse::filterByRow() {
  const MsgListRow* sel = selectedRow();
  if (!sel) return view_.view == ThreadView || personView(view_.view);
  switch (view_.view) {
    case ThreadView: {
      // The row's thread, looked up without the pick list.
      fields_.threadSaved = sel->thread;
      view_.threadNumber = sel->threadNumber;
      acceptEntry(MsgEntry::Thread, sel->thread, false);
      return true;
    }
    case MsgSenderView:
    case MsgReceiverView: {
      bool receiver = view_.view == MsgReceiverView;
      uint32_t id = receiver ? sel->toId : sel->fromId;
      Person().clear();
      Person().rec().PERSONID = id;
      if (Person().get(PER::PersonKey) != 0) return true;
      std::string last = fieldText(Person().rec().LASTNAME);
      (receiver ? view_.toId : view_.fromId) = id;
      (receiver ? fields_.receiverFirst : fields_.senderFirst) =
          fieldText(Person().rec().FIRSTNAME);
      (receiver ? fields_.receiverSaved : fields_.senderSaved) = last;
      acceptEntry(receiver ? MsgEntry::Receiver : MsgEntry::Sender, last, false);
      return true;
    }
    default:
      return false;
  }
}

void ForumBrowse::firstRow() {
  if (view_.view == MsgNoView) {
    list_.post(ScrollTop);
  } else {
    MsgBrowseFilter(2, view_, list_);
  }
  fill();
}

void ForumBrowse::lastRow() {
  if (view_.view == MsgNoView) {
    list_.post(ScrollBottom);
  } else {
    MsgBrowseFilter(3, view_, list_);
  }
  fill();
}

void ForumBrowse::toggleBookmark() {
  if (!bookmark_) {
    bookmark_ = Bookmark{view_, fields_};
    return;
  }
  Bookmark b = *bookmark_;
  bookmark_.reset();
  b.fields.msgTotal = fields_.msgTotal;
  b.fields.searchTotal = fields_.searchTotal;
  if (b.view.view == MsgSearchView && !searchTab_) b.view.view = MsgNoView;
  view_ = b.view;
  fields_ = b.fields;
  label_ = msgFilterLabel(view_.view);
  storeView();
  positionAtMessage(view_.msgNumber);
  recountTitle();
  fill();
}

void ForumBrowse::showRequest(const MsgViewRequest& request, uint32_t msgNumber, bool setBookmark) {
  if (setBookmark) bookmark_ = Bookmark{view_, fields_};
  uint32_t total = fields_.msgTotal, hits = fields_.searchTotal;
  view_ = request;
  if (view_.view < MsgNoView || view_.view > MsgViewCount ||
      (view_.view == MsgSearchView && !searchTab_) || (view_.view == SectionView && newsgroup()))
    view_.view = MsgNoView;
  label_ = msgFilterLabel(view_.view);
  fields_ = {};
  fields_.msgTotal = total;
  fields_.searchTotal = hits;
  if (view_.threadNumber) restrictToThread(view_.threadNumber);
  if (view_.view == SectionView) restrictToSection(view_.sectionId);
  if (view_.fromId) restrictToPerson(MsgSenderView, view_.fromId);
  if (view_.toId) restrictToPerson(MsgReceiverView, view_.toId);
  positionAtMessage(msgNumber);
  recountTitle();
  fill();
}

void ForumBrowse::recount() {
  fields_.msgTotal = static_cast<uint32_t>(MsgNmbr().records());
  if (view_.threadNumber) restrictToThread(view_.threadNumber);
  if (view_.sectionId) restrictToSection(view_.sectionId);
  if (view_.fromId) restrictToPerson(MsgSenderView, view_.fromId);
  if (view_.toId) restrictToPerson(MsgReceiverView, view_.toId);
  recountTitle();
}

void ForumBrowse::statusChanged(int choice, uint8_t status) {
  const MsgListRow* sel = selectedRow();
  if (choice < 1 || choice > 12 || (choice > 3 && !sel)) return;
  uint32_t msg = sel ? sel->msgNumber : 0, thread = sel ? sel->threadNumber : 0;
  uint32_t section = sel ? sel->sectionId : 0;
  for (auto& [number, row] : rows_) {
    if (choice >= 4 && choice <= 6) {
      if (row.sectionId != section) continue;
      row.sectionStatus = status;
    } else if (choice >= 7 && choice <= 9) {
      if (row.threadNumber != thread) continue;
      row.threadStatus = status;
    } else if (choice >= 10) {
      if (number != msg) continue;
      row.msgStatus = status;
    }
    row.colour = msgRowColour(row.msgStatus, row.threadStatus, row.sectionStatus, CurrentDbStatus,
                              keepColour_, deleteColour_);
  }
}

void ForumBrowse::fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words,
                             PhraseWordQueue phrase) {
  searchWords_ = std::move(words);
  phrase_ = std::move(phrase);
  if (ids.empty()) {
    searchTab_ = false;
    fields_.searchTotal = 0;
    if (view_.view == MsgSearchView) fallBackToNumberView();
    return;
  }
  const uint32_t stored = storeSearchSet(ids);
  searchTab_ = stored > 0;
  uint32_t total = fields_.msgTotal;
  fields_ = {};
  fields_.msgTotal = total;
  fields_.searchTotal = stored;
  MsgViewRequest cleared;
  cleared.view = searchTab_ ? MsgSearchView : MsgNoView;
  view_ = cleared;
  label_ = msgFilterLabel(view_.view);
  if (searchTab_)
    MsgBrowseFilter(2, view_, list_);
  else
    topOfView();
  recountTitle();
  shown_ = false;
  fill();
}

}  // namespace vm
