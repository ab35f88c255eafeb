// The learned newsgroup makes the articles of one source file that are
// cross-posted land in the newsgroup the file belongs to.
#include "lib/import/select_recipient.h"

#include <vector>

#include "platform/core/text.h"

namespace vm {

namespace {

constexpr std::size_t kNameSize = 100;
constexpr std::size_t kCompared = 400;

// Equal without regard to case; trailing blanks never matter.
bool sameGroup(std::string_view a, std::string_view b) {
  return comparePadded(upper(a), upper(b)) == 0;
}

std::string cut(std::string_view s) { return clipped(s.substr(0, std::min(s.size(), kNameSize))); }

}  // namespace

// Walks the entries once, comparing each with the learned name.
std::string SelectRecipient(std::string_view list, std::string& learned) {
  std::string_view compared = list.substr(0, std::min(list.size(), kCompared));
  if (compared.find(',') == std::string_view::npos) {
    std::string whole = cut(list);
    if (clip(learned).empty()) learned = whole;
    return whole;
  }
  bool haveLearned = !clip(learned).empty();
  std::string first;
  std::size_t start = 0;
  bool isFirst = true;
  for (;;) {
    std::size_t comma = compared.find(',', start);
    std::string_view entry = compared.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (isFirst) first = cut(list.substr(start, entry.size()));
    isFirst = false;
    if (haveLearned && sameGroup(entry, learned)) return learned;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return first;
}

}  // namespace vm
