#include "lib/files/persons.h"

#include "lib/files/globals.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

constexpr std::size_t kPersonStringLength = 100;

// The generation suffixes, as the first three characters of a blank-padded
// last name; the comparison keeps case (l stands for I).
constexpr const char* kSuffixes[] = {"I  ", "l  ", "II ", "ll ", "III", "lll", "IV ", "lV ", "V  "};

// Whether a last word is a generation suffix.
bool isGenerationSuffix(std::string_view word) {
  std::string head(word.substr(0, 3));
  head.resize(3, ' ');
  for (const char* s : kSuffixes)
    if (head == s) return true;
  return false;
}

// The last blank at 1-based positions from `from` down to `lowest`;
// 0 when there is none.
std::size_t lastBlank(std::string_view s, std::size_t from, std::size_t lowest) {
  for (std::size_t pos = from; pos >= lowest && pos >= 1; --pos)
    if (s[pos - 1] == ' ') return pos;
  return 0;
}

// A part of the name cut to its field, without trailing blanks.
std::string cut(std::string_view s, std::size_t length) {
  return std::string(clip(s.substr(0, length)));
}

// Rolls back the current logical thread's transaction, if any.
void rollBackTransaction() {
  if (store::Transaction* t = store::Transaction::current()) t->rollback();
}

// The Person file's name as the title of its boxes.
std::string personFileName() {
  const std::string& open = Person().openName();
  return std::string(clip(open.empty() ? Person().name() : open));
}

// Adds a new person with an id of the counter: 0 when added, 1 when not
// (the transaction rolled back).
int addNewPerson(const std::string& personString, const std::string& address,
                 const std::string& name) {
  auto& file = Person();
  file.clear();
  uint32_t id = NextNr();
  if (id == 0) {
    if (!unattended())
      message("A new person ID could not be generated \r\nThe last transaction is rolled back.",
              personFileName(), Icon::Information);
    rollBackTransaction();
    return 1;
  }
  PersonRecord& p = file.rec();
  p.PERSONID = id;
  setField(p.PERSONSTRING, personString);
  setField(p.ADDRESS, address);
  std::string last, first;
  ParseName(name, last, first, sizeof p.LASTNAME, sizeof p.FIRSTNAME);
  setField(p.LASTNAME, last);
  setField(p.FIRSTNAME, first);
  return UppDat(file, OpAdd, TransactionMode) ? 0 : 1;
}

}  // namespace

// The identity string of a name and an address.
std::string PersonString(const std::string& name, const std::string& address) {
  std::string s = upper(std::string(clip(name)) + " " + address);
  if (s.size() > kPersonStringLength) s.resize(kPersonStringLength);
  return s;
}

// Person by string; else the survivor of an alias; else a new person.
int AddPers(const std::string& address, const std::string& name) {
  const std::string personString = PersonString(name, address);
  auto& persons = Person();
  setField(persons.rec().PERSONSTRING, personString);
  if (persons.get(PER::StringKey) == store::Ok) return 0;

  auto& aliases = PLINK();
  if (!aliases.isOpen()) return addNewPerson(personString, address, name);
  setField(aliases.rec().PERSONSTRING, personString);
  if (aliases.get(PLI::StringKey) != store::Ok) return addNewPerson(personString, address, name);

  persons.rec().PERSONID = aliases.rec().PERSONID;
  if (persons.get(PER::PersonKey) == store::Ok) return 0;
  // The surviving person is gone: a new person replaces the stale alias.
  if (addNewPerson(personString, address, name) != 0) return 1;
  return UppDat(aliases, OpDelete, TransactionMode) ? 0 : 1;
}

// Splits at the last blank (positions n down to 2); a generation suffix
// moves the split to the blank before the previous word.
void ParseName(const std::string& name, std::string& last, std::string& first,
               std::size_t lastLength, std::size_t firstLength) {
  std::string_view whole = clip(name);
  const std::size_t n = whole.size();
  std::size_t blank = n >= 2 ? lastBlank(whole, n, 2) : 0;
  if (blank == 0) {
    last = cut(whole, lastLength);
    first.clear();
    return;
  }
  std::string_view lastWord = whole.substr(blank);
  if (isGenerationSuffix(lastWord)) {
    std::size_t previous = blank > 1 ? lastBlank(whole, blank - 1, 1) : 0;
    if (previous <= 1) {
      last = cut(whole, lastLength);
      first.clear();
      return;
    }
    blank = previous;
  }
  last = cut(whole.substr(blank), lastLength);
  first = cut(whole.substr(0, blank - 1), firstLength);
}

}  // namespace vm
