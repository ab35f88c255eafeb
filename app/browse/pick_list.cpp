/*
 * Turns a typed person or word into an id, text and counts, working through the shared record
 * buffers of Person and WordList. A seek clears the buffer, fills a key field, sets the start
 * along a key and reads one record. That record is then copied to the caller, or marks the place
 * where a pick list opens. The buffer is thus a hidden argument of the pickers: a read added
 * between a seek and a picker call would move the list.
 */
#include "app/browse/pick_list.h"

#include <array>
#include <optional>

#include "lib/files/keyword_codes.h"
#include "lib/files/records.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The holder is built on first use, so a picker can be installed from any start-up code, whatever
// order static objects are built in.
PersonPicker& personPicker() {
  static PersonPicker p;
  return p;
}
WordPicker& wordPicker() {
  static WordPicker p;
  return p;
}
CodeLookup& codeLookup() {
  static CodeLookup l;
  return l;
}
std::string cut(std::string_view s, std::size_t n) { return std::string(clip(s.substr(0, n))); }

// True when the name starts with the typed text, without regard to case.
bool startsNoCase(std::string_view name, std::string_view typed) {
  // A name shorter than the typed text does not match ("Te" against "tec"), while an empty typed
  // text matches any name.
  std::string n = upper(clip(name)), t = upper(clip(typed));
  return n.compare(0, t.size(), t) == 0;
}

PersonChoice personInBuffer() {
  const auto& r = Person().rec();
  return {r.PERSONID, fieldText(r.LASTNAME), fieldText(r.FIRSTNAME),
          static_cast<int32_t>(r.FROMCOUNT), static_cast<int32_t>(r.TOCOUNT)};
}

// Opens GP_ANS at the person in the buffer.
bool pickPerson(PersonChoice& choice) {
  choice = personInBuffer();
  return personPicker() && personPicker()(choice);
}

// Reads the first person whose last name is at or after the text along
// the name key; false (a cleared buffer) when there is none.
bool seekName(std::string_view text) {
  auto& p = Person();
  // Clearing first keeps fields left from an earlier record out of the seek.
  p.clear();
  setField(p.rec().LASTNAME, text);
  p.setFrom(PER::NameKey);
  if (p.next() == 0) return true;
  p.clear();
  return false;
}

// The case forms of a typed text that a case-sensitive seek must try.
std::array<std::string, 4> caseForms(std::string_view typed) {
  // "tEC" gives "tEC", "TEC", "Tec" and "tec". Forms may coincide, as they do for "tec";
  // firstMatch skips a record it meets again.
  std::string low = lower(typed), cap = low;
  // The cast to unsigned char matters: where char is signed, a letter above 127 would index before
  // the table.
  if (!cap.empty()) cap[0] = static_cast<char>(upperTable()[static_cast<unsigned char>(cap[0])]);
  return {std::string(typed), upper(typed), cap, low};
}

struct Found {
  store::Position position = 0;
  std::string last, first;
};

// The persons whose last name starts with the text (any case), in key
// order: the first and whether there is another.
std::optional<Found> firstMatch(std::string_view typed, bool& another) {
  // Takes one candidate per case form and keeps the lowest by last name, then first name. The
  // reads can leave the buffer at another record, so the caller must go back to the returned
  // position.
  std::optional<Found> best;
  another = false;
  for (const auto& form : caseForms(typed)) {
    // A seek stops at the first name at or after the form, which need not start with it: "tec" may
    // land on "tel". Hence the second test.
    if (!seekName(form) || !startsNoCase(fieldView(Person().rec().LASTNAME), typed)) continue;
    Found f{Person().position(), std::string(fieldView(Person().rec().LASTNAME)),
            std::string(fieldView(Person().rec().FIRSTNAME))};
    // Matches for one form stand together in the key, so reading one neighbour is enough to learn
    // of a second.
    if (Person().next() == 0 && startsNoCase(fieldView(Person().rec().LASTNAME), typed))
      another = true;
    if (!best) {
      best = f;
      continue;
    }
    // Two forms that reach the same record are one match. Different positions prove a second one,
    // even when neither has a matching neighbour.
    if (best->position == f.position) continue;
    another = true;
    int c = comparePadded(f.last, best->last);
    if (c < 0 || (c == 0 && comparePadded(f.first, best->first) < 0)) best = f;
  }
  return best;
}

void fill(const PersonChoice& c, uint32_t& id, std::string& text, std::size_t textLength,
          int32_t& received, int32_t& sent, std::string& firstName, std::size_t firstLength) {
  id = c.id;
  text = cut(c.lastName, textLength);
  firstName = cut(c.firstName, firstLength);
  received = c.received;
  sent = c.sent;
}

}  // namespace

void setPersonPicker(PersonPicker picker) { personPicker() = std::move(picker); }
void setWordPicker(WordPicker picker) { wordPicker() = std::move(picker); }
void setCodeLookup(CodeLookup lookup) { codeLookup() = std::move(lookup); }

bool lookupCode(int type, uint32_t& id, std::string& text, int32_t& count, bool alwaysList) {
  // An installed function replaces the library's look-up completely, including its pick list.
  if (codeLookup()) return codeLookup()(type, id, text, count, alwaysList);
  // The library's look-up, with the browse's pick list behind it.
  uint32_t found = 0;
  if (Lkup1(id, 0, static_cast<uint8_t>(type), text, alwaysList ? 1 : 0, found) != 1) return false;
  count = static_cast<int32_t>(found);
  return true;
}

bool LookupPerson(uint32_t& id, uint8_t mode, std::string& text, std::size_t textLength,
                  int32_t& received, int32_t& sent, bool alwaysList, std::string& firstName,
                  std::size_t firstLength) {
  auto& p = Person();
  PersonChoice choice;
  // Opens the list at whatever record the buffer holds and copies the choice out only when the
  // user made one.
  auto picked = [&] {
    if (!pickPerson(choice)) return false;
    fill(choice, id, text, textLength, received, sent, firstName, firstLength);
    return true;
  };
  bool typed = !clip(text).empty();
  if (id != 0) {
    p.clear();
    p.rec().PERSONID = id;
    if (p.get(PER::PersonKey) == 0) {
      // The id settles the matter only when both names still agree with it; after the user has
      // typed over the name, the id is out of date.
      if (equalNoCase(clip(fieldView(p.rec().LASTNAME)), clip(text)) &&
          equalNoCase(clip(fieldView(p.rec().FIRSTNAME)), clip(firstName))) {
        fill(personInBuffer(), id, text, textLength, received, sent, firstName, firstLength);
        return alwaysList ? picked() : true;
      }
      // A changed name opens the list at the person of the old id. A blanked last name with mode 0
      // means no person: id and texts are emptied, and the list opens only on request.
      if (typed || mode != 0) return picked();
      id = 0;
      text.clear();
      firstName.clear();
      return alwaysList ? picked() : true;
    }
    // No person has this id, so the name supplies the place at which the list opens.
    seekName(clip(text));
    if (mode == 1 || typed) return picked();
    return alwaysList ? picked() : true;
  }
  if (!typed) {
    seekName("");
    return alwaysList ? picked() : true;
  }
  bool another = false;
  std::optional<Found> found = firstMatch(clip(text), another);
  if (!found) {
    // The nearest person before the text.
    p.clear();
    // The seeks of firstMatch have moved the buffer, so the place is set again before reading
    // backwards.
    setField(p.rec().LASTNAME, clip(text));
    p.setFrom(PER::NameKey);
    if (p.previous() != 0) p.clear();
    // The caller's values take this neighbour before the list opens and keep it if the list is
    // closed without a choice.
    fill(personInBuffer(), id, text, textLength, received, sent, firstName, firstLength);
    return picked();
  }
  // Back to the best match, for the copy as well as for the place where the list opens.
  p.getByPosition(found->position);
  fill(personInBuffer(), id, text, textLength, received, sent, firstName, firstLength);
  if (another) return picked();
  return true;  // a unique match never opens the list
}

bool LookupWord(uint32_t& id, std::string& text, std::size_t textLength, int32_t& count,
                bool alwaysList) {
  auto& w = WordList();
  auto fillWord = [&](const WordChoice& c) {
    id = c.id;
    text = cut(c.word, textLength);
    count = c.count;
  };
  auto inBuffer = [&] {
    return WordChoice{static_cast<uint32_t>(w.rec().WORDID), fieldText(w.rec().THEWORD),
                      w.rec().WORDCOUNT};
  };
  auto picked = [&] {
    WordChoice c = inBuffer();
    if (!wordPicker() || !wordPicker()(c)) return false;
    fillWord(c);
    return true;
  };
  auto seek = [&](std::string_view t) {
    w.clear();
    setField(w.rec().THEWORD, t);
    w.setFrom(WOR::by_theWord);
  };
  std::string typed(clip(text));
  if (typed.empty()) {
    // With nothing typed the caller's values stay as they are; the read just puts the first word
    // in the buffer for the list.
    seek("");
    if (w.next() != 0) w.clear();
    return alwaysList ? picked() : true;
  }
  seek(typed);
  // One seek is enough here, unlike for persons, because the word key ignores case.
  if (w.next() != 0 || !startsNoCase(fieldView(w.rec().THEWORD), typed)) {
    // The read above has moved on, so the seek is repeated to find the word before the typed text.
    seek(typed);
    if (w.previous() != 0) w.clear();
    fillWord(inBuffer());
    return picked();
  }
  store::Position first = w.position();
  bool another = w.next() == 0 && startsNoCase(fieldView(w.rec().THEWORD), typed);
  // The test for a second match read one record ahead; without this step the next word would be
  // returned.
  w.getByPosition(first);
  fillWord(inBuffer());
  // Unlike in LookupPerson, a request for the list is honoured even when the match is unique.
  if (another || alwaysList) return picked();
  return true;
}

}  // namespace vm
