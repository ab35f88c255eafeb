#pragma once
// The look-ups behind the browse's person and key-word entries. A look-up
// resolves what the user typed; when the text does not name exactly one
// record, or the user asks for the list, it opens the pick list at the
// nearest record and the user chooses there.
//
// Look-ups compare without regard to case ("tec" finds "Tech") although
// the keys they read sort with case: the word key ignores case itself; the
// person look-up seeks the name key once per case form of the typed text
// (as typed, all capitals, first capital, all small) and takes the first
// match in key order, so a name is found however its letters were typed.
//
// The pick lists are windows; the look-ups reach them through pickers that
// the program installs (tests install scripted ones). A picker opens at
// the record in the file's buffer; without one the list counts as closed
// without a choice.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vm {

// The person chosen in GP_ANS (or found by the look-up).
struct PersonChoice {
  uint32_t id = 0;
  std::string lastName, firstName;
  int32_t sent = 0, received = 0;
};
// GP_ANS: opens at the person in the Person buffer (its key NameKey); true
// with the choice filled when the user chose a row.
using PersonPicker = std::function<bool(PersonChoice& choice)>;
void setPersonPicker(PersonPicker picker);

// LookupPerson: by id first, then by name (see the file's notes). Texts
// are cut to their lengths. True when the id, texts and counts were
// filled (or nothing needed choosing), false when the pick list was closed
// without a choice. Person must be open.
bool LookupPerson(uint32_t& id, uint8_t mode, std::string& text, std::size_t textLength,
                  int32_t& received, int32_t& sent, bool alwaysList, std::string& firstName,
                  std::size_t firstLength);

// The word chosen in GP_WORDLIST (or found).
struct WordChoice {
  uint32_t id = 0;
  std::string word;
  int32_t count = 0;
};
// GP_WORDLIST: opens at the word in the WordList buffer.
using WordPicker = std::function<bool(WordChoice& choice)>;
void setWordPicker(WordPicker picker);

// LookupWord: the typed text as a prefix of one indexed word, without
// regard to case. True when filled (or the text is empty and no list was
// asked for), false when the pick list was closed without a choice.
// WordList must be open.
bool LookupWord(uint32_t& id, std::string& text, std::size_t textLength, int32_t& count,
                bool alwaysList);

// The key-word and topic look-up of the standard engine (type 1 key word,
// 2 topic): the library's Lkup1 and its pick list, unless a test installs
// its own.
using CodeLookup =
    std::function<bool(int type, uint32_t& id, std::string& text, int32_t& count, bool alwaysList)>;
void setCodeLookup(CodeLookup lookup);
bool lookupCode(int type, uint32_t& id, std::string& text, int32_t& count, bool alwaysList);

}  // namespace vm
