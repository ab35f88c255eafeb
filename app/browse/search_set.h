#pragma once
// The search result set both browses show on their search tab.
#include <cstdint>
#include <vector>

namespace vm {

// Empties the Search file in place (the file stays open for whoever holds
// it) and stores each id once, in their first order, in one transaction;
// the number stored, 0 when emptying or storing failed (told unless the
// run is unattended; a failed store is rolled back whole).
uint32_t storeSearchSet(const std::vector<uint32_t>& ids);

}  // namespace vm
