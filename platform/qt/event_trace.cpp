/*
 * Appends trace records to a file as JSON lines. The trace functions build the fields of a record
 * and pass them to writeLine, which puts the sequence number in front. One mutex guards both the
 * open file and the counter. Nothing is written until a file has been set, from the environment or
 * directly.
 */
#include "platform/qt/event_trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vm::qt {
namespace {
std::mutex g_mutex;
std::FILE* g_file = nullptr;
long long g_seq = 0;

// Writes one line and flushes it, so a crash loses nothing already traced.
void writeLine(const std::string& line) {
  std::lock_guard lock(g_mutex);
  // Checked again under the lock, because the file may have been closed since the caller asked
  // tracing().
  if (!g_file) return;
  std::fprintf(g_file, "{\"seq\":%lld,%s}\n", ++g_seq, line.c_str());
  std::fflush(g_file);
}
}  // namespace

void openTraceFromEnvironment() {
  const char* path = std::getenv("VELLUMAR_TRACE");
  if (path && *path) setTraceFile(path);
}

void setTraceFile(const std::string& path) {
  std::lock_guard lock(g_mutex);
  if (g_file) std::fclose(g_file);
  // Append mode keeps what the file already holds, while numbering restarts at 1. If the open
  // fails, tracing stays off.
  g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
  g_seq = 0;
}

bool tracing() {
  std::lock_guard lock(g_mutex);
  return g_file != nullptr;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c >= 0x80) {
      // 8-bit text of the system: Windows-1252 is close enough to Latin-1
      // for a trace; written as UTF-8 so every line stays valid JSON.
      out += static_cast<char>(0xC0 | (c >> 6));
      // Two bytes per character: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void traceEvent(const char* kind, int thread, int event, int control, int from) {
  if (!tracing()) return;
  // The kind goes in unescaped, so it must need no JSON escaping.
  writeLine("\"kind\":\"" + std::string(kind) + "\",\"thread\":" + std::to_string(thread) +
            ",\"event\":" + std::to_string(event) + ",\"control\":" + std::to_string(control) +
            ",\"from\":" + std::to_string(from));
}

void traceRegistry(const char* kind, int thread, const std::string& group,
                   const std::string& name) {
  if (!tracing()) return;
  writeLine("\"kind\":\"" + std::string(kind) + "\",\"thread\":" + std::to_string(thread) +
            ",\"group\":" + jsonString(group) + ",\"name\":" + jsonString(name));
}

}  // namespace vm::qt
