#include "app/browse/forum_views.h"

#include <cstring>
#include <limits>

#include "app/browse/views.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// Clears the buffer and puts every component of the key at the value that
// sorts first along it (last when asked), each in its own direction.
void clearAlongKey(store::RecordFile& file, int key, bool last) {
  file.clear();
  store::setKeyExtremes(file.buffer(), file.decl(), key, last);
}

// A text field's bytes as the key holds them: blank-padded.
template <std::size_t N>
std::string raw(const char (&field)[N]) {
  std::string s(field, N);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}
std::string raw(uint32_t value) {
  std::string s(sizeof value, '\0');
  std::memcpy(s.data(), &value, sizeof value);
  return s;
}

std::string cut(std::string_view s, std::size_t n) { return std::string(clip(s.substr(0, n))); }

// Reads the message a link names into the MsgNmbr buffer; false when gone.
bool readLinkedMessage(uint32_t number) {
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = number;
  return MsgNmbr().get(MSG::IdKey) == 0;
}

// The person restriction of views 4 and 5.
struct Restriction {
  uint32_t id = 0;
  std::string alpha;
};
Restriction restrictionOf(const MsgViewRequest& v) {
  if (v.view == MsgSenderView) return {v.fromId, raw(v.fromAlpha)};
  if (v.view == MsgReceiverView) return {v.toId, raw(v.toAlpha)};
  return {};
}

void putPerson(bool receiver, const std::string& alpha, uint32_t id) {
  auto& m = MsgNmbr().rec();
  if (receiver) {
    setField(m.TOALPHA, alpha);
    m.TOID = id;
  } else {
    setField(m.FROMALPHA, alpha);
    m.FROMID = id;
  }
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
  return cut(std::string(r.ALPHA, sizeof r.ALPHA) + std::string(clip(fieldView(r.BETA))), 50);
}

store::RecordFile& msgViewFile(const MsgViewRequest& view) {
  switch (view.view) {
    case MsgKeyWordView:
      return wordIndexed() ? static_cast<store::RecordFile&>(MasIdx()) : SIndex();
    case MsgTopicView:
      return SIndex();
    case MsgSearchView:
      return Search();
    default:
      return MsgNmbr();
  }
}

int msgViewKey(const MsgViewRequest& view) {
  switch (view.view) {
    case ThreadView:
      return MSG::Threadkey;
    case SectionView:
      return MSG::SECkey;
    case MsgSenderView:
      return MSG::FromKey;
    case MsgReceiverView:
      return MSG::ToKey;
    case MsgDateView:
      return MSG::DateKey;
    case MsgKeyWordView:
      return wordIndexed() ? MAS::by_WordId : SIN::IdKey;
    case MsgTopicView:
      return SIN::IdKey;
    case MsgSearchView:
      return SEA::IdKey;
    default:
      return MSG::IdKey;
  }
}

ListRange msgViewRange(const MsgViewRequest& view) {
  ListRange r;
  const auto& msg = MsgNmbr().decl();
  switch (view.view) {
    case ThreadView:
      if (view.threadNumber == 0) break;
      r.field = msg.fieldIndex("THREADALPHA");
      r.value = raw(view.threadAlpha);
      r.option = 1;
      r.field2 = msg.fieldIndex("THREADNUMBER");
      r.value2 = raw(view.threadNumber);
      break;
    case SectionView:
      // Always ranged: with no section chosen (id 0) the view is empty.
      r.field = msg.fieldIndex("SECSYSID");
      r.value = raw(view.sectionId);
      break;
    case MsgSenderView:
    case MsgReceiverView: {
      Restriction p = restrictionOf(view);
      if (p.id == 0) break;
      bool receiver = view.view == MsgReceiverView;
      r.field = msg.fieldIndex(receiver ? "TOALPHA" : "FROMALPHA");
      r.value = p.alpha;
      r.option = 1;
      r.field2 = msg.fieldIndex(receiver ? "TOID" : "FROMID");
      r.value2 = raw(p.id);
      break;
    }
    case MsgKeyWordView:
      r.field =
          wordIndexed() ? MasIdx().decl().fieldIndex("WORDID") : SIndex().decl().fieldIndex("ID");
      r.value = raw(view.keyWordId);
      break;
    case MsgTopicView:
      r.field = SIndex().decl().fieldIndex("ID");
      r.value = raw(view.topicId);
      break;
    default:
      break;
  }
  return r;
}

void MsgBrowseFilter(int action, const MsgViewRequest& view, ListEngine& list) {
  if (action == 1) {
    bool accept = true;
    const auto& m = MsgNmbr().rec();
    switch (view.view) {
      case ThreadView:
        accept = view.threadNumber == 0 || (raw(m.THREADALPHA) == raw(view.threadAlpha) &&
                                            m.THREADNUMBER == view.threadNumber);
        break;
      case SectionView:
        accept = view.sectionId == 0 || m.SECSYSID == view.sectionId;
        break;
      case MsgSenderView:
      case MsgReceiverView: {
        Restriction p = restrictionOf(view);
        bool receiver = view.view == MsgReceiverView;
        accept = p.id == 0 || ((receiver ? raw(m.TOALPHA) : raw(m.FROMALPHA)) == p.alpha &&
                               (receiver ? m.TOID : m.FROMID) == p.id);
        break;
      }
      case MsgKeyWordView:
        if (wordIndexed())
          accept = view.keyWordId != 0 && MasIdx().rec().WORDID == view.keyWordId &&
                   readLinkedMessage(MasIdx().rec().SYSID);
        else
          accept = view.keyWordId != 0 && SIndex().rec().ID == view.keyWordId &&
                   readLinkedMessage(SIndex().rec().MSGNUMBER);
        break;
      case MsgTopicView:
        accept = view.topicId != 0 && SIndex().rec().ID == view.topicId &&
                 readLinkedMessage(SIndex().rec().MSGNUMBER);
        break;
      case MsgSearchView:
        accept = readLinkedMessage(Search().rec().ID);
        break;
      default:
        break;
    }
    if (!accept) list.setProp(PropReject, 1);
    return;
  }
  if ((action != 2 && action != 3) || view.view < ThreadView || view.view > MsgSearchView) return;
  bool last = action == 3;
  store::RecordFile& file = msgViewFile(view);
  int key = msgViewKey(view);
  clearAlongKey(file, key, last);
  auto& m = MsgNmbr().rec();
  switch (view.view) {
    case ThreadView:
      if (view.threadNumber != 0) {
        setField(m.THREADALPHA, raw(view.threadAlpha));
        m.THREADNUMBER = view.threadNumber;
      }
      break;
    case SectionView:
      m.SECSYSID = view.sectionId;
      break;
    case MsgSenderView:
    case MsgReceiverView: {
      Restriction p = restrictionOf(view);
      if (p.id != 0) putPerson(view.view == MsgReceiverView, p.alpha, p.id);
      break;
    }
    case MsgKeyWordView:
      if (wordIndexed())
        MasIdx().rec().WORDID = view.keyWordId;
      else
        SIndex().rec().ID = view.keyWordId;
      break;
    case MsgTopicView:
      SIndex().rec().ID = view.topicId;
      break;
    default:
      break;
  }
  file.setFrom(key);
  if (last)
    file.previous();
  else
    file.next();
  list.setProp(PropState, ListRestart);
  list.setProp(PropLocate, 1);
}

void MsgBrowseFetch(ListEngine& list, const MsgViewRequest& view) {
  TC_BROWSE(list, msgViewFile(view), msgViewKey(view), msgViewRange(view));
}

uint8_t StepMsgPerson(int button, uint32_t& personId, std::string& lastName, int32_t* receiverCount,
                      int32_t& senderCount, std::string& firstName) {
  if (button != 2000 && button != 2002) return 0;
  bool receiver = receiverCount != nullptr;
  int key = receiver ? MSG::ToKey : MSG::FromKey;
  auto& per = Person();
  per.clear();
  per.rec().PERSONID = personId;
  if (per.get(PER::PersonKey) != 0) per.clear();
  bool next = button == 2002;
  // Before the person's first message (previous) or after its last (next).
  clearAlongKey(MsgNmbr(), key, next);
  putPerson(receiver, cut(fieldView(per.rec().LASTNAME), 10), per.rec().PERSONID);
  MsgNmbr().setFrom(key);
  int rc = next ? MsgNmbr().previous() : MsgNmbr().next();
  if (rc == 0) rc = next ? MsgNmbr().next() : MsgNmbr().previous();
  if (rc != 0) return 0;
  const auto& m = MsgNmbr().rec();
  per.clear();
  per.rec().PERSONID = receiver ? m.TOID : m.FROMID;
  if (per.get(PER::PersonKey) != 0) return 0;
  // The new person's first message along the key.
  clearAlongKey(MsgNmbr(), key, false);
  putPerson(receiver, cut(fieldView(per.rec().LASTNAME), 10), per.rec().PERSONID);
  MsgNmbr().setFrom(key);
  if (MsgNmbr().next() != 0) return 0;
  lastName = cut(fieldView(per.rec().LASTNAME), 25);
  firstName = cut(fieldView(per.rec().FIRSTNAME), 25);
  personId = per.rec().PERSONID;
  if (receiver)
    *receiverCount = static_cast<int32_t>(per.rec().TOCOUNT);
  else
    senderCount = static_cast<int32_t>(per.rec().FROMCOUNT);
  return 1;
}

uint8_t StepSectionThread(int button, uint32_t& threadNumber, uint32_t sectionId,
                          std::string& heading) {
  if (button != 2000 && button != 2002) return 0;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  if (t.get(THR::ThreadKey) != 0) t.clear();
  uint32_t current = t.rec().THREADNUMBER;
  // SecKey at the thread's section and alpha.
  uint32_t section = t.rec().SECSYSID;
  std::string alpha = raw(t.rec().ALPHA);
  t.clear();
  t.rec().SECSYSID = section;
  setField(t.rec().ALPHA, alpha);
  if (!neighbourThread(THR::SecKey, current, button == 2002)) return 0;
  if (t.rec().SECSYSID != sectionId) return 0;
  heading = threadHeading(t.rec());
  threadNumber = t.rec().THREADNUMBER;
  return 1;
}

uint8_t StepThread(int button, uint32_t& threadNumber, std::string& heading, int32_t& threadCount) {
  if (button != 2000 && button != 2002) return 0;
  auto& t = Threads();
  t.clear();
  t.rec().THREADNUMBER = threadNumber;
  if (t.get(THR::ThreadKey) != 0) t.clear();
  uint32_t current = t.rec().THREADNUMBER;
  std::string alpha = raw(t.rec().ALPHA);
  t.clear();
  setField(t.rec().ALPHA, alpha);
  if (!neighbourThread(THR::AlphaKey, current, button == 2002)) return 0;
  heading = threadHeading(t.rec());
  threadNumber = t.rec().THREADNUMBER;
  threadCount = static_cast<int32_t>(t.rec().MSGCOUNT);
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
        fields.senderEntry.clear();
        fields.senderSaved.clear();
        fields.senderFirst.clear();
        fields.senderCount = 0;
        setField(m.FROMALPHA, typed);
      } else {
        fields.receiverEntry.clear();
        fields.receiverSaved.clear();
        fields.receiverFirst.clear();
        fields.receiverCount = 0;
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
    case MsgCountView: {
      uint32_t c = 0;
      switch (view.view) {
        case MsgNoView:
        case MsgDateView:
          c = fields.msgTotal;
          break;
        case ThreadView:
          c = view.threadNumber ? fields.threadCount : fields.msgTotal;
          break;
        case SectionView:
          c = fields.sectionCount;
          break;
        case MsgSenderView:
          c = view.fromId ? fields.senderCount : fields.msgTotal;
          break;
        case MsgReceiverView:
          c = view.toId ? fields.receiverCount : fields.msgTotal;
          break;
        case MsgKeyWordView:
          c = view.keyWordId ? fields.keyWordCount : 0;
          break;
        case MsgTopicView:
          c = view.topicId ? fields.topicCount : 0;
          break;
        case MsgSearchView:
          c = fields.searchTotal;
          break;
        default:
          return false;
      }
      fields.viewCount = c;
      return true;
    }
    default:
      return false;
  }
}

std::string msgBrowseTitle(int forumType, const std::string& description, uint32_t count) {
  return std::string(forumType == 3 ? " Newsgroup database: " : " Forum database: ") +
         std::string(clip(description)) + " Messages [" + std::to_string(count) + "]";
}

std::string msgFilterLabel(int view) {
  static const char* labels[] = {" Search MsgNo ",    " Filter Thread ",   " Filter Section ",
                                 " Filter Sender ",   " Filter Receiver ", " Search Date ",
                                 " Filter Key Word ", " Filter Topic ",    " "};
  return view >= 1 && view <= MsgViewCount ? labels[view - 1] : "";
}

}  // namespace vm
