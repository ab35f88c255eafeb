/*
 * Makes a halt run the given cleanup, report its message on stderr, close the trace and exit.
 */
#include "platform/qt/halt_handler.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/halt.h"
#include "platform/qt/event_trace.h"

namespace vm::qt {

void installProgramHaltHandler(std::function<void()> closeFiles) {
  setHaltCleanup(closeFiles);
  setHaltHandler([closeFiles](const std::string& message) {
    static bool halting = false;  // a failure while closing must not loop
    if (!halting) {
      // Set before the call, so a halt raised inside closeFiles goes straight on to the exit.
      halting = true;
      if (closeFiles) closeFiles();
    }
    std::fprintf(stderr, "Vellumar ended: %s\n", message.c_str());
    setTraceFile({});
    std::exit(HaltExitCode);
  });
}

}  // namespace vm::qt
