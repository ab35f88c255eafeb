#pragma once
// The views of the message browses as data: each kind declares its views
// once as a table of ViewDef (views.cpp for mail, forum_views.cpp for
// forum and newsgroup messages), and the procedures here read a view's
// file, key, range, accept test, first and last record, count, label and
// toolbar tips from its row of the table.
//
// A view reads the kind's main file along a key, or a link file: the key
// words' links (the word index's MasIdx, else SIndex), the topics' links
// (SIndex) or the search hits (Search). A main-file view may be limited to
// one person, thread or section: the limit's id and alpha (as the view block
// holds them) name the key fields it ranges on, so that the list engine
// seeks and stops at the limit rather than rejecting every other record.
// Link views read the message a link names in the accept test (a link whose
// message is gone is rejected), so that the main buffer holds the row's.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/browse/views.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/text.h"
#include "platform/qt/list_engine.h"

namespace vm {

// What a view reads: the kind's main file, or the links of a key word, a
// topic or the search hits.
enum class ViewSource : uint8_t { Main, KeyWordLinks, TopicLinks, SearchLinks };

// What the title counts: the main file's total, the limit's count (the
// total without a limit; only the limit's when always limited), the chosen
// key word's or topic's count (0 without one), the search hits.
enum class ViewCounts : uint8_t { Total, Limit, KeyWord, Topic, Hits };

// The limit of a main-file view as the view block holds it.
struct ViewLimit {
  uint32_t id = 0;    // 0: none chosen
  std::string alpha;  // blank-padded, as the key holds it
};

template <class Request, class Fields>
struct ViewDef {
  const char* label = "";
  ViewSource source = ViewSource::Main;
  int key = 0;  // the main file's key
  ViewCounts counts = ViewCounts::Total;
  // The limit: its id in the view block and (when ranged on an alpha too)
  // its alpha; the key fields of the main file it ranges on.
  ViewLimit (*limit)(const Request&) = nullptr;
  const char* alphaField = nullptr;
  const char* idField = nullptr;
  uint8_t rangeOption = 0;
  bool acceptsOnId = false;           // the accept test compares the id alone
  bool alwaysLimited = false;         // ranged (and counted) even without a choice
  uint32_t Fields::*count = nullptr;  // the limit's count
  bool dateOrder = false;             // the list is told it shows the date view
  bool listOrder = false;             // first and last are left to the list engine
  std::array<const char*, 3> tips{};  // toolbar 2000-2002, in views that step
};

// A view of the main file along a key, limited to the person or thread the
// view block holds (ranged on its alpha field and id field, with the list
// engine's range option) and counted by the limit's count.
template <class Request, class Fields>
constexpr ViewDef<Request, Fields> limitedView(const char* label, int key,
                                               ViewLimit (*limit)(const Request&),
                                               const char* alphaField, const char* idField,
                                               uint8_t rangeOption, uint32_t Fields::*count,
                                               std::array<const char*, 3> tips) {
  return {.label = label,
          .key = key,
          .counts = ViewCounts::Limit,
          .limit = limit,
          .alphaField = alphaField,
          .idField = idField,
          .rangeOption = rangeOption,
          .count = count,
          .tips = tips};
}

// A text field's bytes as the key holds them: blank-padded (a block
// cleared to zeros reads as blanks).
inline std::string blankPadded(const char* field, std::size_t n) {
  std::string s(field, n);
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}
template <std::size_t N>
std::string blankPadded(const char (&field)[N]) {
  return blankPadded(field, N);
}
inline std::string keyBytes(uint32_t value) {
  std::string s(sizeof value, '\0');
  std::memcpy(s.data(), &value, sizeof value);
  return s;
}

// A text cut to a field's length and clipped.
inline std::string cutText(std::string_view s, std::size_t n) {
  return std::string(clip(s.substr(0, n)));
}

// Clears the buffer and puts every component of the key at the value that
// sorts first along it (last when asked), each in its own direction.
inline void clearAlongKey(store::RecordFile& file, int key, bool last) {
  file.clear();
  store::setKeyExtremes(file.buffer(), file.decl(), key, last);
}

// A field of the buffer by name: its text (blank-padded) or its id.
inline std::string alphaOf(const store::RecordFile& file, const char* name) {
  const auto& f = file.decl().fields[file.decl().fieldIndex(name)];
  return blankPadded(reinterpret_cast<const char*>(file.buffer() + f.offset), f.size);
}
inline uint32_t idOf(const store::RecordFile& file, const char* name) {
  const auto& f = file.decl().fields[file.decl().fieldIndex(name)];
  uint32_t id = 0;
  std::memcpy(&id, file.buffer() + f.offset, sizeof id);
  return id;
}
// Puts a text (cut or blank-padded to the field) or an id into a field.
inline void putAlphaField(store::RecordFile& file, const char* name, const std::string& text) {
  const auto& f = file.decl().fields[file.decl().fieldIndex(name)];
  char* p = reinterpret_cast<char*>(file.buffer() + f.offset);
  std::size_t n = std::min<std::size_t>(text.size(), f.size);
  std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', f.size - n);
}
inline void putIdField(store::RecordFile& file, const char* name, uint32_t id) {
  const auto& f = file.decl().fields[file.decl().fieldIndex(name)];
  std::memcpy(file.buffer() + f.offset, &id, sizeof id);
}

// Button 2000 previous, 2002 next person along a key of the main file
// (ranged on the person's alpha, cut to alphaLength, and id), from the
// person with the given id. True and the new person written back (last and
// first names cut to 25), with the new person in the Person buffer, when
// one was reached; false and nothing written otherwise.
inline bool stepPersonAlong(store::RecordFile& main, int key, const char* alphaField,
                            const char* idField, std::size_t alphaLength, int button,
                            uint32_t& personId, std::string& lastName, std::string& firstName) {
  if (button != PreviousPerson && button != NextPerson) return false;
  auto& per = Person();
  per.clear();
  per.rec().PERSONID = personId;
  if (per.get(PER::PersonKey) != 0) per.clear();
  bool next = button == NextPerson;
  auto putPerson = [&] {
    putAlphaField(main, alphaField, cutText(fieldView(per.rec().LASTNAME), alphaLength));
    putIdField(main, idField, per.rec().PERSONID);
    main.setFrom(key);
  };
  // Before the person's first record along the key (previous) or after its
  // last (next).
  clearAlongKey(main, key, next);
  putPerson();
  int rc = next ? main.previous() : main.next();
  if (rc == 0) rc = next ? main.next() : main.previous();
  if (rc != 0) return false;
  per.clear();
  per.rec().PERSONID = idOf(main, idField);
  if (per.get(PER::PersonKey) != 0) return false;
  // The new person's first record along the key.
  clearAlongKey(main, key, false);
  putPerson();
  if (main.next() != 0) return false;
  lastName = cutText(fieldView(per.rec().LASTNAME), 25);
  firstName = cutText(fieldView(per.rec().FIRSTNAME), 25);
  personId = per.rec().PERSONID;
  return true;
}

// The views of one kind: its table (view 1 first) and its main file.
template <class Request, class Fields, std::size_t N>
class ViewTable {
 public:
  using Def = ViewDef<Request, Fields>;
  constexpr ViewTable(const std::array<Def, N>& defs, store::RecordFile& (*main)())
      : defs_(defs), main_(main) {}

  static bool valid(int view) { return view >= 1 && view <= static_cast<int>(N); }
  // A view outside the table reads as view 1.
  const Def& def(int view) const { return defs_[valid(view) ? view - 1 : 0]; }

  ViewLimit limitOf(const Request& v) const {
    const Def& d = def(v.view);
    return d.limit ? d.limit(v) : ViewLimit{};
  }

  store::RecordFile& file(const Request& v) const {
    switch (def(v.view).source) {
      case ViewSource::KeyWordLinks:
        return wordIndexed() ? static_cast<store::RecordFile&>(MasIdx()) : SIndex();
      case ViewSource::TopicLinks:
        return SIndex();
      case ViewSource::SearchLinks:
        return Search();
      default:
        return main_();
    }
  }

  int key(const Request& v) const {
    switch (def(v.view).source) {
      case ViewSource::KeyWordLinks:
        return wordIndexed() ? MAS::by_WordId : SIN::IdKey;
      case ViewSource::TopicLinks:
        return SIN::IdKey;
      case ViewSource::SearchLinks:
        return SEA::IdKey;
      default:
        return def(v.view).key;
    }
  }

  ListRange range(const Request& v) const {
    const Def& d = def(v.view);
    ListRange r;
    switch (d.source) {
      case ViewSource::Main: {
        ViewLimit p = limitOf(v);
        if (!d.limit || (p.id == 0 && !d.alwaysLimited)) break;
        const auto& decl = main_().decl();
        if (!d.alphaField) {
          r.field = decl.fieldIndex(d.idField);
          r.value = keyBytes(p.id);
          break;
        }
        r.field = decl.fieldIndex(d.alphaField);
        r.value = p.alpha;
        r.option = d.rangeOption;
        r.field2 = decl.fieldIndex(d.idField);
        r.value2 = keyBytes(p.id);
        break;
      }
      // No key word or topic chosen: an id no link carries, so the view is
      // empty without a read through every link.
      case ViewSource::KeyWordLinks:
        r.field =
            wordIndexed() ? MasIdx().decl().fieldIndex("WORDID") : SIndex().decl().fieldIndex("ID");
        r.value = keyBytes(v.keyWordId);
        break;
      case ViewSource::TopicLinks:
        r.field = SIndex().decl().fieldIndex("ID");
        r.value = keyBytes(v.topicId);
        break;
      default:
        break;
    }
    return r;
  }

  // The accept test of the record just read; readLinked reads the message
  // a link names into the main buffer (false when it is gone).
  bool accept(const Request& v, bool (*readLinked)(uint32_t)) const {
    const Def& d = def(v.view);
    switch (d.source) {
      case ViewSource::Main: {
        ViewLimit p = limitOf(v);
        if (!d.limit || p.id == 0) return true;
        store::RecordFile& m = main_();
        if (idOf(m, d.idField) != p.id) return false;
        return !d.alphaField || d.acceptsOnId || alphaOf(m, d.alphaField) == p.alpha;
      }
      case ViewSource::KeyWordLinks:
        if (wordIndexed())
          return v.keyWordId != 0 && MasIdx().rec().WORDID == v.keyWordId &&
                 readLinked(MasIdx().rec().SYSID);
        return v.keyWordId != 0 && SIndex().rec().ID == v.keyWordId &&
               readLinked(SIndex().rec().MSGNUMBER);
      case ViewSource::TopicLinks:
        return v.topicId != 0 && SIndex().rec().ID == v.topicId &&
               readLinked(SIndex().rec().MSGNUMBER);
      default:
        return readLinked(Search().rec().ID);
    }
  }

  // Positions the view's file at its first (or last) record and tells the
  // list to restart there; nothing for a view left to the list engine.
  void toEnd(const Request& v, bool last, ListEngine& list) const {
    const Def& d = def(v.view);
    if (d.listOrder) return;
    store::RecordFile& f = file(v);
    int k = key(v);
    clearAlongKey(f, k, last);
    switch (d.source) {
      case ViewSource::Main: {
        ViewLimit p = limitOf(v);
        if (!d.limit || (p.id == 0 && !d.alwaysLimited)) break;
        if (d.alphaField) putAlphaField(f, d.alphaField, p.alpha);
        putIdField(f, d.idField, p.id);
        break;
      }
      case ViewSource::KeyWordLinks:
        if (wordIndexed())
          MasIdx().rec().WORDID = v.keyWordId;
        else
          SIndex().rec().ID = v.keyWordId;
        break;
      case ViewSource::TopicLinks:
        SIndex().rec().ID = v.topicId;
        break;
      default:
        break;
    }
    f.setFrom(k);
    if (last)
      f.previous();
    else
      f.next();
    list.setProp(PropState, ListRestart);
    list.setProp(PropLocate, 1);
  }

  void fetch(ListEngine& list, const Request& v) const {
    if (valid(v.view) && def(v.view).dateOrder) list.setProp(PropDateView, 1);
    TC_BROWSE(list, file(v), key(v), range(v));
  }

  // The view's record count into fields.viewCount; false outside the table.
  bool count(const Request& v, Fields& fields, uint32_t Fields::*total) const {
    if (!valid(v.view)) return false;
    const Def& d = def(v.view);
    uint32_t c = 0;
    switch (d.counts) {
      case ViewCounts::Total:
        c = fields.*total;
        break;
      case ViewCounts::Limit:
        c = d.alwaysLimited || limitOf(v).id ? fields.*d.count : fields.*total;
        break;
      case ViewCounts::KeyWord:
        c = v.keyWordId ? fields.keyWordCount : 0;
        break;
      case ViewCounts::Topic:
        c = v.topicId ? fields.topicCount : 0;
        break;
      case ViewCounts::Hits:
        c = fields.searchTotal;
        break;
    }
    fields.viewCount = c;
    return true;
  }

  std::string label(int view) const { return valid(view) ? def(view).label : ""; }

  std::vector<std::string> tips(int view) const {
    const Def& d = def(view);
    if (!valid(view) || !d.tips[0]) return {};
    return {d.tips[0], d.tips[1], d.tips[2]};
  }

 private:
  const std::array<Def, N>& defs_;
  store::RecordFile& (*main_)();
};

}  // namespace vm
