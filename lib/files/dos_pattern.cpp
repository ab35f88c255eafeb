/*
 * Matches names against wildcard patterns and lists the directory entries that a pattern selects.
 * findMatching splits a path into its directory and last component, walks that directory and asks
 * matchesPattern about each name, which leaves the matching itself to wildMatch.
 */
#include "lib/files/dos_pattern.h"

#include "platform/core/text.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Classic wildcard match with backtracking over the last "*".
bool wildMatch(std::string_view name, std::string_view pattern) {
  const auto& up = upperTable();
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up[static_cast<unsigned char>(pattern[p])] ==
                                                        up[static_cast<unsigned char>(name[n])])) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string_view::npos) {
      // Lets the last star take one more character and tries again behind it. With "*ab" and
      // "abab" the first try uses up the pattern at n = 2; the retry from n = 1 fails and the one
      // from n = 2 matches.
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool hasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

bool matchesPattern(std::string_view name, std::string_view pattern) {
  if (wildMatch(name, pattern)) return true;
  // "NAME.*" also matches NAME without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return wildMatch(name, pattern.substr(0, pattern.size() - 2));
  return false;
}

std::vector<fs::directory_entry> findMatching(const std::string& pattern) {
  std::vector<fs::directory_entry> found;
  if (pattern.empty()) return found;
  fs::path p(pattern);
  std::string last = p.filename().string();
  std::error_code ec;
  if (!hasWildcards(last)) {
    // symlink_status does not follow a link, so a dangling link still counts as an entry.
    if (!last.empty() && fs::exists(fs::symlink_status(p, ec))) found.emplace_back(p, ec);
    return found;
  }
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  if (hasWildcards(dir.string())) return found;
  // A directory that cannot be read gives no entries instead of an exception; an error midway ends
  // the list early.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (matchesPattern(it->path().filename().string(), last)) found.push_back(*it);
  }
  return found;
}

}  // namespace vm
