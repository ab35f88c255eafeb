/*
 * Maps procedure names to start functions in one unlocked table, matching names exactly, case
 * included. Registering a name again replaces its earlier function.
 */
#include "platform/core/procedures.h"

#include <map>

namespace vm {
namespace {

// The table is built on first use, so registering from another file's static initializer works
// whatever the initialization order.
std::map<std::string, std::function<void()>>& procedures() {
  static std::map<std::string, std::function<void()>> p;
  return p;
}

}  // namespace

void registerProcedure(const std::string& procedure, std::function<void()> start) {
  // An empty function unplugs the name, so the table holds no entry that cannot be called.
  if (start)
    procedures()[procedure] = std::move(start);
  else
    procedures().erase(procedure);
}

bool procedureRegistered(const std::string& procedure) { return procedures().count(procedure) > 0; }

void clearProcedures() { procedures().clear(); }

bool startProcedure(const std::string& procedure) {
  auto it = procedures().find(procedure);
  if (it == procedures().end() || !it->second) return false;
  // A copy: the start function may plug procedures in or out.
  std::function<void()> start = it->second;
  start();
  return true;
}

}  // namespace vm
