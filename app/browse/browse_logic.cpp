/*
 * Drives a message browse from one view block, view_, which holds the view number, its
 * restrictions and the current message id. An action changes that block, positions the view's
 * file, recounts the title and runs fill(), which steps the list engine, builds rows from accepted
 * records and makes the selected row current. rows_ mirrors the page by message id, and shownId_
 * remembers whose text is on show. A look-up that an empty view needs is merely noted by fill()
 * and run later through runPendingLookup().
 */
#include "app/browse/browse_logic.h"

#include <algorithm>
#include <set>

#include "app/browse/browse_list.h"
#include "app/browse/forum_browse.h"
#include "app/browse/mail_browse.h"
#include "app/browse/phrase_marking.h"
#include "app/browse/pick_list.h"
#include "app/browse/search_set.h"
#include "app/browse/views.h"
#include "app/frame/current_db.h"
#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/logical_thread.h"

namespace vm {
namespace {

// Display settings read at open.
constexpr int kKeepColourSetting = 24, kDeleteColourSetting = 25;

// The fill loop's bound: a page never needs more steps than this.
constexpr int kMaxFillSteps = 1'000'000;

}  // namespace

// The view, the database status and the colours must be settled before the first fill, because
// fill() hands them to the kind when it fetches and builds rows.
template <class Kind>
void BrowseLogic<Kind>::open() {
  OP_CLOSE(OpenShared, Kind::files());
  OP_CLOSE(DeleteFromDisk, {32});
  OP_CLOSE(OpenShared, Kind::indexFiles());
  open_ = true;
  shown_ = false;
  opening();
  fields_ = {};
  Kind::total(fields_) = Kind::records();
  int32_t first = displaySetting(Kind::FirstViewSetting, 1);
  // The search view has no hits yet when the browse opens.
  view_ = {};
  // A stored number outside the kind's views, or one the kind cannot show now, gives the home view
  // instead.
  view_.view =
      static_cast<uint8_t>(first != Kind::SearchView && usableView(first) ? first : Kind::HomeView);
  viewSet(false);
  // Stays 0, which marks nothing, when the forum record cannot be read.
  CurrentDbStatus = 0;
  Forums().clear();
  Forums().rec().ID = Mem.ForumNumber;
  if (Forums().get(FOR::ForumKey) == 0) CurrentDbStatus = Forums().rec().DUMMY;
  keepColour_ = displaySetting(kKeepColourSetting, -1);
  deleteColour_ = displaySetting(kDeleteColourSetting, -1);
  opened();
  recountTitle();
  // When the engine cannot be initialised the files stay open without a first fill; fill() tries
  // the initialisation again.
  if (!TC_INITBROWSE(list_, currentLogicalThread())) return;
  Kind::filter(FirstRecordAction, view_, list_);
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::close() {
  // A repeated call ends here, so the counted closes below run once for each open().
  if (!open_) return;
  open_ = false;
  OP_CLOSE(CloseCounted, Kind::files());
  OP_CLOSE(CloseCounted, Kind::indexFiles());
}

template <class Kind>
uint8_t BrowseLogic<Kind>::databaseStatus() const {
  return CurrentDbStatus;
}

template <class Kind>
const typename Kind::Row* BrowseLogic<Kind>::row(uint32_t id) const {
  // The pointer goes into rows_, where a later fill() may erase the row; callers that go on to
  // change the view copy the row first.
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : &it->second;
}

template <class Kind>
const typename Kind::Row* BrowseLogic<Kind>::selectedRow() const {
  const ListRow* r = list_.selected();
  return r ? row(static_cast<uint32_t>(r->tag)) : nullptr;
}

template <class Kind>
void BrowseLogic<Kind>::fill() {
  // The window's list may ask before the files are open.
  if (!Kind::FillsBeforeOpen && !open_) return;
  // Makes up for an initialisation that did not succeed in open().
  if (list_.prop(PropInitialised) == 0 && !TC_INITBROWSE(list_, currentLogicalThread())) return;
  for (int steps = 0; steps < kMaxFillSteps; ++steps) {
    Kind::fetch(list_, view_);
    int state = list_.prop(PropState);
    if (state == ListRecord) {
      Kind::filter(1, view_, list_);
      // The kind's test leaves its verdict in the list; a rejected record gets no row and the
      // engine steps on.
      if (list_.prop(PropReject) == 1) continue;
      Row r = Kind::buildRow(CurrentDbStatus, keepColour_, deleteColour_);
      uint32_t id = Kind::id(r);
      list_.row().cells = cells(r);
      // The tag ties the list's row to its entry in rows_; row() and selectedRow() find the data
      // through it.
      list_.row().tag = id;
      rows_[id] = std::move(r);
      continue;
    }
    if (state == ListDone) break;
  }
  // Rows no longer on the page are forgotten.
  std::set<uint32_t> onPage;
  for (const auto& r : list_.page()) onPage.insert(static_cast<uint32_t>(r.tag));
  std::erase_if(rows_, [&](const auto& entry) { return !onPage.count(entry.first); });
  if (!list_.page().empty()) {
    const Row* sel = selectedRow();
    // A refill that ends on the message already on show skips makeCurrent(), so the text pane
    // keeps its page and hit.
    if (sel && (!shown_ || shownId_ != Kind::id(*sel))) makeCurrent(*sel);
    storeChangedView();
    setToolbar(true);
    tellFrame(Kind::HasRowsEvent);
    return;
  }
  text_.clear();
  // Forgetting the message makes the next selected row current again, even when it is the same
  // one.
  shown_ = false;
  shownId_ = 0;
  emptied();
  storeChangedView();
  setToolbar(false);
  tellFrame(Kind::NoRowsEvent);
  if (!inLookup_ && ((view_.view == Kind::KeyWordView && view_.keyWordId == 0) ||
                     (view_.view == Kind::TopicView && view_.topicId == 0)))
    pendingLookup_ = view_.view;
}

template <class Kind>
std::vector<std::string> BrowseLogic<Kind>::toolbarTips() const {
  return Kind::toolbarTips(view_.view);
}

// The frame's toolbar after a fill: the step and filter buttons only in the
// views that step, named for what they step.
template <class Kind>
void BrowseLogic<Kind>::setToolbar(bool hasRows) {
  if (!hooks_.toolbar) return;
  if (!hasRows) {
    hooks_.toolbar(Kind::PreviousButton, Kind::LastButton, false);
    return;
  }
  hooks_.toolbar(Kind::PreviousButton, Kind::LastButton, true);
  std::vector<std::string> tips = toolbarTips();
  if (tips.empty()) {
    // The whole range was switched on above, so the step buttons are taken off again here.
    hooks_.toolbar(Kind::PreviousButton, Kind::NextButton, false);
    return;
  }
  if (!hooks_.toolbarText) return;
  // A kind that gives tips must give at least three, one for each step button.
  for (int i = 0; i < 3; ++i) hooks_.toolbarText(Kind::PreviousButton + i, tips[i]);
}

// The frame hears whether the list has rows when that changes.
template <class Kind>
void BrowseLogic<Kind>::tellFrame(int event) {
  // toldFrame_ starts at 0, so the first fill is reported; afterwards just a change between the
  // two events is.
  if (event == toldFrame_) return;
  toldFrame_ = event;
  if (hooks_.postFrame) hooks_.postFrame(event);
}

template <class Kind>
void BrowseLogic<Kind>::runPendingLookup() {
  // The request is taken and cleared first, so it runs at most once, and it is dropped when the
  // user has moved to another view meanwhile.
  int view = pendingLookup_;
  pendingLookup_ = 0;
  if (view != view_.view || inLookup_) return;
  // Fills while the pick list is open never ask for a second one.
  inLookup_ = true;
  // Resets the flag on every way out of the look-up, an exception included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{inLookup_};
  if (view == Kind::KeyWordView)
    acceptCode(true, fields_.keyWordEntry, true);
  else if (view == Kind::TopicView)
    acceptCode(false, fields_.topicEntry, true);
}

// Hits are highlighted under the word index: in the key-word view with a
// word chosen, and in the search view.
template <class Kind>
MailTextPane::HitFinder BrowseLogic<Kind>::hitFinder() const {
  // An empty finder means no highlighting, and makeCurrent() then passes no heading either.
  if (!wordIndexed()) return {};
  return browseHitFinder(view_.view == Kind::KeyWordView ? fields_.keyWordEntry : std::string(),
                         view_.view == Kind::SearchView, phrase_, searchWords_);
}

template <class Kind>
void BrowseLogic<Kind>::makeCurrent(const Row& row) {
  uint32_t id = Kind::id(row);
  Kind::id(view_) = id;
  // Stored before the text is shown and the hooks run, so whatever they start finds the new
  // message id in the stored view.
  storeView();
  MailTextPane::HitFinder finder = hitFinder();
  text_.show(id, finder ? Kind::heading(row) : std::string(), finder);
  shownId_ = id;
  shown_ = true;
  shownRow(row);
  if (hooks_.currentChanged) hooks_.currentChanged();
}

template <class Kind>
void BrowseLogic<Kind>::storeView() {
  storedView_ = view_;
  if (hooks_.storeView) {
    hooks_.storeView(view_);
    return;
  }
  // The kind works on a copy, so handing the block over cannot alter view_.
  Request copy = view_;
  Kind::handOver(StoreView, copy);
}

// A fill that ends in another view than the block holds (a search given
// up, a filter changed on the same message) stores it: the find windows
// walk the view on screen, not the last one a row change stored.
template <class Kind>
void BrowseLogic<Kind>::storeChangedView() {
  if (!(view_ == storedView_)) storeView();
}

template <class Kind>
void BrowseLogic<Kind>::selectRow(int row) {
  list_.setCurrentRow(row);
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::recountTitle() {
  Kind::locate(Kind::CountViewAction, view_, fields_, list_, 0);
  // The count travels in the view block as well, so that storeView() hands it over with the
  // restrictions.
  view_.count = fields_.viewCount;
}

template <class Kind>
void BrowseLogic<Kind>::recount() {
  Kind::total(fields_) = Kind::records();
  recountTitle();
}

template <class Kind>
void BrowseLogic<Kind>::restartLocated() {
  list_.setProp(PropState, ListRestart);
  list_.setProp(PropLocate, 1);
}

template <class Kind>
void BrowseLogic<Kind>::positionAt(uint32_t id) {
  // Each view walks a file of its own, so the message is looked up by that view's key: the message
  // id alone in the search view, code id plus message id in the link views. The -1 stands when a
  // kind does not locate in the word index, and the view then opens at its first record.
  int rc = -1;
  if (view_.view == Kind::SearchView) {
    Search().clear();
    Search().rec().ID = id;
    rc = Search().get(SEA::IdKey);
  } else if (view_.view == Kind::TopicView || (view_.view == Kind::KeyWordView && !wordIndexed())) {
    SIndex().clear();
    SIndex().rec().ID = view_.view == Kind::TopicView ? view_.topicId : view_.keyWordId;
    SIndex().rec().MSGNUMBER = id;
    rc = SIndex().get(SIN::IdKey);
  } else if (view_.view == Kind::KeyWordView) {
    if (Kind::LocatesInWordIndex) {
      MasIdx().clear();
      MasIdx().rec().SYSID = id;
      MasIdx().rec().WORDID = view_.keyWordId;
      rc = MasIdx().get(MAS::by_SysID);
    }
  } else {
    rc = atMainRecord(id);
  }
  if (rc != 0) return topOfView();
  restartLocated();
}

template <class Kind>
bool BrowseLogic<Kind>::usableView(int view) const {
  return view >= 1 && view <= Kind::ViewCount && !(view == Kind::SearchView && !searchTab_);
}

template <class Kind>
void BrowseLogic<Kind>::changeView(int view) {
  if (!usableView(view)) return;
  const Row* sel = selectedRow();
  // A copy, because the pointer leads into rows_ and the fill below may erase that row. Without a
  // selection a blank row stands in.
  Row current = sel ? *sel : Row{};
  view_.view = static_cast<uint8_t>(view);
  viewSet(false);
  // Must come before positionAt(), which builds its key from the topic or key-word id set here.
  restrictToRow(view, current);
  positionAt(Kind::id(current));
  recountTitle();
  storeView();
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::clearRestrictions() {
  Request cleared;
  // The view number and the message id are carried over; everything else falls back to the block's
  // defaults.
  cleared.view = view_.view;
  Kind::id(cleared) = Kind::id(view_);
  view_ = cleared;
}

template <class Kind>
bool BrowseLogic<Kind>::typeAhead(int keyCode) {
  // A key the kind does not take ends here, before the restrictions are dropped.
  if (!Kind::locate(Kind::TypeAheadAction, view_, fields_, list_, keyCode)) return false;
  clearRestrictions();
  recountTitle();
  fill();
  return true;
}

template <class Kind>
void BrowseLogic<Kind>::locateDate(int32_t day) {
  if (view_.view != Kind::DateView || (Kind::DateLocatorNeedsDay && day == 0)) return;
  // The day reaches the kind's locate through fields_; day 0 is turned away just for kinds that
  // need a day.
  fields_.dateLocator = day;
  Kind::locate(Kind::LocateDateAction, view_, fields_, list_, 0);
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::fallBack() {
  view_.view = Kind::HomeView;
  viewSet(true);
  positionAt(Kind::id(view_));
  recountTitle();
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::setPerson(bool receiver, uint32_t id, const std::string& last,
                                  const std::string& first, uint32_t count) {
  if (receiver) {
    // Entry and saved text are set alike, so acceptPerson() keeps the id when the entry is
    // accepted unchanged.
    fields_.receiverEntry = fields_.receiverSaved = last;
    fields_.receiverFirst = first;
    view_.toId = id;
    putAlpha(view_.toAlpha, last);
    fields_.receiverCount = count;
  } else {
    fields_.senderEntry = fields_.senderSaved = last;
    fields_.senderFirst = first;
    view_.fromId = id;
    putAlpha(view_.fromAlpha, last);
    fields_.senderCount = count;
  }
}

template <class Kind>
void BrowseLogic<Kind>::restrictToPerson(bool receiver, uint32_t personId) {
  auto& p = Person();
  p.clear();
  p.rec().PERSONID = personId;
  // For id 0 or a person that cannot be read, the earlier restriction stays as it was.
  if (personId == 0 || p.get(PER::PersonKey) != 0) return;
  const auto& r = p.rec();
  setPerson(receiver, r.PERSONID, fieldText(r.LASTNAME), fieldText(r.FIRSTNAME),
            receiver ? r.TOCOUNT : r.FROMCOUNT);
}

template <class Kind>
bool BrowseLogic<Kind>::rowPerson(uint32_t id, std::string& last, std::string& first) {
  Person().clear();
  Person().rec().PERSONID = id;
  if (Person().get(PER::PersonKey) != 0) return false;
  last = fieldText(Person().rec().LASTNAME);
  first = fieldText(Person().rec().FIRSTNAME);
  return true;
}

template <class Kind>
void BrowseLogic<Kind>::entryDone() {
  recountTitle();
  topOfView();
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::acceptPerson(bool receiver, const std::string& typed, bool forceList) {
  std::string text = cutEntry(typed, 25);
  std::string& entryText = receiver ? fields_.receiverEntry : fields_.senderEntry;
  std::string& saved = receiver ? fields_.receiverSaved : fields_.senderSaved;
  std::string& first = receiver ? fields_.receiverFirst : fields_.senderFirst;
  uint32_t& id = receiver ? view_.toId : view_.fromId;
  // The id belongs to the saved text. With a saved name and id 7, accepting the same name keeps 7;
  // an edited or emptied text starts the look-up from 0.
  if (text != saved || text.empty()) id = 0;
  int32_t received = 0, sent = 0;
  if (!LookupPerson(id, forceList, text, 25, received, sent, forceList, first, 25)) {
    // Without a person the text, first name and id go together, so no entry is left that names
    // nobody.
    text.clear();
    first.clear();
    id = 0;
  }
  entryText = saved = text;
  // No person: the view is unrestricted.
  if (receiver) {
    fields_.receiverCount = static_cast<uint32_t>(received);
    putAlpha(view_.toAlpha, id ? text : std::string());
  } else {
    fields_.senderCount = static_cast<uint32_t>(sent);
    putAlpha(view_.fromAlpha, id ? text : std::string());
  }
  entryDone();
}

template <class Kind>
void BrowseLogic<Kind>::acceptCode(bool keyWord, const std::string& typed, bool forceList) {
  // typed may be the entry in fields_ itself, as runPendingLookup() passes it, so its text is
  // copied before that entry is overwritten.
  std::string text = cutEntry(typed, 40);
  std::string& entryText = keyWord ? fields_.keyWordEntry : fields_.topicEntry;
  std::string& saved = keyWord ? fields_.keyWordSaved : fields_.topicSaved;
  uint32_t& id = keyWord ? view_.keyWordId : view_.topicId;
  if (text != saved) id = 0;
  int32_t count = 0;
  // Under the word index a key word is looked up among the indexed words; otherwise key words are
  // code type 1 and topics type 2.
  bool found = keyWord && wordIndexed() ? LookupWord(id, text, 40, count, forceList)
                                        : lookupCode(keyWord ? 1 : 2, id, text, count, forceList);
  // A blank key word would match every text: it chooses nothing.
  if (!found || clip(text).empty()) {
    entryText.clear();
    saved.clear();
    id = 0;
    // The view built on this code has nothing to list without it and gives way to the home view;
    // another view just starts over.
    if (view_.view == (keyWord ? Kind::KeyWordView : Kind::TopicView)) return fallBack();
    return entryDone();
  }
  entryText = saved = text;
  (keyWord ? fields_.keyWordCount : fields_.topicCount) = static_cast<uint32_t>(count);
  entryDone();
}

template <class Kind>
void BrowseLogic<Kind>::toEnd(bool last) {
  // The own-order view is moved by scrolling the list to its end; the other views are positioned
  // by the kind's filter.
  if (view_.view == Kind::OwnOrderView)
    list_.post(last ? ScrollBottom : ScrollTop);
  else
    Kind::filter(last ? LastRecordAction : FirstRecordAction, view_, list_);
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::toggleBookmark() {
  if (!bookmark_) {
    bookmark_ = Bookmark{view_, fields_};
    return;
  }
  // Taken out and cleared before the move, so the next press sets a new bookmark.
  Bookmark b = *bookmark_;
  bookmark_.reset();
  // The totals count the files, not the place returned to, so the present ones are kept: a
  // bookmark set at 100 messages shows 120 when 20 have come in since.
  Kind::total(b.fields) = Kind::total(fields_);
  b.fields.searchTotal = fields_.searchTotal;
  // The hits may have gone since the bookmark was set, and the search view cannot be shown without
  // them.
  if (b.view.view == Kind::SearchView && !searchTab_) b.view.view = Kind::HomeView;
  view_ = b.view;
  fields_ = b.fields;
  viewSet(false);
  storeView();
  positionAt(Kind::id(view_));
  recountTitle();
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::showRequest(const Request& request, uint32_t id, bool setBookmark) {
  if (setBookmark) bookmark_ = Bookmark{view_, fields_};
  // Both totals are independent of the request, so they are carried across the reset of the fields
  // below.
  uint32_t total = Kind::total(fields_), hits = fields_.searchTotal;
  view_ = request;
  if (!usableView(view_.view)) view_.view = Kind::HomeView;
  viewSet(false);
  // The entries and counts follow the request's restrictions.
  fields_ = {};
  Kind::total(fields_) = total;
  fields_.searchTotal = hits;
  restrictToRequest();
  positionAt(id);
  recountTitle();
  fill();
}

template <class Kind>
void BrowseLogic<Kind>::statusChanged(int choice, uint8_t status) {
  // Three choices for the database and three per level: two levels give 9. Choice 8 then picks
  // level (8 - 4) / 3 = 1, the second one.
  constexpr int choices = 3 + 3 * static_cast<int>(Kind::StatusLevels.size());
  const Row* sel = selectedRow();
  if (choice < 1 || choice > choices || (choice > 3 && !sel)) return;
  Row current = sel ? *sel : Row{};
  for (auto& [id, row] : rows_) {
    if (choice > 3) {
      const auto& level = Kind::StatusLevels[(choice - 4) / 3];
      if (row.*level.key != current.*level.key) continue;
      row.*level.status = status;
    }
    // Choices 1 to 3 change no field of a row; the rows take their colour anew from
    // CurrentDbStatus, which must hold the new status by now.
    Kind::recolour(row, CurrentDbStatus, keepColour_, deleteColour_);
  }
}

template <class Kind>
void BrowseLogic<Kind>::fillSearch(const std::vector<uint32_t>& ids, std::vector<std::string> words,
                                   PhraseWordQueue phrase) {
  searchWords_ = std::move(words);
  phrase_ = std::move(phrase);
  if (ids.empty()) {
    // Cleared before fallBack(), so the search view no longer counts as usable.
    searchTab_ = false;
    fields_.searchTotal = 0;
    if (view_.view == Kind::SearchView) fallBack();
    return;
  }
  // The number stored decides, not the number of ids given: when none was stored, the browse goes
  // to the top of the home view.
  const uint32_t stored = storeSearchSet(ids);
  searchTab_ = stored > 0;
  uint32_t total = Kind::total(fields_);
  fields_ = {};
  Kind::total(fields_) = total;
  fields_.searchTotal = stored;
  Request cleared;
  cleared.view = searchTab_ ? Kind::SearchView : Kind::HomeView;
  view_ = cleared;
  viewSet(false);
  if (searchTab_)
    Kind::filter(FirstRecordAction, view_, list_);
  else
    topOfView();
  recountTitle();
  // Forces the text to be shown again even for the same message, so that the new words are
  // highlighted in it.
  shown_ = false;
  fill();
}

// The members are defined in this .cpp file, so other units can link just to the kinds
// instantiated here; a further kind needs its own line.
template class BrowseLogic<MailKind>;
template class BrowseLogic<ForumKind>;

}  // namespace vm
