#include "app/browse/mail_browse.h"

#include <algorithm>
#include <set>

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

// Display settings read at open.
constexpr int kFirstViewSetting = 39, kKeepColourSetting = 24, kDeleteColourSetting = 25;

std::string cut(std::string_view s, std::size_t n) { return std::string(clip(s.substr(0, n))); }

template <std::size_t N>
void putAlpha(char (&field)[N], const std::string& text) {
  setField(field, cut(text, N));
}

bool personView(int view) { return view >= PartnerView && view <= ReceiverView; }

// The fill loop's bound: a page never needs more steps than this.
constexpr int kMaxFillSteps = 1'000'000;

}  // namespace

MailBrowse::MailBrowse(MailBrowseHooks hooks) : hooks_(std::move(hooks)) {}

void MailBrowse::open() {
  OP_CLOSE(OpenShared, kMailBrowseFiles);
  OP_CLOSE(DeleteFromDisk, {32});
  OP_CLOSE(OpenShared, kMailBrowseIndexFiles);
  open_ = true;
  fields_ = {};
  fields_.mailTotal = static_cast<uint32_t>(Mail().records());
  int32_t first = displaySetting(kFirstViewSetting, 1);
  // The search view has no hits yet when the browse opens.
  view_ = {};
  view_.view = static_cast<uint8_t>(first >= DateView && first < SearchView ? first : DateView);
  CurrentDbStatus = 0;
  Forums().clear();
  Forums().rec().ID = Mem.ForumNumber;
  if (Forums().get(FOR::ForumKey) == 0) CurrentDbStatus = Forums().rec().DUMMY;
  keepColour_ = displaySetting(kKeepColourSetting, -1);
  deleteColour_ = displaySetting(kDeleteColourSetting, -1);
  std::string description;
  SetDate(description, datePicture_);
  SetTime(description, timePicture_);
  recountTitle();
  if (!TC_INITBROWSE(list_, currentLogicalThread())) return;
  MailBrowseFilter(FirstRecord, view_, list_);
  // The list may have been filled when the window was first laid out,
  // before the view was set: the first row of the open browse becomes
  // current again, so the view block holds this view.
  shown_ = false;
  fill();
}

void MailBrowse::close() {
  if (!open_) return;
  open_ = false;
  OP_CLOSE(CloseCounted, kMailBrowseFiles);
  OP_CLOSE(CloseCounted, kMailBrowseIndexFiles);
}

uint8_t MailBrowse::databaseStatus() const { return CurrentDbStatus; }

std::string MailBrowse::title() const { return mailBrowseTitle(Mem.Description, view_.count); }

const MailListRow* MailBrowse::row(uint32_t mailId) const {
  auto it = rows_.find(mailId);
  return it == rows_.end() ? nullptr : &it->second;
}

const MailListRow* MailBrowse::selectedRow() const {
  const ListRow* r = list_.selected();
  return r ? row(static_cast<uint32_t>(r->tag)) : nullptr;
}

void MailBrowse::fill() {
  if (list_.prop(PropInitialised) == 0 && !TC_INITBROWSE(list_, currentLogicalThread())) return;
  for (int steps = 0; steps < kMaxFillSteps; ++steps) {
    MailBrowseFetch(list_, view_);
    int state = list_.prop(PropState);
    if (state == ListRecord) {
      MailBrowseFilter(AcceptRecord, view_, list_);
      if (list_.prop(PropReject) == 1) continue;
      MailListRow r = buildMailRow(CurrentDbStatus, keepColour_, deleteColour_);
      list_.row().cells = mailRowCells(r, datePicture_, timePicture_);
      list_.row().tag = r.mailId;
      rows_[r.mailId] = std::move(r);
      continue;
    }
    if (state == ListDone) break;
  }
  // Rows no longer on the page are forgotten.
  std::set<uint32_t> onPage;
  for (const auto& r : list_.page()) onPage.insert(static_cast<uint32_t>(r.tag));
  std::erase_if(rows_, [&](const auto& entry) { return !onPage.count(entry.first); });
  if (!list_.page().empty()) {
    const MailListRow* sel = selectedRow();
    if (sel && (!shown_ || shownMailId_ != sel->mailId)) makeCurrent(*sel);
    storeChangedView();
    setToolbar(true);
    tellFrame(EventHasRows);
    return;
  }
  text_.clear();
  shown_ = false;
  shownMailId_ = 0;
  storeChangedView();
  setToolbar(false);
  tellFrame(EventNoRows);
  if (!inLookup_ && ((view_.view == KeyWordView && view_.keyWordId == 0) ||
                     (view_.view == TopicView && view_.topicId == 0)))
    pendingLookup_ = view_.view;
}

// The frame's toolbar after a fill. The person buttons step, filter by and
// name the view's person: partner, sender or receiver.
void MailBrowse::setToolbar(bool hasRows) {
  if (!hooks_.toolbar) return;
  if (!hasRows) {
    hooks_.toolbar(PreviousPersonButton, LastBrowseButton, false);
    return;
  }
  hooks_.toolbar(PreviousPersonButton, LastBrowseButton, true);
  if (!personView(view_.view)) {
    hooks_.toolbar(PreviousPersonButton, NextPersonButton, false);
    return;
  }
  if (!hooks_.toolbarText) return;
  static const char* const texts[3][3] = {
      {"Previous Mail Partner", "Filter Mail Partner", "Next Mail Partner"},
      {"Previous Sender", "Filter Sender", "Next Sender"},
      {"Previous Receiver", "Filter Receiver", "Next Receiver"}};
  const auto& t = texts[view_.view - PartnerView];
  for (int i = 0; i < 3; ++i) hooks_.toolbarText(PreviousPersonButton + i, t[i]);
}

// The frame hears whether the list has rows when that changes.
void MailBrowse::tellFrame(int event) {
  if (event == toldFrame_) return;
  toldFrame_ = event;
  if (hooks_.postFrame) hooks_.postFrame(event);
}

void MailBrowse::runPendingLookup() {
  int view = pendingLookup_;
  pendingLookup_ = 0;
  if (view != view_.view || inLookup_) return;
  // Fills while the pick list is open never ask for a second one.
  inLookup_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inLookup_};
  if (view == KeyWordView)
    acceptEntry(MailEntry::KeyWord, fields_.keyWordEntry, true);
  else if (view == TopicView)
    acceptEntry(MailEntry::Topic, fields_.topicEntry, true);
}

// Hits are highlighted under the word index: in the key-word view with a
// word chosen, and in the search view.
MailTextPane::HitFinder MailBrowse::hitFinder() const {
  if (!wordIndexed()) return {};
  return browseHitFinder(view_.view == KeyWordView ? fields_.keyWordEntry : std::string(),
                         view_.view == SearchView, phrase_, searchWords_);
}

void MailBrowse::makeCurrent(const MailListRow& row) {
  view_.mailId = row.mailId;
  storeView();
  MailTextPane::HitFinder finder = hitFinder();
  text_.show(row.mailId, finder ? row.subject : std::string(), finder);
  shownMailId_ = row.mailId;
  shown_ = true;
  if (hooks_.currentChanged) hooks_.currentChanged();
}

void MailBrowse::storeView() {
  storedView_ = view_;
  if (hooks_.storeView) {
    hooks_.storeView(view_);
    return;
  }
  MailViewRequest copy = view_;
  MailViewHandOver(StoreView, copy);
}

// A fill that ends in another view than the block holds (a search given
// up, a filter changed on the same mail) stores it: the find windows walk
// the view on screen, not the last one a row change stored.
void MailBrowse::storeChangedView() {
  if (!(view_ == storedView_)) storeView();
}

void MailBrowse::selectRow(int row) {
  list_.setCurrentRow(row);
  fill();
}

void MailBrowse::recountTitle() {
  MailBrowseLocate(CountView, view_, fields_, list_);
  view_.count = fields_.viewCount;
}

void MailBrowse::recount() {
  fields_.mailTotal = static_cast<uint32_t>(Mail().records());
  recountTitle();
}

void MailBrowse::restrictToPerson(int view, uint32_t personId) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  if (personId == 0 || p.get(PER::PersonKey) != 0) return;
  const auto& r = p.rec();
  std::string last = fieldText(r.LASTNAME), first = fieldText(r.FIRSTNAME);
  switch (view) {
    case PartnerView:
      fields_.partnerEntry = fields_.partnerSaved = last;
      partnerFirst_ = first;
      view_.pairId = r.PERSONID;
      putAlpha(view_.pairAlpha, last);
      fields_.partnerCount = r.FROMCOUNT + r.TOCOUNT;
      break;
    case SenderView:
      fields_.senderEntry = fields_.senderSaved = last;
      fields_.senderFirst = first;
      view_.fromId = r.PERSONID;
      putAlpha(view_.fromAlpha, last);
      fields_.senderCount = r.FROMCOUNT;
      break;
    case ReceiverView:
      fields_.receiverEntry = fields_.receiverSaved = last;
      fields_.receiverFirst = first;
      view_.toId = r.PERSONID;
      putAlpha(view_.toAlpha, last);
      fields_.receiverCount = r.TOCOUNT;
      break;
  }
}

// Positions the view's file at the mail (a link of it in views 6 to 8) and
// tells the list to locate there; the view's first record when the mail
// is not in the view.
void MailBrowse::positionAtMail(uint32_t mailId) {
  if (view_.view >= KeyWordView) return positionLink(mailId);
  Mail().clear();
  Mail().rec().MAILID = mailId;
  if (mailId == 0 || Mail().get(MAI::IdKey) != 0) {
    MailBrowseFilter(FirstRecord, view_, list_);
    return;
  }
  list_.setProp(PropState, ListRestart);
  list_.setProp(PropLocate, 1);
}

void MailBrowse::positionLink(uint32_t mailId) {
  int rc = -1;
  if (view_.view == SearchView) {
    Search().clear();
    Search().rec().ID = mailId;
    rc = Search().get(SEA::IdKey);
  } else if (view_.view == TopicView || !wordIndexed()) {
    SIndex().clear();
    SIndex().rec().ID = view_.view == TopicView ? view_.topicId : view_.keyWordId;
    SIndex().rec().MSGNUMBER = mailId;
    rc = SIndex().get(SIN::IdKey);
  }
  if (rc != 0) {
    MailBrowseFilter(FirstRecord, view_, list_);
    return;
  }
  list_.setProp(PropState, ListRestart);
  list_.setProp(PropLocate, 1);
}

void MailBrowse::changeView(int view) {
  if (view < DateView || view > MailViewCount) return;
  if (view == SearchView && !searchTab_) return;
  const MailListRow* sel = selectedRow();
  MailListRow current = sel ? *sel : MailListRow{};
  view_.view = static_cast<uint8_t>(view);
  if (personView(view)) {
    uint32_t person = view == PartnerView  ? current.pairId
                      : view == SenderView ? current.fromId
                                           : current.toId;
    restrictToPerson(view, person);
  }
  positionAtMail(current.mailId);
  recountTitle();
  storeView();
  fill();
}

void MailBrowse::clearRestrictions() {
  MailViewRequest cleared;
  cleared.view = view_.view;
  cleared.mailId = view_.mailId;
  view_ = cleared;
}

bool MailBrowse::typeAhead(int keyCode) {
  if (!MailBrowseLocate(TypeAhead, view_, fields_, list_, keyCode)) return false;
  clearRestrictions();
  if (view_.view == PartnerView) fields_.partnerCount = 0;
  recountTitle();
  fill();
  return true;
}

void MailBrowse::locateDate(int32_t day) {
  if (view_.view != DateView) return;
  fields_.dateLocator = day;
  MailBrowseLocate(LocateDate, view_, fields_, list_);
  fill();
}

bool MailBrowse::stepPerson(int button) {
  if (!personView(view_.view)) return false;
  const MailListRow* sel = selectedRow();
  int kind = view_.view == PartnerView  ? PartnerKind
             : view_.view == SenderView ? SenderKind
                                        : ReceiverKind;
  uint32_t id = 0;
  if (sel) id = kind == PartnerKind ? sel->pairId : kind == SenderKind ? sel->fromId : sel->toId;
  std::string last, first;
  int32_t count = 0;
  if (!StepMailPerson(button, id, last, kind, count, first)) {
    if (hooks_.beep) hooks_.beep();
    return false;
  }
  switch (kind) {
    case PartnerKind:
      fields_.partnerEntry = fields_.partnerSaved = last;
      partnerFirst_ = first;
      view_.pairId = id;
      putAlpha(view_.pairAlpha, last);
      fields_.partnerCount = static_cast<uint32_t>(count);
      break;
    case SenderKind:
      fields_.senderEntry = fields_.senderSaved = last;
      fields_.senderFirst = first;
      view_.fromId = id;
      putAlpha(view_.fromAlpha, last);
      fields_.senderCount = static_cast<uint32_t>(count);
      break;
    default:
      fields_.receiverEntry = fields_.receiverSaved = last;
      fields_.receiverFirst = first;
      view_.toId = id;
      putAlpha(view_.toAlpha, last);
      fields_.receiverCount = static_cast<uint32_t>(count);
      break;
  }
  recountTitle();
  // Mail stands at the new person's first mail along the view's key.
  list_.setProp(PropState, ListRestart);
  list_.setProp(PropLocate, 1);
  fill();
  return true;
}

void MailBrowse::switchToDateView() {
  view_.view = DateView;
  positionAtMail(view_.mailId);
  recountTitle();
  fill();
}

void MailBrowse::acceptEntry(MailEntry entry, const std::string& typed, bool forceList) {
  std::string text = cut(typed, entry == MailEntry::KeyWord || entry == MailEntry::Topic ? 40 : 25);
  auto finish = [&] {
    recountTitle();
    MailBrowseFilter(FirstRecord, view_, list_);
    fill();
  };
  switch (entry) {
    case MailEntry::Partner:
    case MailEntry::Sender:
    case MailEntry::Receiver: {
      std::string* entryText = &fields_.partnerEntry;
      std::string* saved = &fields_.partnerSaved;
      std::string* first = &partnerFirst_;
      uint32_t* id = &view_.pairId;
      if (entry == MailEntry::Sender) {
        entryText = &fields_.senderEntry, saved = &fields_.senderSaved;
        first = &fields_.senderFirst, id = &view_.fromId;
      } else if (entry == MailEntry::Receiver) {
        entryText = &fields_.receiverEntry, saved = &fields_.receiverSaved;
        first = &fields_.receiverFirst, id = &view_.toId;
      }
      if (entry == MailEntry::Partner && (text.empty() || text[0] == ' ')) {
        // A blank partner entry ends the partner restriction.
        fields_.partnerEntry.clear();
        fields_.partnerSaved.clear();
        view_.pairId = 0;
        setField(view_.pairAlpha, "");
        return finish();
      }
      if (text != *saved || (entry != MailEntry::Partner && text.empty())) *id = 0;
      int32_t received = 0, sent = 0;
      bool found = LookupPerson(*id, forceList, text, 25, received, sent, forceList, *first, 25);
      if (!found) {
        text.clear();
        first->clear();
        *id = 0;
      }
      *entryText = *saved = text;
      if (entry == MailEntry::Partner) {
        putAlpha(view_.pairAlpha, text);
        fields_.partnerCount = static_cast<uint32_t>(sent + received);
      } else if (entry == MailEntry::Sender) {
        putAlpha(view_.fromAlpha, text);
        fields_.senderCount = static_cast<uint32_t>(sent);
      } else {
        putAlpha(view_.toAlpha, text);
        fields_.receiverCount = static_cast<uint32_t>(received);
      }
      if (*id == 0) {
        // No person: the view is unrestricted.
        if (entry == MailEntry::Partner)
          setField(view_.pairAlpha, "");
        else if (entry == MailEntry::Sender)
          setField(view_.fromAlpha, "");
        else
          setField(view_.toAlpha, "");
      }
      return finish();
    }
    case MailEntry::KeyWord:
    case MailEntry::Topic: {
      bool keyWord = entry == MailEntry::KeyWord;
      std::string& entryText = keyWord ? fields_.keyWordEntry : fields_.topicEntry;
      std::string& saved = keyWord ? fields_.keyWordSaved : fields_.topicSaved;
      uint32_t& id = keyWord ? view_.keyWordId : view_.topicId;
      if (text != saved) id = 0;
      int32_t count = 0;
      bool found = keyWord && wordIndexed()
                       ? LookupWord(id, text, 40, count, forceList)
                       : lookupCode(keyWord ? 1 : 2, id, text, count, forceList);
      // A blank key word would match every text: it chooses nothing.
      if (!found || clip(text).empty()) {
        entryText.clear();
        saved.clear();
        id = 0;
        if (view_.view == (keyWord ? KeyWordView : TopicView)) return switchToDateView();
        return finish();
      }
      entryText = saved = text;
      (keyWord ? fields_.keyWordCount : fields_.topicCount) = static_cast<uint32_t>(count);
      return finish();
    }
  }
}

void MailBrowse::filterByRowPerson() {
  if (!personView(view_.view)) return;
  const MailListRow* sel = selectedRow();
  if (!sel) return;
  uint32_t id = view_.view == PartnerView  ? sel->pairId
                : view_.view == SenderView ? sel->fromId
                                           : sel->toId;
  Person().clear();
  Person().rec().PERSONID = id;
  if (Person().get(PER::PersonKey) != 0) return;
  std::string last = fieldText(Person().rec().LASTNAME);
  std::string first = fieldText(Person().rec().FIRSTNAME);
  // The look-up goes by the row's person: no pick list for a namesake.
  if (view_.view == PartnerView)
    view_.pairId = id, partnerFirst_ = first;
  else if (view_.view == SenderView)
    view_.fromId = id, fields_.senderFirst = first;
  else
    view_.toId = id, fields_.receiverFirst = first;
  MailEntry entry = view_.view == PartnerView  ? MailEntry::Partner
                    : view_.view == SenderView ? MailEntry::Sender
                                               : MailEntry::Receiver;
  if (entry == MailEntry::Partner)
    fields_.partnerSaved = last;
  else if (entry == MailEntry::Sender)
    fields_.senderSaved = last;
  else
    fields_.receiverSaved = last;
  acceptEntry(entry, last, false);
}

void MailBrowse::firstRow() {
  MailBrowseFilter(FirstRecord, view_, list_);
  fill();
}

void MailBrowse::lastRow() {
  MailBrowseFilter(LastRecord, view_, list_);
  fill();
}

void MailBrowse::toggleBookmark() {
  if (!bookmark_) {
    bookmark_ = Bookmark{view_, fields_};
    return;
  }
  Bookmark b = *bookmark_;
  bookmark_.reset();
  b.fields.mailTotal = fields_.mailTotal;
  b.fields.searchTotal = fields_.searchTotal;
  if (b.view.view == SearchView && !searchTab_) b.view.view = DateView;
  view_ = b.view;
  fields_ = b.fields;
  storeView();
  positionAtMail(view_.mailId);
  recountTitle();
  fill();
}

void MailBrowse::showRequest(const MailViewRequest& request, uint32_t mailId, bool setBookmark) {
  if (setBookmark) bookmark_ = Bookmark{view_, fields_};
  uint32_t total = fields_.mailTotal, hits = fields_.searchTotal;
  view_ = request;
  if (view_.view < DateView || view_.view > MailViewCount ||
      (view_.view == SearchView && !searchTab_))
    view_.view = DateView;
  // The entries and counts follow the request's persons.
  fields_ = {};
  fields_.mailTotal = total;
  fields_.searchTotal = hits;
  if (view_.pairId) restrictToPerson(PartnerView, view_.pairId);
  if (view_.fromId) restrictToPerson(SenderView, view_.fromId);
  if (view_.toId) restrictToPerson(ReceiverView, view_.toId);
  positionAtMail(mailId);
  recountTitle();
  fill();
}

bool MailBrowse::setMailStatus(uint8_t status) {
  const MailListRow* sel = selectedRow();
  if (!sel) return false;
  uint32_t id = sel->mailId;
  auto& m = Mail();
  m.clear();
  m.rec().MAILID = id;
  bool ok = m.get(MAI::IdKey) == 0;
  if (ok) {
    m.rec().DUMMY = status;
    int rc = m.put();
    ok = rc == 0;
    if (!ok && !unattended())
      message("The mail's mark could not be stored:|" + m.lastErrorText(), "Mark Not Stored",
              Icon::Exclamation);
  }
  // The row shows what is stored.
  m.clear();
  m.rec().MAILID = id;
  if (m.get(MAI::IdKey) == 0) {
    auto it = rows_.find(id);
    if (it != rows_.end()) {
      it->second.mailStatus = m.rec().DUMMY;
      it->second.colour = mailRowColour(it->second.mailStatus, it->second.partnerStatus,
                                        CurrentDbStatus, keepColour_, deleteColour_);
    }
  }
  return ok;
}

void MailBrowse::statusChanged(int choice, uint8_t status) {
  const MailListRow* sel = selectedRow();
  if (choice < 1 || choice > 9 || (choice > 3 && !sel)) return;
  uint32_t mail = sel ? sel->mailId : 0, partner = sel ? sel->pairId : 0;
  for (auto& [id, row] : rows_) {
    if (choice >= 4 && choice <= 6) {
      if (row.pairId != partner) continue;
      row.partnerStatus = status;
    } else if (choice >= 7) {
      if (id != mail) continue;
      row.mailStatus = status;
    }
    row.colour = mailRowColour(row.mailStatus, row.partnerStatus, CurrentDbStatus, keepColour_,
                               deleteColour_);
  }
}

void MailBrowse::fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words,
                            PhraseWordQueue phrase) {
  searchWords_ = std::move(words);
  phrase_ = std::move(phrase);
  if (ids.empty()) {
    searchTab_ = false;
    fields_.searchTotal = 0;
    if (view_.view == SearchView) return switchToDateView();
    return;
  }
  const uint32_t stored = storeSearchSet(ids);
  searchTab_ = stored > 0;
  uint32_t total = fields_.mailTotal;
  fields_ = {};
  fields_.mailTotal = total;
  fields_.searchTotal = stored;
  MailViewRequest cleared;
  cleared.view = searchTab_ ? SearchView : DateView;
  view_ = cleared;
  MailBrowseFilter(FirstRecord, view_, list_);
  recountTitle();
  shown_ = false;
  fill();
}

}  // namespace vm
