// The procedure starter: one dispatcher through which the main program
// starts the library's windows and calls a few services by code.
#include <map>

#include "lib/files/record_access.h"
#include "lib/files/services.h"
#include "platform/store/transaction.h"

namespace vm {
namespace {

using Starter = std::function<int()>;

// The registered starters; the GUI thread is the only caller.
std::map<int, Starter>& registry() {
  static std::map<int, Starter> starters;
  return starters;
}

// The check after starting a transaction, for the current logical thread's
// transaction: 1 when its start failed, else 0.
int checkCurrentTransaction() {
  store::Transaction* t = store::Transaction::current();
  return t && CheckTransaction(*t) ? 1 : 0;
}

// Services the library carries out itself.
const Starter* builtIn(int code) {
  static const std::map<int, Starter> services = {
      {RemoveDatabaseCode,
       [] {
         RemoveDatabase();
         return 0;
       }},
      {CheckTransactionCode, checkCurrentTransaction},
      {CountMessagesCode, [] { return CFromToMsg(); }},
  };
  auto it = services.find(code);
  return it == services.end() ? nullptr : &it->second;
}

}  // namespace

// Runs the registered starter or the built-in service of the code.
int SemaFore(int code) {
  auto it = registry().find(code);
  if (it != registry().end()) {
    int result = it->second();
    // A started window runs on its own; only services hand back a result.
    return code == CheckTransactionCode || code == CountMessagesCode ? result : 0;
  }
  if (const Starter* service = builtIn(code)) {
    int result = (*service)();
    return code == CheckTransactionCode || code == CountMessagesCode ? result : 0;
  }
  return 0;
}

// A window or service plugs itself in under its code.
void registerStarter(int code, std::function<int()> run) {
  if (run)
    registry()[code] = std::move(run);
  else
    registry().erase(code);
}

bool starterRegistered(int code) { return registry().count(code) != 0 || builtIn(code) != nullptr; }

// Every registration removed (tests).
void clearStarters() { registry().clear(); }

// Takes its argument and does nothing.
void NoOp(const std::string&) {}

}  // namespace vm
