#pragma once
// File-system searches with the wildcards of the file layer's patterns:
// "*" any run of characters, "?" one character, compared without regard to
// case; "*.*" matches every name. Wildcards stand in the last component only.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

bool matchesPattern(std::string_view name, std::string_view pattern);

// The entries (files and directories) that a path with wildcards names;
// a path without wildcards names at most itself.
std::vector<std::filesystem::directory_entry> findMatching(const std::string& pattern);

}  // namespace vm
