/*
 * Resolves the text typed in a section or thread filter to one record, or opens the pick list when
 * it fits none or several. Both look-ups open their file, seek along its key, copy the record in
 * the buffer to the caller's id, text and count, and close the file again. The buffer is shared
 * state: a picker starts at the record left in it, so each look-up puts the right record back
 * before calling GP_SECTION() or GP_THREAD(). Threads need an extra step, because their key is
 * case-sensitive and the comparison is not.
 */
#include "app/browse/forum_lookups.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/text.h"

namespace vm {
namespace {

// The numbers by which OP_CLOSE() knows the two files.
constexpr int kSectionsFile = 6, kThreadsFile = 7;

// A function-local static exists from its first use, so a picker can be installed at any point of
// start-up.
ForumPicker& sectionPicker() {
  static ForumPicker p;
  return p;
}
ForumPicker& threadPicker() {
  static ForumPicker p;
  return p;
}

bool runPicker(ForumPicker& picker, uint32_t& id, int32_t length, std::string& text,
               int32_t& count) {
  GlobalRequest = 0;
  // An empty picker is tested first, since calling an empty std::function throws; it counts as
  // cancelled.
  const bool chosen = picker && picker(id, length, text, count);
  GlobalResponse = chosen ? 1 : 2;
  return chosen;
}

// Whether shown begins with typed (clipped), ignoring case; a shorter shown
// text counts as blank-padded.
bool beginsWith(std::string shown, std::string_view typed) {
  if (shown.size() < typed.size()) shown.resize(typed.size(), ' ');
  return upper(std::string_view(shown).substr(0, typed.size())) == upper(typed);
}

// A placeholder text in parentheses counts as empty.
std::string typedText(const std::string& text) {
  if (!text.empty() && text[0] == '(') return {};
  return clipped(text);
}

// A negative length means no limit.
std::string cut(std::string s, int32_t length) {
  if (length >= 0 && s.size() > static_cast<size_t>(length)) s.resize(static_cast<size_t>(length));
  return s;
}

// The number in the first two characters of a text; 0 when they are not a
// number.
int sectionNumber(std::string_view typed) {
  // Blanks around the digits are dropped, so "3 General" gives 3. Two characters allow at most 99,
  // and "Ge" gives 0.
  std::string_view head = typed.substr(0, std::min<size_t>(2, typed.size()));
  while (!head.empty() && head.front() == ' ') head.remove_prefix(1);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  if (head.empty()) return 0;
  int n = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// ALPHA runs on into BETA with nothing put between them; only the joined text is clipped.
std::string heading(const ThreadsRecord& r) {
  return clipped(std::string(fieldView(r.ALPHA)) + std::string(fieldView(r.BETA)));
}

}  // namespace

// Both setters hand back the picker that was installed before, so a caller can restore it.
ForumPicker setSectionPicker(ForumPicker p) { return std::exchange(sectionPicker(), std::move(p)); }
ForumPicker setThreadPicker(ForumPicker p) { return std::exchange(threadPicker(), std::move(p)); }

bool GP_SECTION(uint32_t& id, int32_t length, std::string& text, int32_t& count) {
  return runPicker(sectionPicker(), id, length, text, count);
}
bool GP_THREAD(uint32_t& id, int32_t length, std::string& text, int32_t& count) {
  return runPicker(threadPicker(), id, length, text, count);
}

std::string SectionDisplayText(const SectionsRecord& r) {
  char number[8];
  // The two digits matter to LookupSection(), which compares the typed text with this one: section
  // 3 shows as "03".
  std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(r.SECTIONNUMBER));
  return cut(std::string(number) + " " + fieldText(r.DESCRIPTION), 35);
}

std::string SectionsPickTitle(int64_t count) {
  return " " + clipped(Mem.Description) + " Sections [" + std::to_string(count) + "]";
}
std::string ThreadsPickTitle(int64_t count) {
  return " " + clipped(Mem.Description) + " Threads [" + std::to_string(count) + "]";
}

// ---- sections ----

bool LookupSection(uint32_t& id, int32_t length, std::string& text, int32_t& count,
                   bool alwaysList) {
  // Paired with a CloseCounted on both ways out; a new return needs its own.
  OP_CLOSE(OpenShared, {kSectionsFile});
  auto& s = Sections();
  auto fill = [&] {
    text = cut(SectionDisplayText(s.rec()), length);
    id = s.rec().SECSYSID;
    count = static_cast<int32_t>(s.rec().MSGCOUNT);
  };
  bool result = true;
  const std::string typed = typedText(text);
  if (typed.empty()) {
    // The placeholder is cleared so that it does not come back as a section name; id and count
    // keep their values.
    if (!text.empty() && text[0] == '(') text.clear();
    if (alwaysList) result = GP_SECTION(id, length, text, count);
    OP_CLOSE(CloseCounted, {kSectionsFile});
    return result;
  }
  s.clear();
  // Seeks the first section at or after the typed number. A text without a number seeks from 0,
  // the start of the key.
  s.rec().SECTIONNUMBER = static_cast<uint8_t>(std::min(sectionNumber(typed), 255));
  s.setFrom(SEC::SectionKey);
  const bool found = s.next() == store::Ok;
  if (!found) s.clear();
  // The number alone is not enough: "03 Ge" fits "03 General", but "03 X" reaches the same record
  // and goes to the pick list.
  if (!found || !beginsWith(SectionDisplayText(s.rec()), typed)) {
    // The nearest section before the typed one.
    if (found) {
      if (s.previous() != store::Ok) s.clear();
    } else {
      s.clear();
      // Nothing lies at or after the typed number, so the search runs backwards from the highest
      // value the field holds, which gives the last section.
      s.rec().SECTIONNUMBER = 255;
      s.setFrom(SEC::SectionKey);
      if (s.previous() != store::Ok) s.clear();
    }
    // The caller's values are set before the list opens. The picker in the window code leaves them
    // alone on cancel, so they then hold this nearest section, and only the result tells that
    // nothing was chosen.
    fill();
    result = GP_SECTION(id, length, text, count);
  } else {
    const store::Position first = s.position();
    // One more record decides whether the text is unique. Typed "0" seeks from 0; with sections 01
    // and 02 present both fit, so the list opens.
    const bool ambiguous = s.next() == store::Ok && beginsWith(SectionDisplayText(s.rec()), typed);
    // The test above moved the buffer on, so the first match is read again for fill() and for the
    // pick list's start.
    s.getByPosition(first);
    fill();
    if (ambiguous || alwaysList) result = GP_SECTION(id, length, text, count);
  }
  OP_CLOSE(CloseCounted, {kSectionsFile});
  return result;
}

// ---- threads ----

namespace {

// Whether a thread's sort field begins with prefix: the first entry at or
// after it along the key.
bool alphaPrefixPresent(const std::string& prefix) {
  auto& t = Threads();
  t.clear();
  setField(t.rec().ALPHA, prefix);
  t.setFrom(THR::AlphaKey);
  return t.next() == store::Ok && std::string_view(fieldView(t.rec().ALPHA)).starts_with(prefix);
}

// The characters that upper-case to the same character as c (c included).
const std::vector<char>& caseForms(char c) {
  static const std::vector<std::vector<char>> forms = [] {
    std::vector<std::vector<char>> f(256);
    for (int x = 0; x < 256; ++x) {
      const std::string u = upper(std::string(1, static_cast<char>(x)));
      f[static_cast<unsigned char>(u[0])].push_back(static_cast<char>(x));
    }
    return f;
  }();
  return forms[static_cast<unsigned char>(upper(std::string(1, c))[0])];
}

// Every case form of the typed beginning (its first ten characters) that
// some thread's sort field begins with, in key order.
std::vector<std::string> presentCaseForms(std::string_view typed) {
  std::vector<std::string> forms = {""};
  for (char c : typed.substr(0, std::min<size_t>(10, typed.size()))) {
    std::vector<std::string> next;
    for (const std::string& f : forms)
      for (char v : caseForms(c)) {
        std::string w = f + v;
        // Testing each longer form against the file drops dead branches at once. Ten letters with
        // two cases each could otherwise give 1024 forms. With threads "RE: x" and "Re: y", typed
        // "re" keeps only "R", then "RE" and "Re".
        if (std::find(next.begin(), next.end(), w) == next.end() && alphaPrefixPresent(w))
          next.push_back(w);
      }
    forms = std::move(next);
    if (forms.empty()) break;
  }
  // Key order makes the first match LookupThread() finds the first one along the key.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
    return std::string_view(a) < std::string_view(b);
  });
  return forms;
}

}  // namespace

bool LookupThread(uint32_t& id, int32_t length, std::string& text, int32_t& count,
                  bool alwaysList) {
  OP_CLOSE(OpenShared, {kThreadsFile});
  auto& t = Threads();
  auto fill = [&] {
    text = cut(heading(t.rec()), length);
    id = t.rec().THREADNUMBER;
    count = static_cast<int32_t>(t.rec().MSGCOUNT);
  };
  bool result = true;
  const std::string typed = typedText(text);
  if (typed.empty()) {
    if (!text.empty() && text[0] == '(') text.clear();
    if (alwaysList) result = GP_THREAD(id, length, text, count);
    OP_CLOSE(CloseCounted, {kThreadsFile});
    return result;
  }
  // The first two threads whose heading begins with the text, in key order.
  std::vector<store::Position> matches;
  // The forms are distinct and equally long, so no thread is met under two of them. Two matches
  // already prove the text ambiguous, and the search stops there.
  for (const std::string& form : presentCaseForms(typed)) {
    t.clear();
    setField(t.rec().ALPHA, form);
    t.setFrom(THR::AlphaKey);
    while (matches.size() < 2 && t.next() == store::Ok &&
           std::string_view(fieldView(t.rec().ALPHA)).starts_with(form))
      if (beginsWith(heading(t.rec()), typed)) matches.push_back(t.position());
    if (matches.size() == 2) break;
  }
  if (matches.empty()) {
    // The nearest thread before the typed text.
    t.clear();
    // The backward search uses the text in the case it was typed, as no case form led to a match.
    setField(t.rec().ALPHA, typed);
    t.setFrom(THR::AlphaKey);
    if (t.previous() != store::Ok) t.clear();
    fill();
    result = GP_THREAD(id, length, text, count);
  } else {
    // The scan has moved past the first match, so its record is read back before it is copied and
    // before a list opens on it.
    t.getByPosition(matches[0]);
    fill();
    if (matches.size() == 2 || alwaysList) result = GP_THREAD(id, length, text, count);
  }
  OP_CLOSE(CloseCounted, {kThreadsFile});
  return result;
}

}  // namespace vm
