#pragma once
// The persons of a database (mail partners, forum members, newsgroup
// participants): finding or adding the person of a name and an address,
// following the aliases that a person merge leaves behind, and splitting a
// full name into last and first names.
#include <cstddef>
#include <string>

#include "platform/core/export.h"

namespace vm {

// The identity of a person: the name without trailing blanks, one blank and
// the address, in upper case, cut to 100 characters. Unique key of Person
// and of the aliases in PLINK.
std::string PersonString(const std::string& name, const std::string& address);

// Finds the person of the name and address in the current database (Person
// by its string, else an alias in PLINK whose surviving person exists) or
// adds a new one. Result 0 with the person's record in the Person buffer;
// 1 when no person could be added, after the running transaction was rolled
// back. The caller has Person and Control (and PLINK where aliases matter)
// open and a transaction running over the files it writes. A stale alias
// (its person is gone) is deleted after the new person is added; when that
// delete is refused the transaction, the add included, is rolled back and
// the result is 1.
VM_API int AddPers(const std::string& address, const std::string& name);

// Splits a full name at its last blank: the last word is the last name,
// the rest the first names. A generation suffix (I, II, III, IV, V, also
// typed with a small l for I) takes the word before it along. A single word
// is the last name with blank first names. Both are cut to their lengths
// and returned without trailing blanks.
VM_API void ParseName(const std::string& name, std::string& last, std::string& first,
                      std::size_t lastLength = 25, std::size_t firstLength = 25);

}  // namespace vm
