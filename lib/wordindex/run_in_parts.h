#pragma once
// Work cut into parts that run at once: each part on a thread of its own,
// the first on the caller's (and any part no thread could be had for).
#include <cstddef>
#include <functional>

namespace vm {

// Runs part(0) to part(parts - 1) and returns once all are done; what a
// part threw is thrown on here (the first part's that threw).
void RunInParts(size_t parts, const std::function<void(size_t)>& part);

}  // namespace vm
