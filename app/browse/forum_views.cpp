#include "app/browse/forum_views.h"

#include <array>
#include <limits>

#include "app/browse/view_table.h"
#include "app/browse/views.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm {
namespace {

using MsgView = ViewDef<MsgViewRequest, MsgFilterFields>;

ViewLimit threadOf(const MsgViewRequest& v) { return {v.threadNumber, blankPadded(v.threadAlpha)}; }
ViewLimit sectionOf(const MsgViewRequest& v) { return {v.sectionId, {}}; }
ViewLimit senderOf(const MsgViewRequest& v) { return {v.fromId, blankPadded(v.fromAlpha)}; }
ViewLimit receiverOf(const MsgViewRequest& v) { return {v.toId, blankPadded(v.toAlpha)}; }

store::RecordFile& msgFile() { return MsgNmbr(); }

// A view limited to a thread, section or person: ranged with option 1.
constexpr MsgView limited(const char* label, int key, ViewLimit (*limit)(const MsgViewRequest&),
                          const char* alphaField, const char* idField,
                          uint32_t MsgFilterFields::*count, std::array<const char*, 3> tips) {
  return limitedView(label, key, limit, alphaField, idField, 1, count, tips);
}

// The nine views (forum_views.h). The number view is left to the list
// engine; threads and persons are ranged on alpha and number or id.
constexpr std::array<MsgView, MsgViewCount> kMsgViews = [] {
  std::array<MsgView, MsgViewCount> v{{
      {.label = " Search MsgNo ", .key = MSG::IdKey, .listOrder = true},
      limited(" Filter Thread ", MSG::Threadkey, threadOf, "THREADALPHA", "THREADNUMBER",
              &MsgFilterFields::threadCount, {"Previous Thread", "Filter Thread", "Next Thread"}),
      // Always ranged on the chosen section's id: with none the view is empty.
      limited(" Filter Section ", MSG::SECkey, sectionOf, nullptr, "SECSYSID",
              &MsgFilterFields::sectionCount,
              {"Previous Thread within Section", "Filter Section", "Next Thread within Section"}),
      limited(" Filter Sender ", MSG::FromKey, senderOf, "FROMALPHA", "FROMID",
              &MsgFilterFields::senderCount, {"Previous Sender", "Filter Sender", "Next Sender"}),
      limited(" Filter Receiver ", MSG::ToKey, receiverOf, "TOALPHA", "TOID",
              &MsgFilterFields::receiverCount,
              {"Previous Receiver", "Filter Receiver", "Next Receiver"}),
      {.label = " Search Date ", .key = MSG::DateKey},
      {.label = " Filter Key Word ",
       .source = ViewSource::KeyWordLinks,
       .counts = ViewCounts::KeyWord},
      {.label = " Filter Topic ", .source = ViewSource::TopicLinks, .counts = ViewCounts::Topic},
      {.label = " ", .source = ViewSource::SearchLinks, .counts = ViewCounts::Hits},
  }};
  v[SectionView - 1].alwaysLimited = true;
  return v;
}();

constexpr ViewTable kViews(kMsgViews, msgFile);

// Reads the message a link names into the MsgNmbr buffer; false when gone.
bool readLinkedMessage(uint32_t number) {
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = number;
  return MsgNmbr().get(MSG::IdKey) == 0;
}

// Walks a threads key one record at a time from the key values in the
// buffer (forward) or from behind them (backward), passing over the records
// until the thread itself has come by; the record after it is the
// neighbour. False at the end of the key or when the thread never came by.
bool neighbourThread(int key, uint32_t current, bool forward) {
  auto& t = Threads();
  if (forward)
    t.setFrom(key);
  else
    t.resetFrom(key, std::numeric_limits<store::Position>::max());
  bool seen = false;
  for (;;) {
    int rc = forward ? t.next() : t.previous();
    if (rc != 0) return false;
    if (seen) return true;
    if (t.rec().THREADNUMBER == current) seen = true;
  }
}

}  // namespace

std::string threadHeading(const ThreadsRecord& r) {
  return cutText(std::string(r.ALPHA, sizeof r.ALPHA) + std::string(clip(fieldView(r.BETA))), 50);
}

store::RecordFile& msgViewFile(const MsgViewRequest& view) { return kViews.file(view); }

int msgViewKey(const MsgViewRequest& view) { return kViews.key(view); }

ListRange msgViewRange(const MsgViewRequest& view) { return kViews.range(view); }

void MsgBrowseFilter(int action, const MsgViewRequest& view, ListEngine& list) {
  if (action == 1) {
    if (!kViews.accept(view, readLinkedMessage)) list.setProp(PropReject, 1);
    return;
  }
  if (action == 2 || action == 3) kViews.toEnd(view, action == 3, list);
}

void MsgBrowseFetch(ListEngine& list, const MsgViewRequest& view) { kViews.fetch(list, view); }

uint8_t StepMsgPerson(int button, uint32_t& personId, std::string& lastName, int32_t* receiverCount,
                      int32_t& senderCount, std::string& firstName) {
  bool receiver = receiverCount != nullptr;
  const MsgView& d = kMsgViews[(receiver ? MsgReceiverView : MsgSenderView) - 1];
  if (!stepPersonAlong(MsgNmbr(), d.key, d.alphaField, d.idField, 10, button, personId, lastName,
                       firstName))
    return 0;
  if (receiver)
    *receiverCount = static_cast<int32_t>(Person().rec().TOCOUNT);
  else
    senderCount = static_cast<int32_t>(Person().rec().FROMCOUNT);
  return 1;
}

std::vector<std::string> msgToolbarTips(int view) { return kViews.tips(view); }

namespace {

// Button 2000 or 2002 from the thread (a cleared one when it cannot be
// read) to its neighbour along AlphaKey, or along SecKey within its
// section; the neighbour in the Threads buffer. False at either end or for
// any other button.
bool stepToNeighbour(int button, uint32_t threadNumber, bool inSection) {
  if (button != 2000 && button != 2002) return false;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  if (t.get(THR::ThreadKey) != 0) t.clear();
  uint32_t current = t.rec().THREADNUMBER;
  // The key at the thread's alpha (and section).
  uint32_t section = t.rec().SECSYSID;
  std::string alpha = blankPadded(t.rec().ALPHA);
  t.clear();
  if (inSection) t.rec().SECSYSID = section;
  setField(t.rec().ALPHA, alpha);
  return neighbourThread(inSection ? THR::SecKey : THR::AlphaKey, current, button == 2002);
}

}  // namespace

uint8_t StepSectionThread(int button, uint32_t& threadNumber, uint32_t sectionId,
                          std::string& heading) {
  if (!stepToNeighbour(button, threadNumber, true)) return 0;
  const auto& t = Threads().rec();
  if (t.SECSYSID != sectionId) return 0;
  heading = threadHeading(t);
  threadNumber = t.THREADNUMBER;
  return 1;
}

uint8_t StepThread(int button, uint32_t& threadNumber, std::string& heading, int32_t& threadCount) {
  if (!stepToNeighbour(button, threadNumber, false)) return 0;
  const auto& t = Threads().rec();
  heading = threadHeading(t);
  threadNumber = t.THREADNUMBER;
  threadCount = static_cast<int32_t>(t.MSGCOUNT);
  return 1;
}

bool MsgBrowseLocate(int action, const MsgViewRequest& view, MsgFilterFields& fields,
                     ListEngine& list, int keyCode) {
  switch (action) {
    case MsgTypeAhead: {
      if (view.view != ThreadView && view.view != MsgSenderView && view.view != MsgReceiverView)
        return false;
      std::string typed;
      if (!IncrementStep(keyCode, typed, 10)) return false;
      int key = msgViewKey(view);
      clearAlongKey(MsgNmbr(), key, false);
      auto& m = MsgNmbr().rec();
      if (view.view == ThreadView) {
        fields.threadEntry.clear();
        fields.threadSaved.clear();
        fields.threadCount = 0;
        setField(m.THREADALPHA, typed);
      } else if (view.view == MsgSenderView) {
        dropPersonEntry(fields, false);
        setField(m.FROMALPHA, typed);
      } else {
        dropPersonEntry(fields, true);
        setField(m.TOALPHA, typed);
      }
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      return true;
    }
    case MsgSectionTypeAhead: {
      if (view.view != SectionView) return false;
      std::string typed;
      if (!IncrementStep(keyCode, typed, 10)) return false;
      clearAlongKey(MsgNmbr(), MSG::SECkey, false);
      MsgNmbr().rec().SECSYSID = view.sectionId;
      setField(MsgNmbr().rec().THREADALPHA, typed);
      MsgNmbr().setFrom(MSG::SECkey);
      MsgNmbr().next();
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      return true;
    }
    case MsgLocateDate: {
      // The other key components at their first values: the message number
      // at its highest, so that the locate lands on the newest message of
      // the day (the day's end), not somewhere inside it.
      clearAlongKey(MsgNmbr(), MSG::DateKey, false);
      MsgNmbr().rec().DATE = fields.dateLocator;
      fields.dateLocator = 0;
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      return true;
    }
    case MsgCountView:
      return kViews.count(view, fields, &MsgFilterFields::msgTotal);
    default:
      return false;
  }
}

std::string msgBrowseTitle(int forumType, const std::string& description, uint32_t count) {
  return std::string(forumType == 3 ? " Newsgroup database: " : " Forum database: ") +
         std::string(clip(description)) + " Messages [" + std::to_string(count) + "]";
}

std::string msgFilterLabel(int view) { return kViews.label(view); }

}  // namespace vm
