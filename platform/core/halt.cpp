/*
 * Ends the program through one function that prefers an installed handler over the built-in exit.
 * With a handler, the cleanup is not run here; without one, cleanup runs first, then the message
 * goes to standard error and the exit code is 1.
 */
#include "platform/core/halt.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vm {
namespace {
std::mutex g_mutex;
HaltHandler g_handler;
std::function<void()> g_cleanup;
}  // namespace

HaltHandler setHaltHandler(HaltHandler handler) {
  std::lock_guard lock(g_mutex);
  std::swap(g_handler, handler);
  return handler;
}

void setHaltCleanup(std::function<void()> cleanup) {
  std::lock_guard lock(g_mutex);
  g_cleanup = std::move(cleanup);
}

void halt(const std::string& message) {
  HaltHandler handler;
  {
    // Copied under the lock but called outside it, so the handler itself may call setHaltHandler
    // without deadlock.
    std::lock_guard lock(g_mutex);
    handler = g_handler;
  }
  if (handler) {
    handler(message);
    throw HaltRequested(message);
  }
  std::function<void()> cleanup;
  {
    std::lock_guard lock(g_mutex);
    cleanup = g_cleanup;
  }
  if (cleanup) cleanup();
  std::fprintf(stderr, "Vellumar halted: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace vm
