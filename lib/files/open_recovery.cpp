#include "lib/files/open_recovery.h"

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "lib/files/layout_probe.h"
#include "lib/files/open_failures.h"

namespace vm {
namespace {

// Each repair is followed by a new open; a file that keeps failing after
// this many attempts gets the general open message.
constexpr int MaxAttempts = 4;

bool isSource(int number) { return directoryClass(number) == DirectoryClass::Source; }

}  // namespace

bool mayRecreate(int number, std::optional<int64_t> records) {
  switch (number) {
    case 32:
    case 22:  // the identity record is written again from the list record
      return true;
    case 1:
    case 9:
    case 18:
    case 26:
    case 27:
    case 33:
    case 34:
    case 35:
      return records && *records == 0;
    default:
      return false;
  }
}

bool openWithRecovery(OpenTarget& target, int number, store::Access access,
                      const std::string& name) {
  int code = 0;
  for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
    code = target.open(access);
    // A full disk is no fault of the file: it stays as it is, closed, and
    // the operation that wanted it ends with the driver's reason.
    if (code != store::Ok && code != store::AlreadyOpen &&
        store::fullDiskText(target.errorText())) {
      target.close();
      noticeFullDisk(name, "opened", target.errorText());
      return false;
    }
    switch (code) {
      case store::Ok:
      case store::AlreadyOpen:
        return true;
      case store::NoFile:
        if (isSource(number)) failMissingFile(name);
        if (target.create() != store::Ok) {
          if (!store::fullDiskText(target.errorText())) failMissingFile(name);
          target.close();
          noticeFullDisk(name, "created", target.errorText());
          return false;
        }
        target.close();
        continue;
      case store::NoPath:
        failPathNotFound(name);
      case store::AccessDenied:
        failAccessDenied(name);
      case store::BadName:
        failInvalidName(name);
      case store::BadKeys:
        if (isSource(number)) failOpen(name, code, target.errorText());
        noticeBadKeys(name);
        if (target.buildKeys() != store::Ok) failRebuild(name);
        target.close();
        continue;
      case store::BadLayout:
        if (isSource(number) ||
            (!target.unfinished() && !mayRecreate(number, target.storedRecords())))
          failLayout(name);
        target.close();
        target.remove();
        continue;
      default:
        // Not a database at all, but too short to have held a record.
        if (isSource(number) || !target.unfinished()) failOpen(name, code, target.errorText());
        target.close();
        target.remove();
        continue;
    }
  }
  failOpen(name, code, target.errorText());
}

void RecordFileTarget::remove() {
  if (FileExists(file_.name())) file_.remove();
}

std::optional<int64_t> RecordFileTarget::storedRecords() { return storedRecordCount(file_); }

std::string RecordFileTarget::errorText() { return file_.lastErrorReason(); }

}  // namespace vm
