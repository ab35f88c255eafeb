#include "app/browse/views.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// A text field's bytes as the key holds them: blank-padded (a block
// cleared to zeros reads as blanks).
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

// The person a view restricts to: its id and alpha field of the view block.
struct Restriction {
  uint32_t id = 0;
  std::string alpha;
};
Restriction restrictionOf(const MailViewRequest& v) {
  switch (v.view) {
    case PartnerView:
      return {v.pairId, raw(v.pairAlpha)};
    case SenderView:
      return {v.fromId, raw(v.fromAlpha)};
    case ReceiverView:
      return {v.toId, raw(v.toAlpha)};
    default:
      return {};
  }
}

// Puts a person's alpha and id into the key fields of the kind.
void putPerson(int kind, const std::string& alpha, uint32_t id) {
  auto& m = Mail().rec();
  switch (kind) {
    case PartnerKind:
      setField(m.PAIRALPHA, alpha);
      m.PAIRID = id;
      break;
    case SenderKind:
      setField(m.FROMALPHA, alpha);
      m.FROMID = id;
      break;
    case ReceiverKind:
      setField(m.TOALPHA, alpha);
      m.TOID = id;
      break;
  }
}

int kindOfView(int view) {
  switch (view) {
    case PartnerView:
      return PartnerKind;
    case SenderView:
      return SenderKind;
    case ReceiverView:
      return ReceiverKind;
    default:
      return 0;
  }
}

int keyOfKind(int kind) {
  switch (kind) {
    case SenderKind:
      return MAI::FromKey;
    case ReceiverKind:
      return MAI::ToKey;
    default:
      return MAI::PairKey;
  }
}

std::size_t alphaLength(int kind) { return kind == PartnerKind ? 25 : 10; }

// Reads the mail a link names into the Mail buffer; false when it is gone.
bool readLinkedMail(uint32_t id) {
  Mail().clear();
  Mail().rec().MAILID = id;
  return Mail().get(MAI::IdKey) == 0;
}

std::string cut(std::string_view s, std::size_t n) { return std::string(clip(s.substr(0, n))); }

}  // namespace

bool wordIndexed() { return Mem.IndexType == 1; }

store::RecordFile& mailViewFile(const MailViewRequest& view) {
  switch (view.view) {
    case KeyWordView:
      return wordIndexed() ? static_cast<store::RecordFile&>(MasIdx()) : SIndex();
    case TopicView:
      return SIndex();
    case SearchView:
      return Search();
    default:
      return Mail();
  }
}

int mailViewKey(const MailViewRequest& view) {
  switch (view.view) {
    case SubjectView:
      return MAI::SubjectKey;
    case PartnerView:
      return MAI::PairKey;
    case SenderView:
      return MAI::FromKey;
    case ReceiverView:
      return MAI::ToKey;
    case KeyWordView:
      return wordIndexed() ? MAS::by_WordId : SIN::IdKey;
    case TopicView:
      return SIN::IdKey;
    case SearchView:
      return SEA::IdKey;
    default:
      return MAI::DateKey;
  }
}

ListRange mailViewRange(const MailViewRequest& view) {
  ListRange r;
  const auto& mail = Mail().decl();
  Restriction p = restrictionOf(view);
  switch (view.view) {
    case PartnerView:
    case SenderView:
    case ReceiverView: {
      if (p.id == 0) break;
      static const char* alpha[] = {"PAIRALPHA", "FROMALPHA", "TOALPHA"};
      static const char* id[] = {"PAIRID", "FROMID", "TOID"};
      int i = view.view - PartnerView;
      r.field = mail.fieldIndex(alpha[i]);
      r.value = p.alpha;
      r.option = 0;
      r.field2 = mail.fieldIndex(id[i]);
      r.value2 = raw(p.id);
      break;
    }
    case KeyWordView:
      // No key word chosen: an id no link carries, so the view is empty
      // without a read through every link.
      if (wordIndexed()) {
        r.field = MasIdx().decl().fieldIndex("WORDID");
      } else {
        r.field = SIndex().decl().fieldIndex("ID");
      }
      r.value = raw(view.keyWordId);
      break;
    case TopicView:
      r.field = SIndex().decl().fieldIndex("ID");
      r.value = raw(view.topicId);
      break;
    default:
      break;
  }
  return r;
}

void MailBrowseFilter(int action, const MailViewRequest& view, ListEngine& list) {
  if (action == AcceptRecord) {
    bool accept = true;
    Restriction p = restrictionOf(view);
    auto& m = Mail().rec();
    switch (view.view) {
      case PartnerView:
        accept = p.id == 0 || m.PAIRID == p.id;
        break;
      case SenderView:
        accept = p.id == 0 || (raw(m.FROMALPHA) == p.alpha && m.FROMID == p.id);
        break;
      case ReceiverView:
        accept = p.id == 0 || (raw(m.TOALPHA) == p.alpha && m.TOID == p.id);
        break;
      case KeyWordView:
        if (wordIndexed()) {
          accept = view.keyWordId != 0 && MasIdx().rec().WORDID == view.keyWordId &&
                   readLinkedMail(MasIdx().rec().SYSID);
        } else {
          accept = view.keyWordId != 0 && SIndex().rec().ID == view.keyWordId &&
                   readLinkedMail(SIndex().rec().MSGNUMBER);
        }
        break;
      case TopicView:
        accept = view.topicId != 0 && SIndex().rec().ID == view.topicId &&
                 readLinkedMail(SIndex().rec().MSGNUMBER);
        break;
      case SearchView:
        accept = readLinkedMail(Search().rec().ID);
        break;
      default:
        break;
    }
    if (!accept) list.setProp(PropReject, 1);
    return;
  }
  if (action != FirstRecord && action != LastRecord) return;
  bool last = action == LastRecord;
  store::RecordFile& file = mailViewFile(view);
  int key = mailViewKey(view);
  clearAlongKey(file, key, last);
  switch (view.view) {
    case PartnerView:
    case SenderView:
    case ReceiverView: {
      Restriction p = restrictionOf(view);
      if (p.id != 0) putPerson(kindOfView(view.view), p.alpha, p.id);
      break;
    }
    case KeyWordView:
      if (wordIndexed())
        MasIdx().rec().WORDID = view.keyWordId;
      else
        SIndex().rec().ID = view.keyWordId;
      break;
    case TopicView:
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

void MailBrowseFetch(ListEngine& list, const MailViewRequest& view) {
  if (view.view == DateView) list.setProp(PropDateView, 1);
  TC_BROWSE(list, mailViewFile(view), mailViewKey(view), mailViewRange(view));
}

uint8_t StepMailPerson(int button, uint32_t& personId, std::string& lastName, int kind,
                       int32_t& count, std::string& firstName) {
  if (button != PreviousPerson && button != NextPerson) return 0;
  if (kind != SenderKind && kind != ReceiverKind && kind != PartnerKind) return 0;
  auto& per = Person();
  per.clear();
  per.rec().PERSONID = personId;
  if (per.get(PER::PersonKey) != 0) per.clear();
  int key = keyOfKind(kind);
  std::size_t n = alphaLength(kind);
  bool next = button == NextPerson;
  // Before the person's newest mail (previous) or after its oldest (next).
  clearAlongKey(Mail(), key, next);
  putPerson(kind, cut(fieldView(per.rec().LASTNAME), n), per.rec().PERSONID);
  Mail().setFrom(key);
  int rc = next ? Mail().previous() : Mail().next();
  if (rc == 0) rc = next ? Mail().next() : Mail().previous();
  if (rc != 0) return 0;
  auto& m = Mail().rec();
  uint32_t other = kind == SenderKind ? m.FROMID : kind == ReceiverKind ? m.TOID : m.PAIRID;
  per.clear();
  per.rec().PERSONID = other;
  if (per.get(PER::PersonKey) != 0) return 0;
  // The new person's first mail along the key.
  clearAlongKey(Mail(), key, false);
  putPerson(kind, cut(fieldView(per.rec().LASTNAME), n), per.rec().PERSONID);
  Mail().setFrom(key);
  if (Mail().next() != 0) return 0;
  lastName = cut(fieldView(per.rec().LASTNAME), 25);
  firstName = cut(fieldView(per.rec().FIRSTNAME), 25);
  personId = per.rec().PERSONID;
  count = static_cast<int32_t>(kind == SenderKind     ? per.rec().FROMCOUNT
                               : kind == ReceiverKind ? per.rec().TOCOUNT
                                                      : per.rec().FROMCOUNT + per.rec().TOCOUNT);
  return 1;
}

bool MailBrowseLocate(int action, const MailViewRequest& view, MailFilterFields& fields,
                      ListEngine& list, int keyCode) {
  switch (action) {
    case TypeAhead: {
      if (view.view < SubjectView || view.view > ReceiverView) return false;
      std::string typed;
      if (!IncrementStep(keyCode, typed, 10)) return false;
      int key = mailViewKey(view);
      clearAlongKey(Mail(), key, false);
      auto& m = Mail().rec();
      switch (view.view) {
        case SubjectView:
          setField(m.SUBJECT, typed);
          break;
        case PartnerView:
          fields.partnerEntry.clear();
          fields.partnerSaved.clear();
          setField(m.PAIRALPHA, typed);
          break;
        case SenderView:
          fields.senderEntry.clear();
          fields.senderSaved.clear();
          fields.senderFirst.clear();
          fields.senderCount = 0;
          setField(m.FROMALPHA, typed);
          break;
        case ReceiverView:
          fields.receiverEntry.clear();
          fields.receiverSaved.clear();
          fields.receiverFirst.clear();
          fields.receiverCount = 0;
          setField(m.TOALPHA, typed);
          break;
      }
      Mail().setFrom(key);
      Mail().next();
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      return true;
    }
    case LocateDate: {
      clearAlongKey(Mail(), MAI::DateKey, false);
      Mail().rec().DATE = fields.dateLocator;
      Mail().setFrom(MAI::DateKey);
      Mail().next();
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      fields.dateLocator = 0;
      return true;
    }
    case CountView: {
      uint32_t c = 0;
      switch (view.view) {
        case DateView:
        case SubjectView:
          c = fields.mailTotal;
          break;
        case PartnerView:
          c = view.pairId ? fields.partnerCount : fields.mailTotal;
          break;
        case SenderView:
          c = view.fromId ? fields.senderCount : fields.mailTotal;
          break;
        case ReceiverView:
          c = view.toId ? fields.receiverCount : fields.mailTotal;
          break;
        case KeyWordView:
          c = view.keyWordId ? fields.keyWordCount : 0;
          break;
        case TopicView:
          c = view.topicId ? fields.topicCount : 0;
          break;
        case SearchView:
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

std::string mailBrowseTitle(const std::string& description, uint32_t count) {
  return " Mail database: " + std::string(clip(description)) + " [" + std::to_string(count) + "]";
}

std::string mailFilterLabel(int view) {
  static const char* labels[] = {
      "Search Date:",     "Filter Subject:", "Filter Partner:", "Filter Sender:",
      "Filter Receiver:", "Filter KeyWord:", "Filter Topic:",   " "};
  return view >= 1 && view <= MailViewCount ? labels[view - 1] : "";
}

}  // namespace vm
