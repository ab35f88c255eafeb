#include "lib/readers/mail_staging.h"

#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

bool targetDatabase(ReaderServices& services, const std::string& name, NewHRRecord& rec,
                    uint8_t& kind) {
  uint32_t id = 0;
  bool takesImports = false;
  services.ImpForum(5, name, id, kind, takesImports);
  rec.INTERNAL = id;
  return takesImports && services.options().ImpFilter != 2;
}

bool targetOwnMailbox(NewHRRecord& rec, ReaderServices& services) {
  const ImportRunContext& options = services.options();
  setField(rec.FOR_DESCRIPTION, options.ImpOwnName);
  uint8_t kind = 2;
  if (!targetDatabase(services, options.ImpOwnName, rec, kind)) return false;
  setField(rec.RECIPTYPE, "TO");
  rec.MSGNUMBER = services.takeNumber();
  rec.REFNUMBER = rec.MSGNUMBER;
  return true;
}

bool stageOrSkip(StagedMessage& m, bool accepted, const MsgLineQueue& queue, std::size_t bodyStart,
                 ReaderServices& services) {
  if (accepted) {
    if (bodyStart < queue.size()) m.text = JoinLines(queue, bodyStart);
    services.stage(m);
  } else {
    services.countSkipped();
  }
  return accepted;
}

}  // namespace vm
