// The process-wide import-run context, the display values and the target
// queue's ordered look-up.
#include "lib/readers/import_context.h"

#include <algorithm>

namespace vm {

ImportRunContext ImportRun;
int32_t ImpExisting = 0;
int32_t ImpSkipped = 0;
int32_t ImpConverted = 0;
int32_t ImpImported = 0;
uint32_t ImpFileSize = 0;
std::string ImpFromText;
std::string ImpToText;

namespace {
// First entry whose upper name is not below the given one.
std::vector<ImportTarget>::const_iterator lowerBound(
    const std::vector<ImportTarget>& v, const std::string& upperName) {
  return std::lower_bound(v.begin(), v.end(), upperName,
                          [](const ImportTarget& e, const std::string& n) {
                            return e.upperName < n;
                          });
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
  if (it != entries.end() && it->upperName == t.upperName)
    return static_cast<int>(index);
  entries.insert(entries.begin() + index, t);
  return static_cast<int>(index);
}

// A fresh context for a new run or a test.
void resetImportRunContext() {
  ImportRun = ImportRunContext{};
  ImpExisting = ImpSkipped = ImpConverted = ImpImported = 0;
  ImpFileSize = 0;
  ImpFromText.clear();
  ImpToText.clear();
}

}  // namespace vm
