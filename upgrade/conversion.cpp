/*
 * Brings an existing installation to a newer file format and directory layout. checkVersion must
 * run first: it finds the settings file, sets the directories and chooses between a short
 * conversion of two list files (kind_ 1) and the seven steps for the older layout (kind_ 0).
 * explanation and startOffered answer from that choice, and runSteps carries it out. The seven
 * steps leave markers on disk, so a run that was stopped can be taken up again. A failure inside
 * the steps closes the files and throws Ended, which runSteps turns into false. The free functions
 * at the top copy records between old and new layouts by field name and report failed record
 * operations.
 */
#include "upgrade/conversion.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/errors.h"
#include "platform/store/transaction.h"
#include "upgrade/conversion_internal.h"
#include "upgrade/file_table.h"
#include "upgrade/records.h"
#include "upgrade/settings.h"

namespace vm::upg {
namespace {

// ---- records -------------------------------------------------------------------

int64_t readNumber(const uint8_t* p, store::FieldType t) {
  // memcpy is used because a field can lie at any address in the record, where a direct read might
  // not be aligned. Byte and ULong widen without a sign, Short and Long keep theirs; int64_t holds
  // all four ranges.
  switch (t) {
    case store::FieldType::Byte:
      return p[0];
    case store::FieldType::Short: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case store::FieldType::Long: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case store::FieldType::ULong: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default:
      return 0;
  }
}

// The counterpart of readNumber. A value too large for the target keeps only its low bits: 300
// written to a Byte becomes 44.
void writeNumber(uint8_t* p, store::FieldType t, int64_t v) {
  switch (t) {
    case store::FieldType::Byte:
      p[0] = static_cast<uint8_t>(v);
      break;
    case store::FieldType::Short: {
      int16_t x = static_cast<int16_t>(v);
      std::memcpy(p, &x, 2);
      break;
    }
    case store::FieldType::Long: {
      int32_t x = static_cast<int32_t>(v);
      std::memcpy(p, &x, 4);
      break;
    }
    case store::FieldType::ULong: {
      uint32_t x = static_cast<uint32_t>(v);
      std::memcpy(p, &x, 4);
      break;
    }
    default:
      break;
  }
}

// Must name the same types as the two switches above. A type added only here would be read as 0
// and not written at all.
bool numeric(store::FieldType t) {
  return t == store::FieldType::Byte || t == store::FieldType::Short ||
         t == store::FieldType::Long || t == store::FieldType::ULong;
}

}  // namespace

// Copies the record of `from` into the record of `to` field by field by
// name: texts cut or blank-padded, numbers converted; fields without a
// namesake keep what they hold. Memos of the same name go along.
void copyByName(int from, int to) {
  // Works on the record buffers alone: the source record has to be read before the call, and the
  // target is stored by a later add or put.
  store::RecordFile& s = fileNo(from);
  store::RecordFile& d = fileNo(to);
  const store::FileDecl& sd = s.decl();
  const store::FileDecl& dd = d.decl();
  const uint8_t* src = s.buffer();
  uint8_t* dst = d.buffer();
  for (const store::FieldDecl& df : dd.fields) {
    int si = sd.fieldIndex(df.name);
    if (si < 0) continue;
    const store::FieldDecl& sf = sd.fields[si];
    for (uint32_t e = 0; e < df.elements; ++e) {
      uint8_t* dp = dst + df.offset + e * df.elementSize();
      // Array elements pair up by position. With 3 elements in the source and 5 in the target, the
      // last two keep what they hold; surplus source elements are left out.
      if (e >= sf.elements) break;
      const uint8_t* sp = src + sf.offset + e * sf.elementSize();
      // Numbers of different width go through int64_t, so -5 in a Short stays -5 in a Long.
      if (numeric(df.type) && numeric(sf.type)) {
        writeNumber(dp, df.type, readNumber(sp, sf.type));
      } else if (df.type == sf.type) {
        // Fields of one type that is not numeric copy the shorter of the two sizes and fill the
        // rest: from 40 to 100 characters, 40 are copied and 60 blanks added. Where the types
        // differ and are not both numbers, the target stays untouched.
        std::size_t n = std::min(df.elementSize(), sf.elementSize());
        std::memcpy(dp, sp, n);
        if (df.type == store::FieldType::String)
          std::memset(dp + n, ' ', df.elementSize() - n);
        else
          std::memset(dp + n, 0, df.elementSize() - n);
      }
    }
  }
  // Memos are matched by exact name, each target memo against all those of the source. One without
  // a match keeps its content.
  for (std::size_t m = 0; m < dd.memos.size(); ++m)
    for (std::size_t n = 0; n < sd.memos.size(); ++n)
      if (sd.memos[n].name == dd.memos[m].name)
        d.memo(static_cast<int>(m)) = s.memo(static_cast<int>(n));
}

// The record operations with their boxes: 1 add, 2 put, 3 erase, 4 append;
// mode 8 rolls the running transaction back before its box.
bool uppDat(int number, int operation, int mode, store::Transaction* t) {
  // Any operation number other than 1, 2 or 3 appends. On failure the box has been shown by the
  // time false is returned, and the caller decides whether to go on.
  store::RecordFile& f = fileNo(number);
  int rc = 0;
  switch (operation) {
    case 1:
      rc = f.add();
      break;
    case 2:
      rc = f.put();
      break;
    case 3:
      rc = f.erase();
      break;
    default:
      rc = f.append();
      break;
  }
  if (rc == 0) return true;
  std::string first = operation == 2   ? "Record update error!"
                      : operation == 3 ? "Record delete error!"
                                       : "Record add error!";
  // Codes 5, 33 and 35 share one text and 40 is the duplicate key. Other codes show the store's
  // own text, cut to 50 characters.
  std::string second = (rc == 5 || rc == 33 || rc == 35) ? "Record not available!"
                       : rc == 40 ? "A record with identical key already exists!"
                                  : std::string(store::errorText(rc)).substr(0, 50);
  std::string title = clipped(f.openName());
  if (mode == 8) {
    // The rollback comes first so that the transaction is not held open while the user reads the
    // box.
    if (t) t->rollback();
    message(first + "\r\n" + second + "\r\n" + "The last transaction is rolled back.", title,
            Icon::Exclamation);
  } else {
    message(first + "\r\n" + second, title, Icon::Exclamation);
  }
  return false;
}

// An error while looking, such as a directory that may not be searched, counts as "not there" and
// does not throw.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// 0 stands both for an empty file and for one whose size cannot be read.
int64_t fileSize(const std::string& path) {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::istreambuf_iterator<char> end;
  // Given both ends, equal also compares the lengths, so a file that is only the beginning of the
  // other is not the same. Two empty files are.
  return std::equal(std::istreambuf_iterator<char>(x), end, std::istreambuf_iterator<char>(y), end);
}

std::string upperClipped(const std::string& s) { return upper(clipped(s)); }

// The name of a numbered file in the current database directory.
std::string dbFile(const std::string& name) {
  // The directories are looked up on each call, so the same name leads elsewhere once
  // dirs().database changes.
  return joinPath(joinPath(dirs().data, dirs().database), name);
}

// ---- environment ---------------------------------------------------------------

Environment& environment() {
  // One object for the whole program, made on the first call and returned by reference, so a
  // caller can put other functions in place of these defaults.
  static Environment e{[] {
                         std::error_code ec;
                         return fs::current_path(ec).string();
                       },
                       [](const std::string& dir) -> int64_t {
                         struct statvfs s;
                         // -1 says that the free space is unknown, as distinct from a full disk
                         // with 0.
                         if (statvfs(dir.c_str(), &s) != 0) return -1;
                         // f_bavail counts the blocks open to ordinary users in units of f_frsize.
                         // Both are widened before multiplying so that large disks do not
                         // overflow.
                         return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
                       },
                       30};
  return e;
}

// Versions are kept as hundredths: 330 is shown as 3.30 and 20 as 0.20.
std::string versionShown(int32_t version) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", version / 100.0);
  return buf;
}

// Only the test ignores case; the rest of the name is returned as written, so "cis:Joe" gives
// "Joe". The prefix alone gives an empty string.
std::string withoutCisPrefix(const std::string& name) {
  if (name.size() >= 4 && upper(name.substr(0, 4)) == "CIS:") return name.substr(4);
  return name;
}

Conversion::Conversion() = default;
// Closes every numbered file, also those opened outside this object.
Conversion::~Conversion() { closeAllFiles(); }

// Each status is also added to the history, repeats included, while setDetail keeps only the
// latest text. onChange comes last so that the listener sees the new values; it may be unset.
void Conversion::setStatus(const std::string& s) {
  status_ = s;
  statusHistory_.push_back(s);
  if (onChange) onChange();
}

void Conversion::setDetail(const std::string& s) {
  detail_ = s;
  if (onChange) onChange();
}

// Does not return. Ended is caught in runSteps, so this and the functions that call it belong
// below runSteps.
void Conversion::endConversion() {
  closeAllFiles();
  throw Ended{};
}

// The files are closed before the box so that they are not held while it waits for an answer. Code
// after a call to stop is not reached.
void Conversion::stop(const std::string& text, const std::string& title) {
  closeAllFiles();
  message(text, title, Icon::Stop);
  endConversion();
}

void Conversion::setupError() { stop("Error!", "Setup problem!"); }

// ---- the version check ---------------------------------------------------------

bool Conversion::checkFileFormat(int number, bool warn, const std::string& database) {
  // The flag is shared and has to be cleared first, or a mismatch left from an earlier file would
  // count against this one. Nothing but a mismatch fails here; other results of testOpen are left
  // to the later open.
  formatMismatch() = false;
  testOpen(number);
  if (!formatMismatch()) return true;
  if (warn)
    message("The file " + fileNameOf(number) + " in the database " + clipped(database) +
                " does not have the correct format.\r\nThis database will not be converted and "
                "the definition will be removed from the Forum file. \r\n",
            "Warning", Icon::Exclamation);
  return false;
}

// Reads the version and the directories from the Control file `number`
// without writing to it; false after its box.
bool Conversion::readControl(int number, const std::string& path) {
  store::RecordFile& f = fileNo(number);
  f.setName(path);
  int rc = f.open(store::Access::Shared);
  GeneralSettings general;
  DirectorySettings paths;
  // Each load depends on the one before: general settings only from an open file, directories only
  // after the general settings. The file is then closed whatever happened, before a box can
  // appear.
  Load l = rc == 0 ? loadGeneral(number, general, false) : Load::Failed;
  bool pathsRead = l == Load::Ok && loadDirectories(number, paths, false);
  f.close();
  if (l != Load::Ok || !pathsRead) {
    message("The settings file " + f.name() +
                " cannot be read. Nothing has been converted.\r\nVellumar will terminate.",
            "Converting error", Icon::Stop);
    return false;
  }
  version_ = general.version;
  auto useDir = [&](const std::string& value, std::string& target, const char* text) {
    // An empty path, or one equal to the program directory apart from case, leaves the default
    // that checkVersion has set. A path that no longer exists brings a warning and also keeps the
    // default, without failing the check.
    if (value.empty() || upperClipped(value) == upperClipped(dirs().program)) return;
    if (isDirectory(value))
      target = value;
    else
      message(std::string(text) + clipped(value), "Path not found!", Icon::Exclamation);
  };
  useDir(paths.temp, dirs().temp, "The path to the temporary import file cannot be found!\r\n");
  useDir(paths.data, dirs().data, "The path to the data files cannot be found!\r\n");
  return true;
}

bool Conversion::checkVersion() {
  // Everything found by an earlier call is reset, so the check can be run again. The program
  // directory serves for temp and data until readControl finds others.
  kind_ = 0;
  version_ = 0;
  listCurrent_ = false;
  Directories& d = dirs();
  d = Directories{};
  d.program = environment().currentDirectory();
  d.temp = d.data = d.program;
  const std::string cfgControl = d.program + "/CFG/IDX008.TPS";
  // A conversion from before 3.00 that was stopped partway goes on from
  // where it stopped; its settings are read from the program directory or,
  // once its last step has removed them there, from their backup.
  readStepMarkers();
  // A stopped conversion takes precedence over CFG. It may have created that directory already,
  // and the installation would otherwise be taken for a 3.x one halfway through.
  if (!resuming_ && isDirectory(d.program + "/CFG") && exists(cfgControl)) {
    if (!checkFileFormat(8, true)) return false;
    if (!readControl(8, cfgControl)) return false;
    // 3.00 to 3.21, 3.30 and 3.40 are accepted; 325, for example, is refused.
    if (version_ == 330 || version_ == 340 || (version_ >= 300 && version_ <= 321)) {
      kind_ = 1;
    } else {
      message("Program version " + versionShown(version_) + " cannot be converted!",
              "Converting error", Icon::Stop);
      return false;
    }
    if (exists(d.program + "/CFG/IDX002.TPS")) {
      // From 3.30 on the database list must have layout 2. For 3.00 to 3.21 layout 202 is
      // expected, and a mismatch brings no warning at first, because the list may have been
      // converted already.
      if (version_ == 330 || version_ == 340) {
        if (!checkFileFormat(2, true)) return false;
      } else if (!checkFileFormat(202, false) && !exists(runMarkerOf(129))) {
        // (The marker: a conversion of the list ended partway, run again.)
        if (!checkFileFormat(2, true)) return false;
        listCurrent_ = true;
      }
    }
  } else {
    // An installation whose settings lie in the program directory.
    std::string control = d.program + "/IDX008.TPS";
    if (resuming_ && !exists(control)) control = d.program + "/SAV008.TPS";
    if (!exists(control)) {
      message("No Vellumar installation was found in " + d.program +
                  ": its settings file IDX008.TPS is missing. Nothing has been converted.",
              "Converting error", Icon::Stop);
      return false;
    }
    if (!checkFileFormat(108, true)) return false;
    if (!readControl(108, control)) return false;
    // Accepts 20 to 299, that is 0.20 to 2.99. From 300 on the settings belong in CFG, not here.
    if (version_ < 20 || version_ >= 300) {
      message("Program version " + versionShown(version_) + " cannot be converted!",
              "Converting error", Icon::Stop);
      return false;
    }
  }
  // Settings that say 310 beside a list already in layout 2 are treated as 3.30, so no conversion
  // is offered.
  if (listCurrent_ && version_ != 330) version_ = 330;
  return true;
}

// Reads only what checkVersion has set. The two versions with nothing to convert are answered
// first, so the third text is left for 3.00 to 3.21.
std::string Conversion::explanation() const {
  if (kind_ == 1 && version_ == 340)
    return "You have already upgraded to version 3.40. If Vellumar does not work properly, run "
           "the File|Rebuild process and analyze the log file \\CFG\\Testdb.txt";
  if (kind_ == 1 && version_ == 330)
    return "No need to run a conversion program when upgrading from version 3.30.";
  if (kind_ == 1)
    return "Your current version is " + versionShown(version_) +
           ". Upgrading to version 3.40 some minor changes in the database list will be "
           "implemented. A full backup is not needed: the two affected files of the \\CFG "
           "directory, the database list and the import file list, are kept as "
           "\\CFG\\IDX129.TPS and \\CFG\\IDX130.TPS while the conversion runs and removed when "
           "it has succeeded.\r\n\r\n"
           "The modifications include an increase of the length of the database name field "
           "from 40 to 100 characters and of the length of the import file name field also "
           "from 40 to 100 characters.";
  const std::string resumed =
      resuming_ ? "The conversion of this installation was stopped before it was finished. "
                  "Press Start to finish it: the step that was stopped is done again from the "
                  "files it kept, the steps before it stay done.\r\n\r\n"
                : "";
  return resumed + "Your current version is " + versionShown(version_) +
         ". Upgrading to version 3.30 means not only converting some files to a new format but "
         "also rearranging and creating some new directories."
         "Please back up your entire Vellumar installation before converting. The conversion "
         "includes:\r\n\r\n"
         "- creating a \\CFG and a \\TEMP directory below the Vellumar program directory and "
         "moving all data files out of the program direcory into these directories.\r\n\r\n"
         "- creating one database per existing mailbox and splitting the existing mail "
         "database on these directories.\r\n\r\n"
         "- slightly modifying the person file IDX005.TPS in all directories\r\n\r\n"
         "- removing any existing Internet headers in the mail text file\r\n\r\n"
         "- Increasing the length of the database name field from 30 to 100 characters.";
}

// kind_ is also 0 after a failed check, and the answer is then true, so the result of checkVersion
// has to be looked at first.
bool Conversion::startOffered() const {
  return !(kind_ == 1 && (version_ == 330 || version_ == 340));
}

// ---- the steps -------------------------------------------------------------------

bool Conversion::runSteps() {
  // finished_ is set only on success, so a run that was ended can be started again on the same
  // object.
  if (!startOffered() || finished_) return false;
  try {
    setStatus("Preparating for conversion");
    if (kind_ == 1) {
      if (openFileNo(8) != 0) endConversion();
      GeneralSettings g;
      // The settings are loaded while file 8 is open, and it is closed again before the two lists
      // are converted.
      if (loadGeneral(8, g, true) != Load::Ok || !loadDisplay(8)) setupError();
      closeFileNo(8);
      convertFileList330();
      convertDatabaseList330();
      setStatus("Step 1 of 1");
    } else {
      // Read again here because an earlier attempt with this object may have moved the markers on
      // since checkVersion.
      readStepMarkers();
      // A step that was cut off is put in order before anything else relies on its files. The
      // choice after it rests on stepsDone_: below 2 the preparation runs, from 2 to 5 only
      // noMailDatabase_ is worked out again from the old list.
      mendStepUnderWay();
      // The preparation only decides and saves until the new list is made;
      // it is done again until then.
      if (stepsDone_ < 2)
        prepareConversion();
      else if (stepsDone_ < 6)
        noMailDatabase_ = !oldListHasMail();
      // The position in this table is the step number, which the markers on disk carry too. Moving
      // or inserting a step would make a stopped installation resume at the wrong place.
      void (Conversion::*const steps[])() = {
          &Conversion::checkOwnerNames,   &Conversion::buildDatabaseList,
          &Conversion::splitMail,         &Conversion::convertMailPersons,
          &Conversion::convertForumFiles, &Conversion::removeMailHeaders,
          &Conversion::finishUpgrade};
      for (int n = 1; n <= 7; ++n) {
        setStatus("Step " + std::to_string(n) + " of 7");
        // The loop starts at 1 on a resumed run as well; leaving out the steps already done is up
        // to runStep.
        runStep(n, steps[n - 1]);
      }
      // The last marker goes last: until then a run finds the conversion
      // under way and only tidies up.
      if (!removeMarkersBelow(7) || !removeMarker(stepMarker(7, true)))
        stop("The installation has been converted, but the file " + stepMarker(7, true) +
                 " could not be removed. Remove it before the program is started.",
             "Setup problem!");
    }
    // Reached only when no step has thrown, and on the longer path only after the last marker is
    // gone.
    closeAllFiles();
    setStatus("Conversion finished!");
    finished_ = true;
    return true;
  } catch (const Ended&) {
    // Only Ended is caught; other exceptions pass through to the caller.
    closeAllFiles();
    return false;
  }
}

// Renames each file (from, to) of the numbered files; on a failure the files
// already renamed are put back and the conversion ends.
void Conversion::renameOrStop(const std::vector<std::pair<int, int>>& moves) {
  std::vector<std::pair<std::string, std::string>> done;
  for (auto [from, to] : moves) {
    std::string a = fileNameOf(from), b = fileNameOf(to);
    // The new name comes before the old one in this call, and the undoing below swaps the two.
    if (!dosFunc(6, "", b, a)) {
      // Undone from the newest back, so that a name used again is free in time. After 1 to 2 and 3
      // to 1, file 1 must go back to 3 before 2 can become 1.
      for (auto it = done.rbegin(); it != done.rend(); ++it) dosFunc(6, "", it->first, it->second);
      stop("The file " + a + " could not be renamed to " + b +
               ".\r\nThe conversion is stopped; the files stay as they were.",
           "Setup problem!");
    }
    // Noted only after success, so the move that failed is not itself undone.
    done.emplace_back(a, b);
  }
}

}  // namespace vm::upg
