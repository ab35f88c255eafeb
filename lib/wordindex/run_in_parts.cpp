#include "lib/wordindex/run_in_parts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace vm {

void RunInParts(size_t parts, const std::function<void(size_t)>& part) {
  std::vector<std::exception_ptr> failed(parts);
  auto run = [&](size_t p) {
    try {
      part(p);
    } catch (...) {
      failed[p] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  std::vector<size_t> own = {0};
  for (size_t p = 1; p < parts; ++p) {
    try {
      helpers.emplace_back(run, p);
    } catch (const std::system_error&) {
      own.push_back(p);  // no thread to be had
    }
  }
  for (const size_t p : own)
    if (p < parts) run(p);
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace vm
