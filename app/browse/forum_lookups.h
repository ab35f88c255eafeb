#pragma once
// The look-ups of the forum and newsgroup browse's section and thread
// filters: what the user typed is resolved to one section or thread, or the
// pick list opens (GP_SECTION, GP_THREAD) at the nearest one for the user to
// choose. The pick list windows are installed by the window code; tests
// install scripted ones. With none installed nothing is chosen.
//
// Texts compare without regard to case. A section is found by the number
// in the first two characters of the text ("03" is section 3); a thread by
// the beginning of its heading: its first ten characters are the key's
// (case-sensitive) sort field, so the thread look-up seeks every case form
// of the typed beginning that is present, in key order.
#include <cstdint>
#include <functional>
#include <string>

#include "lib/files/records.h"

namespace vm {

// A pick list: true with id, text (cut to textLength) and count filled when
// the user chose a row. It starts at the record in the file's buffer.
using ForumPicker =
    std::function<bool(uint32_t& id, int32_t textLength, std::string& text, int32_t& count)>;
ForumPicker setSectionPicker(ForumPicker picker);
ForumPicker setThreadPicker(ForumPicker picker);

// The pick lists: clear GlobalRequest, run the installed window, set
// GlobalResponse (1 chosen, 2 cancelled).
bool GP_SECTION(uint32_t& id, int32_t textLength, std::string& text, int32_t& count);
bool GP_THREAD(uint32_t& id, int32_t textLength, std::string& text, int32_t& count);

// "03 General": the section number in two digits, a blank and the name,
// at most 35 characters.
std::string SectionDisplayText(const SectionsRecord& r);
// " <database> Sections [n]" and " <database> Threads [n]".
std::string SectionsPickTitle(int64_t count);
std::string ThreadsPickTitle(int64_t count);

// Resolves the text: true when id, text and count were filled (or, for an
// empty text without alwaysList, left as they were); otherwise the pick
// list's result. A text beginning with "(" counts as empty. alwaysList
// opens the pick list on a unique match too.
bool LookupSection(uint32_t& id, int32_t textLength, std::string& text, int32_t& count,
                   bool alwaysList);
bool LookupThread(uint32_t& id, int32_t textLength, std::string& text, int32_t& count,
                  bool alwaysList);

}  // namespace vm
