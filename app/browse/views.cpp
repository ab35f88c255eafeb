/*
 * Describes the mail browse's eight views as rows of a constant table and answers the browse's
 * questions from it. File, key, range, accept test, end positioning, count, label and tips go
 * through kViews; person stepping reads the table row directly, and type-ahead and date search
 * seek in the Mail file themselves. The calls share the global record buffers, so a seek or an
 * accept test replaces what the Mail buffer held.
 */
#include "app/browse/views.h"

#include <array>

#include "app/browse/view_table.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "lib/files/services.h"
#include "platform/core/text.h"

namespace vm {
namespace {

using MailView = ViewDef<MailViewRequest, MailFilterFields>;

// The alpha is padded to its full field width because the range and the accept test use it as the
// key holds it. An id of 0 means no limit, whatever the alpha says.
ViewLimit partnerOf(const MailViewRequest& v) { return {v.pairId, blankPadded(v.pairAlpha)}; }
ViewLimit senderOf(const MailViewRequest& v) { return {v.fromId, blankPadded(v.fromAlpha)}; }
ViewLimit receiverOf(const MailViewRequest& v) { return {v.toId, blankPadded(v.toAlpha)}; }

store::RecordFile& mailFile() { return Mail(); }

// A view limited to a person: ranged with option 0.
constexpr MailView personView(const char* label, int key,
                              ViewLimit (*limit)(const MailViewRequest&), const char* alphaField,
                              const char* idField, uint32_t MailFilterFields::*count,
                              std::array<const char*, 3> tips) {
  return limitedView(label, key, limit, alphaField, idField, 0, count, tips);
}

// The eight views (views.h). Persons are ranged on alpha and id.
constexpr std::array<MailView, MailViewCount> kMailViews = [] {
  // Position gives the view number: view n is row n - 1, so the rows must keep this order.
  // personView has no argument for acceptsOnId, hence the separate assignment after the table.
  std::array<MailView, MailViewCount> v{{
      {.label = "Search Date:", .key = MAI::DateKey, .dateOrder = true},
      {.label = "Filter Subject:", .key = MAI::SubjectKey},
      personView("Filter Partner:", MAI::PairKey, partnerOf, "PAIRALPHA", "PAIRID",
                 &MailFilterFields::partnerCount,
                 {"Previous Mail Partner", "Filter Mail Partner", "Next Mail Partner"}),
      personView("Filter Sender:", MAI::FromKey, senderOf, "FROMALPHA", "FROMID",
                 &MailFilterFields::senderCount,
                 {"Previous Sender", "Filter Sender", "Next Sender"}),
      personView("Filter Receiver:", MAI::ToKey, receiverOf, "TOALPHA", "TOID",
                 &MailFilterFields::receiverCount,
                 {"Previous Receiver", "Filter Receiver", "Next Receiver"}),
      {.label = "Filter KeyWord:",
       .source = ViewSource::KeyWordLinks,
       .counts = ViewCounts::KeyWord},
      {.label = "Filter Topic:", .source = ViewSource::TopicLinks, .counts = ViewCounts::Topic},
      {.label = " ", .source = ViewSource::SearchLinks, .counts = ViewCounts::Hits},
  }};
  // The partner's rows are accepted on its id.
  v[PartnerView - 1].acceptsOnId = true;
  return v;
}();

// Keeps a reference to kMailViews rather than a copy, so the array must live as long as the table.
constexpr ViewTable kViews(kMailViews, mailFile);

// Reads the mail a link names into the Mail buffer; false when it is gone.
bool readLinkedMail(uint32_t id) {
  Mail().clear();
  Mail().rec().MAILID = id;
  return Mail().get(MAI::IdKey) == 0;
}

}  // namespace

// Chooses file, key, range field and accept test of the key word view together; the answer must
// not change while a list is running on that view.
bool wordIndexed() { return Mem.IndexType == 1; }

store::RecordFile& mailViewFile(const MailViewRequest& view) { return kViews.file(view); }

int mailViewKey(const MailViewRequest& view) { return kViews.key(view); }

ListRange mailViewRange(const MailViewRequest& view) { return kViews.range(view); }

void MailBrowseFilter(int action, const MailViewRequest& view, ListEngine& list) {
  // Acceptance sets nothing, only a rejection is reported. For link views the test also loads the
  // linked mail.
  if (action == AcceptRecord) {
    if (!kViews.accept(view, readLinkedMail)) list.setProp(PropReject, 1);
    return;
  }
  // For LastRecord in the sender view with fromId 42, toEnd puts the sender's alpha and 42 over
  // the key's last values, then reads backwards to reach that sender's last mail.
  if (action == FirstRecord || action == LastRecord) kViews.toEnd(view, action == LastRecord, list);
}

void MailBrowseFetch(ListEngine& list, const MailViewRequest& view) { kViews.fetch(list, view); }

uint8_t StepMailPerson(int button, uint32_t& personId, std::string& lastName, int kind,
                       int32_t& count, std::string& firstName) {
  if (button != PreviousPerson && button != NextPerson) return 0;
  if (kind != SenderKind && kind != ReceiverKind && kind != PartnerKind) return 0;
  const MailView& d = kMailViews[kind == PartnerKind  ? PartnerView - 1
                                 : kind == SenderKind ? SenderView - 1
                                                      : ReceiverView - 1];
  // The last name is cut to the alpha's width in the view block: 25 for the partner, 10 for sender
  // and receiver. On failure the caller's id, names and count stay as they were.
  if (!stepPersonAlong(Mail(), d.key, d.alphaField, d.idField, kind == PartnerKind ? 25 : 10,
                       button, personId, lastName, firstName))
    return 0;
  const auto& per = Person().rec();
  // The step leaves the new person in the Person buffer. A partner counts both directions: 3 sent
  // and 4 received give 7.
  count = static_cast<int32_t>(kind == SenderKind     ? per.FROMCOUNT
                               : kind == ReceiverKind ? per.TOCOUNT
                                                      : per.FROMCOUNT + per.TOCOUNT);
  return 1;
}

// Only the partner, sender and receiver rows carry tips; other views give an empty list.
std::vector<std::string> mailToolbarTips(int view) { return kViews.tips(view); }

bool MailBrowseLocate(int action, const MailViewRequest& view, MailFilterFields& fields,
                      ListEngine& list, int keyCode) {
  switch (action) {
    case TypeAhead: {
      // Relies on the subject, partner, sender and receiver views being numbered in a row.
      if (view.view < SubjectView || view.view > ReceiverView) return false;
      std::string typed;
      if (!IncrementStep(keyCode, typed, 10)) return false;
      int key = mailViewKey(view);
      // Must come before the typed text is set, as it clears the buffer. The key's other parts
      // then hold their first values, so the read starts ahead of the records matching the text.
      clearAlongKey(Mail(), key, false);
      auto& m = Mail().rec();
      switch (view.view) {
        case SubjectView:
          setField(m.SUBJECT, typed);
          break;
        case PartnerView:
          // The typed letters replace the partner entered earlier, so both the entry and its saved
          // copy are emptied.
          fields.partnerEntry.clear();
          fields.partnerSaved.clear();
          setField(m.PAIRALPHA, typed);
          break;
        case SenderView:
          dropPersonEntry(fields, false);
          setField(m.FROMALPHA, typed);
          break;
        case ReceiverView:
          dropPersonEntry(fields, true);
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
      // Seeks along DateKey whatever the view, where type-ahead takes the view's own key.
      clearAlongKey(Mail(), MAI::DateKey, false);
      Mail().rec().DATE = fields.dateLocator;
      Mail().setFrom(MAI::DateKey);
      Mail().next();
      list.setProp(PropState, ListRestart);
      list.setProp(PropLocate, 1);
      fields.dateLocator = 0;
      return true;
    }
    case CountView:
      // The total is also the fallback for a person view without a choice: with fromId 0 the
      // sender view shows mailTotal, otherwise senderCount.
      return kViews.count(view, fields, &MailFilterFields::mailTotal);
    default:
      return false;
  }
}

std::string mailBrowseTitle(const std::string& description, uint32_t count) {
  return " Mail database: " + std::string(clip(description)) + " [" + std::to_string(count) + "]";
}

std::string mailFilterLabel(int view) { return kViews.label(view); }

}  // namespace vm
