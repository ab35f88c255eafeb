/*
 * Joins two parts after dropping their trailing blanks: "/a// " and "f " give "/a/f". Leading
 * slashes of the name are kept.
 */
#include "platform/core/join_path.h"

#include "platform/core/text.h"

namespace vm {

std::string joinPath(const std::string& directory, const std::string& name) {
  std::string left = clipped(directory);
  std::string right = clipped(name);
  if (left.empty()) return right;
  while (left.size() > 1 && left.back() == '/') left.pop_back();
  if (left.back() == '/') return left + right;
  return left + "/" + right;
}

}  // namespace vm
