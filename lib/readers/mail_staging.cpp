/*
 * Settles where a parsed message goes, then hands it over or counts it as skipped. A mailbox
 * target is found by looking up its database first and numbering the mail only if that succeeds.
 * The queue checks only read lines, and stageOrSkip acts on the verdict its caller passes in.
 */
#include "lib/readers/mail_staging.h"

#include <string_view>

#include "lib/readers/mime_strip.h"
#include "platform/core/text.h"

namespace vm {

bool targetDatabase(ReaderServices& services, const std::string& name, NewHRRecord& rec,
                    uint8_t& kind) {
  uint32_t id = 0;
  bool takesImports = false;
  services.ImpForum(5, name, id, kind, takesImports);
  rec.INTERNAL = id;
  // INTERNAL and kind are already overwritten when this is false, so they are no sign of
  // acceptance.
  return takesImports && services.options().ImpFilter != 2;
}

bool targetOwnMailbox(NewHRRecord& rec, ReaderServices& services) {
  const ImportRunContext& options = services.options();
  setField(rec.FOR_DESCRIPTION, options.ImpOwnName);
  uint8_t kind = 2;
  // A refused mail leaves before takeNumber, so it uses up no message number.
  if (!targetDatabase(services, options.ImpOwnName, rec, kind)) return false;
  setField(rec.RECIPTYPE, "TO");
  rec.MSGNUMBER = services.takeNumber();
  rec.REFNUMBER = rec.MSGNUMBER;
  return true;
}

bool hasTextLines(const MsgLineQueue& queue, std::size_t from) {
  for (std::size_t i = from; i < queue.size(); ++i)
    if (!isEmptyLine(queue[i])) return true;
  return false;
}

bool hasMailHeaderField(const MsgLineQueue& queue, std::size_t end) {
  static constexpr std::string_view kNames[] = {"FROM:", "DATE:", "SUBJECT:", "TO:"};
  for (std::size_t i = 0; i < end && i < queue.size(); ++i) {
    std::string_view line = std::string_view(queue[i].line).substr(0, queue[i].length);
    for (std::string_view name : kNames)
      if (line.size() >= name.size() && upper(line.substr(0, name.size())) == name) return true;
  }
  return false;
}

bool stageOrSkip(StagedMessage& m, bool accepted, const MsgLineQueue& queue, std::size_t bodyStart,
                 ReaderServices& services) {
  if (accepted) {
    // With no body entry m.text is not touched, so a caller that reuses m must clear it first.
    if (bodyStart < queue.size()) JoinLines(queue, bodyStart, m.text);
    services.stage(m);
  } else {
    services.countSkipped();
  }
  return accepted;
}

}  // namespace vm
