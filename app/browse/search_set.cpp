/*
 * Replaces the contents of the Search file with a list of ids, dropping repeats. The emptying
 * comes before the transaction, so a later failure leaves the file empty and does not bring the
 * old set back.
 */
#include "app/browse/search_set.h"

#include <set>

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/records.h"
#include "platform/core/messages.h"
#include "platform/store/transaction.h"

namespace vm {

uint32_t storeSearchSet(const std::vector<uint32_t>& ids) {
  auto& s = Search();
  if (s.empty() != 0) {
    if (!unattended()) message(s.lastErrorText(), "File Empty Error", Icon::Stop);
    return 0;
  }
  std::vector<uint32_t> unique;
  std::set<uint32_t> seen;
  // insert() reports whether the id is new, which keeps the first of each: 7, 3, 7 becomes 7, 3.
  for (uint32_t id : ids)
    if (seen.insert(id).second) unique.push_back(id);
  store::Transaction t;
  if (t.begin({&s}) != 0) return 0;
  for (uint32_t id : unique) {
    s.clear();
    s.rec().ID = id;
    if (s.add() != 0) {
      if (!unattended()) message(s.lastErrorText(), "Search Not Stored", Icon::Stop);
      t.rollback();
      return 0;
    }
  }
  if (t.commit() != 0) {
    if (!unattended()) message(t.lastErrorText(), "Search Not Stored", Icon::Stop);
    return 0;
  }
  // An empty list also gives 0, so 0 alone does not tell a failure.
  return static_cast<uint32_t>(unique.size());
}

}  // namespace vm
