/*
 * Feeds the find windows one mail or forum message at a time, in the order and limits of the
 * browse's current view. StandardFind fetches the view and keeps it, then calls position(), which
 * picks the file and key and sets the start, and then read() over and over until it returns false.
 * Views over Mail or MsgNmbr step that file directly; key-word, topic and search views step a file
 * of links or hits and look each record up by its id. The place in the walk lives in the shared
 * record files, not in the source object, so moving one of them elsewhere loses it.
 */
#include "app/browse/find_walk.h"

#include <cstring>

#include "app/browse/forum_views.h"
#include "app/browse/views.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {

// The values go to FindKind's members by position, so their order here must follow its
// declaration.
const FindKind kMailFindKind = {"MailFind",
                                "BrowseMail",
                                " Mail text/Mail subject",
                                " Mail subject only",
                                " Newest mail",
                                " Oldest mail",
                                "Start search with newest mail message",
                                "Start search with oldest mail message",
                                5};

const FindKind kTextFindKind = {"FindText",
                                "BrowseMsgNmbr",
                                " Msgtext/Thread subject",
                                " Thread subject only",
                                " Newest msg",
                                " Oldest msg",
                                "Start search with newest message",
                                "Start search with oldest message",
                                4};

// The result refers to the memo of the shared MsgText record, whose content changes with the next
// read there; StandardFind::compare copies it at once. When no text is stored under the id, the
// record is cleared again, so nothing left by the failed read is searched.
const std::string& FindSource::text(uint32_t id) {
  auto& t = MsgText();
  t.clear();
  t.rec().MSGNUMBER = id;
  if (t.get(TXT::IdKey) != 0) t.clear();
  return t.memo(TXT::MSGTEXT);
}

namespace {

// A text field as its key holds it: blank-padded (zeros read as blanks).
template <std::size_t N>
std::string padded(const char (&field)[N]) {
  // The explicit length takes in the whole field, zeros included, so fields filled in different
  // ways compare equal: "AB" followed by two zeros and "AB" followed by two blanks both become
  // "AB" and two blanks.
  std::string s(field, N);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

// Every component of the key at the value that sorts first along it, or
// last; the caller then puts the range's own fields in.
void clearAlongKey(store::RecordFile& file, int key, bool last) {
  // Key components the caller leaves alone stay at their extreme. With only a person's fields
  // filled in, next() therefore starts at that person's first record, and previous(), after last =
  // true, at the last one.
  file.clear();
  store::setKeyExtremes(file.buffer(), file.decl(), key, last);
}

// Returns 0 when a record was read. The direction is that of the key, not of time: along a
// newest-first date key, forward goes to older records.
int step(store::RecordFile& file, bool backward) {
  return backward ? file.previous() : file.next();
}

// The dates of the first and last record along a date key that runs from
// the newest date down.
template <class DateOf>
void newestFirstBounds(store::RecordFile& file, int key, DateOf date, int32_t& oldest,
                       int32_t& newest) {
  // Dates 300, 200, 100 in key order give newest 300 from next() and oldest 100 from previous().
  // An empty file leaves both at 0, which StandardFind::open replaces with today. This moves the
  // file's position, so the walk has to be positioned afterwards.
  oldest = newest = 0;
  clearAlongKey(file, key, false);
  file.setFrom(key);
  if (file.next() != 0) return;
  newest = date();
  clearAlongKey(file, key, true);
  file.setFrom(key);
  if (file.previous() == 0) oldest = date();
}

// The walk over a key word's or topic's links: SIndex by its IdKey, or the
// word index's MasIdx entries of a word (the professional engine hands a
// word id over in the view block).
class LinkWalk {
 public:
  void position(uint32_t id, bool words, bool backward) {
    // The id is kept here because each step overwrites the file's record, and read() needs it to
    // see where the links of this id end.
    id_ = id;
    words_ = words;
    store::RecordFile& f = file();
    clearAlongKey(f, key(), backward);
    if (words_)
      MasIdx().rec().WORDID = id;
    else
      SIndex().rec().ID = id;
    f.setFrom(key());
  }
  // The next link's message id; false at the end of the id's links.
  bool read(bool backward, uint32_t& message) {
    // Links of one id lie together along the key, so the first link with another id ends the walk.
    // With id 5 and links of 5, 5 and 7, the third call returns false and leaves message
    // unchanged. An id of 0 is compared like any other here, unlike in the person views.
    if (step(file(), backward) != 0) return false;
    if (words_) {
      if (MasIdx().rec().WORDID != id_) return false;
      message = MasIdx().rec().SYSID;
    } else {
      if (SIndex().rec().ID != id_) return false;
      message = SIndex().rec().MSGNUMBER;
    }
    return true;
  }

 private:
  store::RecordFile& file() {
    // The cast gives both branches the common base type; the conditional operator could not join
    // two different file types without it.
    return words_ ? static_cast<store::RecordFile&>(MasIdx()) : SIndex();
  }
  int key() const { return words_ ? MAS::by_WordId : SIN::IdKey; }
  uint32_t id_ = 0;
  bool words_ = false;
};

// The walk over the professional search's hits, from the browse's current
// message in both directions (from the ends when there is none).
void positionSearch(uint32_t current, bool backward) {
  clearAlongKey(Search(), SEA::IdKey, backward);
  if (current != 0) Search().rec().ID = current;
  Search().setFrom(SEA::IdKey);
}

// No range check is needed: the walk covers whatever Search holds and ends with the file.
bool readSearch(bool backward, uint32_t& message) {
  if (step(Search(), backward) != 0) return false;
  message = Search().rec().ID;
  return true;
}

// ---- MAILFIND ----

class MailFindSource : public FindSource {
 public:
  const FindKind& kind() const override { return kMailFindKind; }
  std::vector<int> files() const override {
    std::vector<int> f = {13, 4, 32, 9};  // Mail, MsgText, Search, SIndex
    // MasIdx is read just by key-word walks through the word index, which position() chooses by
    // the same wordIndexed() test.
    if (wordIndexed()) f.push_back(29);   // MasIdx
    return f;
  }
  // block_ takes what the browse hands over, while position() and read() work from copy_. A fetch
  // alone thus leaves the walk's limits untouched until keepView() is called.
  void fetchView() override { MailViewHandOver(FetchView, block_); }
  // Must be asked between fetchView() and keepView(), as afterwards both blocks are equal. Only
  // the view's number counts: another partner within the same view is no change, and StandardFind
  // then does not reposition for it.
  bool viewChanged() const override { return block_.view != copy_.view; }
  void keepView() override { copy_ = block_; }
  int viewNumber() const override { return copy_.view; }
  uint32_t viewCount() const override { return copy_.count; }

  // The dates are ignored for mail: StandardFind::tick skips mails outside the range, so they are
  // still read and counted.
  void position(bool backward, int32_t, int32_t) override {
    switch (copy_.view) {
      case KeyWordView:
        links_.position(copy_.keyWordId, wordIndexed(), backward);
        return;
      case TopicView:
        // Topics are linked through SIndex even when the word index is in use, hence the fixed
        // false.
        links_.position(copy_.topicId, false, backward);
        return;
      case SearchView:
        positionSearch(copy_.mailId, backward);
        return;
      default:
        break;
    }
    // The same key must serve for the extremes and for setFrom() below, since the start is built
    // from that key's components.
    int key = mailViewKey(copy_);
    clearAlongKey(Mail(), key, backward);
    auto& m = Mail().rec();
    switch (copy_.view) {
      case PartnerView:
        // With no person chosen the extremes stay in place, so the walk starts at the end of the
        // whole file, and inRange() accepts every mail for the same reason.
        if (copy_.pairId == 0) break;
        std::memcpy(m.PAIRALPHA, copy_.pairAlpha, sizeof m.PAIRALPHA);
        m.PAIRID = copy_.pairId;
        break;
      case SenderView:
        if (copy_.fromId == 0) break;
        std::memcpy(m.FROMALPHA, copy_.fromAlpha, sizeof m.FROMALPHA);
        m.FROMID = copy_.fromId;
        break;
      case ReceiverView:
        if (copy_.toId == 0) break;
        std::memcpy(m.TOALPHA, copy_.toAlpha, sizeof m.TOALPHA);
        m.TOID = copy_.toId;
        break;
      default:
        break;
    }
    Mail().setFrom(key);
  }

  bool read(bool backward, int32_t, int32_t, FindRecord& r) override {
    uint32_t linked = 0;
    switch (copy_.view) {
      case KeyWordView:
      case TopicView:
        // The look-up moves Mail, not the link file, so the next step carries on from the current
        // link.
        if (!links_.read(backward, linked)) return false;
        return readMail(linked, r);
      case SearchView:
        if (!readSearch(backward, linked)) return false;
        return readMail(linked, r);
      default:
        break;
    }
    // The records follow the view's key, so none of the range can come after the first one outside
    // it, and the walk may end there.
    if (step(Mail(), backward) != 0 || !inRange()) return false;
    take(r);
    return true;
  }

  void dateBounds(int32_t& oldest, int32_t& newest) override {
    newestFirstBounds(
        Mail(), MAI::DateKey, [] { return Mail().rec().DATE; }, oldest, newest);
  }

  bool showsProgress(bool datesAtDefaults) const override { return datesAtDefaults; }

 private:
  // The person views end at the first mail of another person.
  bool inRange() const {
    const auto& m = Mail().rec();
    switch (copy_.view) {
      case PartnerView:
        // The id is compared first, so the padded copies of the names are built just for mails
        // whose id matches.
        return copy_.pairId == 0 ||
               (m.PAIRID == copy_.pairId && padded(m.PAIRALPHA) == padded(copy_.pairAlpha));
      case SenderView:
        return copy_.fromId == 0 ||
               (m.FROMID == copy_.fromId && padded(m.FROMALPHA) == padded(copy_.fromAlpha));
      case ReceiverView:
        return copy_.toId == 0 ||
               (m.TOID == copy_.toId && padded(m.TOALPHA) == padded(copy_.toAlpha));
      default:
        return true;
    }
  }
  // The mail a link names; a mail that is gone gives a blank record.
  bool readMail(uint32_t id, FindRecord& r) {
    Mail().clear();
    Mail().rec().MAILID = id;
    if (Mail().get(MAI::IdKey) != 0) {
      // True with a blank record lets the walk go on to the next link; false would end it. The
      // reset also matters because StandardFind passes the same record each time, which would
      // otherwise still hold the previous mail.
      r = FindRecord{};
      return true;
    }
    take(r);
    return true;
  }
  void take(FindRecord& r) const {
    const auto& m = Mail().rec();
    r.present = true;
    r.id = m.MAILID;
    r.date = m.DATE;
    r.hasSubject = true;
    r.subject.assign(m.SUBJECT, sizeof m.SUBJECT);
  }

  MailViewRequest block_, copy_;
  LinkWalk links_;
};

// ---- TEXTFIND ----

class TextFindSource : public FindSource {
 public:
  const FindKind& kind() const override { return kTextFindKind; }
  std::vector<int> files() const override {
    // Threads is needed because take() looks up each message's heading there, and MsgText for the
    // inherited text().
    std::vector<int> f = {7, 3, 32, 9, 4};  // Threads, MsgNmbr, Search, SIndex, MsgText
    if (wordIndexed()) f.push_back(29);
    return f;
  }
  void fetchView() override { MsgViewHandOver(FetchView, block_); }
  bool viewChanged() const override { return block_.view != copy_.view; }
  void keepView() override { copy_ = block_; }
  int viewNumber() const override { return copy_.view; }
  uint32_t viewCount() const override { return copy_.count; }

  void position(bool backward, int32_t dateFrom, int32_t dateTo) override {
    switch (copy_.view) {
      case MsgKeyWordView:
        links_.position(copy_.keyWordId, wordIndexed(), backward);
        return;
      case MsgTopicView:
        links_.position(copy_.topicId, false, backward);
        return;
      case MsgSearchView:
        positionSearch(copy_.msgNumber, backward);
        return;
      default:
        break;
    }
    int key = msgViewKey(copy_);
    clearAlongKey(MsgNmbr(), key, backward);
    auto& m = MsgNmbr().rec();
    switch (copy_.view) {
      case ThreadView:
        if (copy_.threadNumber == 0) break;
        std::memcpy(m.THREADALPHA, copy_.threadAlpha, sizeof m.THREADALPHA);
        m.THREADNUMBER = copy_.threadNumber;
        break;
      case SectionView:
        // A section has no "none chosen" case: id 0 is set and compared as it stands.
        m.SECSYSID = copy_.sectionId;
        break;
      case MsgSenderView:
        if (copy_.fromId == 0) break;
        std::memcpy(m.FROMALPHA, copy_.fromAlpha, sizeof m.FROMALPHA);
        m.FROMID = copy_.fromId;
        break;
      case MsgReceiverView:
        if (copy_.toId == 0) break;
        std::memcpy(m.TOALPHA, copy_.toAlpha, sizeof m.TOALPHA);
        m.TOID = copy_.toId;
        break;
      case MsgDateView:
        // Newest first: forward from the range's last day down, backward
        // from its first day up.
        m.DATE = backward ? dateFrom : dateTo;
        // For a range of 100 to 200, forward starts at 200 and ends at the first date below 100;
        // backward starts at 100 and ends at the first above 200.
        break;
      default:
        break;
    }
    MsgNmbr().setFrom(key);
  }

  bool read(bool backward, int32_t dateFrom, int32_t dateTo, FindRecord& r) override {
    uint32_t linked = 0;
    switch (copy_.view) {
      case MsgKeyWordView:
      case MsgTopicView:
        if (!links_.read(backward, linked)) return false;
        return readMessage(linked, r);
      case MsgSearchView:
        if (!readSearch(backward, linked)) return false;
        return readMessage(linked, r);
      default:
        break;
    }
    if (step(MsgNmbr(), backward) != 0 || !inRange(dateFrom, dateTo)) return false;
    take(r);
    return true;
  }

  void dateBounds(int32_t& oldest, int32_t& newest) override {
    newestFirstBounds(
        MsgNmbr(), MSG::DateKey, [] { return MsgNmbr().rec().DATE; }, oldest, newest);
  }

  // Every reposition shows it, except the date view with a range of the
  // user's own (the range is then not the view's count).
  bool showsProgress(bool datesAtDefaults) const override {
    return datesAtDefaults || copy_.view != MsgDateView;
  }

 private:
  bool inRange(int32_t dateFrom, int32_t dateTo) const {
    const auto& m = MsgNmbr().rec();
    switch (copy_.view) {
      case ThreadView:
        return copy_.threadNumber == 0 || (m.THREADNUMBER == copy_.threadNumber &&
                                           padded(m.THREADALPHA) == padded(copy_.threadAlpha));
      case SectionView:
        return m.SECSYSID == copy_.sectionId;
      case MsgSenderView:
        return copy_.fromId == 0 ||
               (m.FROMID == copy_.fromId && padded(m.FROMALPHA) == padded(copy_.fromAlpha));
      case MsgReceiverView:
        return copy_.toId == 0 ||
               (m.TOID == copy_.toId && padded(m.TOALPHA) == padded(copy_.toAlpha));
      case MsgDateView:
        // Ending the walk on a date is right in this view alone, where the key is in date order.
        // In the other views a later record may fall inside the range again, so the date test is
        // left to StandardFind::tick.
        return m.DATE >= dateFrom && m.DATE <= dateTo;
      default:
        return true;
    }
  }
  bool readMessage(uint32_t number, FindRecord& r) {
    MsgNmbr().clear();
    MsgNmbr().rec().MSGNUMBER = number;
    if (MsgNmbr().get(MSG::IdKey) != 0) {
      // As with mail, a message that is gone gives a blank record and the walk continues.
      r = FindRecord{};
      return true;
    }
    take(r);
    return true;
  }
  // The message and its thread's heading; without its thread the subject
  // is not compared.
  void take(FindRecord& r) const {
    const auto& m = MsgNmbr().rec();
    r.present = true;
    r.id = m.MSGNUMBER;
    r.date = m.DATE;
    auto& t = Threads();
    t.clear();
    t.rec().THREADNUMBER = m.THREADNUMBER;
    r.hasSubject = t.get(THR::ThreadKey) == 0;
    // Cleared first because the parts are appended and the record is reused; without it the
    // heading would grow with each message. ALPHA and BETA are joined at full field length with
    // nothing between them.
    r.subject.clear();
    if (r.hasSubject) {
      r.subject.append(t.rec().ALPHA, sizeof t.rec().ALPHA);
      r.subject.append(t.rec().BETA, sizeof t.rec().BETA);
    }
  }

  MsgViewRequest block_, copy_;
  LinkWalk links_;
};

}  // namespace

// The caller owns the new source. Its view blocks are not yet filled, so fetchView() and
// keepView() must come before position(), as in StandardFind::open.
std::unique_ptr<FindSource> makeMailFindSource() { return std::make_unique<MailFindSource>(); }
std::unique_ptr<FindSource> makeTextFindSource() { return std::make_unique<TextFindSource>(); }

}  // namespace vm
