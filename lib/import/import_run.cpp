// The import definition and the target queue's ordered look-up.
#include "lib/import/import_run.h"

#include <algorithm>

namespace vm {

ImportRunContext ImportRun;

namespace {
// First entry whose upper name is not below the given one.
std::vector<ImportTarget>::const_iterator lowerBound(const std::vector<ImportTarget>& v,
                                                     const std::string& upperName) {
  return std::lower_bound(
      v.begin(), v.end(), upperName,
      [](const ImportTarget& e, const std::string& n) { return e.upperName < n; });
}
}  // namespace

// Binary search along the name order.
int ImportTargetQueue::find(const std::string& upperName) const {
  auto it = lowerBound(entries, upperName);
  if (it == entries.end() || it->upperName != upperName) return -1;
  return static_cast<int>(it - entries.begin());
}

// Keeps the first entry of a name, as the database list load does when two
// names differ only in letter case.
int ImportTargetQueue::insert(const ImportTarget& t) {
  auto it = lowerBound(entries, t.upperName);
  auto index = it - entries.begin();
  if (it != entries.end() && it->upperName == t.upperName) return static_cast<int>(index);
  entries.insert(entries.begin() + index, t);
  return static_cast<int>(index);
}

void resetImportRunContext() { ImportRun = ImportRunContext{}; }

}  // namespace vm
