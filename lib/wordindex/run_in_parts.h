#pragma once
// Work cut into parts that run at once on a few threads, the caller's
// among them: each thread takes the next part not yet taken, so that a
// thread slow to start (on a busy machine) leaves its parts to the others,
// and the caller never waits for one that has not begun. The other threads
// are helpers kept for the whole process, started when first wanted.
#include <cstddef>
#include <functional>

namespace vm {

// Runs part(0) to part(parts - 1), each once, on up to `threads` threads,
// and returns once all are done; what a part threw is thrown on here (the
// first part's that threw).
void RunInParts(size_t parts, size_t threads, const std::function<void(size_t)>& part);

// Runs part(0) to part(parts - 1), each once, on up to `helpers` of the
// helpers, and returns at once: work that readies later runs. What a part
// throws is dropped. The helpers take a part of such a run at a time and
// serve a run posted after it first, so that a caller never waits long
// for the helpers busy with it. Without helpers the parts run here.
void RunInBackground(size_t parts, size_t helpers, std::function<void(size_t)> part);

// Starts the helpers that runs on `threads` threads use, ahead of the first
// such run.
void StartPartHelpers(size_t threads);

}  // namespace vm
