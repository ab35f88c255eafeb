#pragma once
// The conversion of an older installation: the version check that decides
// what is to be done, the explanation the window shows, and the steps that
// the Start button runs (the 3.10-to-3.21 list conversion and the seven steps
// of the conversion from versions before 3.00). Plain C++: the window shows
// what this reports; boxes go through the message presenter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "upgrade/records.h"

namespace vm::store {
class RecordFile;
class Transaction;
}  // namespace vm::store

namespace vm::upg {

// What the utility asks of its surroundings; tests replace them.
struct Environment {
  // The program directory: the current directory at start.
  std::function<std::string()> currentDirectory;
  // Free bytes on the drive of a directory; negative when unknown.
  std::function<int64_t(const std::string& directory)> freeBytes;
  // How long a step waits for a file another program holds, in seconds.
  int lockWaitSeconds = 30;
};
Environment& environment();

// The clipped "N4.2" form of a version in hundredths ("3.10", "0.19").
std::string versionShown(int32_t version);

// The database list's name without a leading "CIS:" in any case.
std::string withoutCisPrefix(const std::string& name);

class Conversion {
 public:
  Conversion();
  ~Conversion();

  // Finds the installation in the current directory and its version; false
  // (after its box) when nothing may be converted. Writes nothing.
  bool checkVersion();

  int kind() const { return kind_; }  // 1: 3.00 to 3.40; 0: before 3.00
  int32_t version() const { return version_; }
  // The window's explanation and whether Start is offered.
  std::string explanation() const;
  bool startOffered() const;

  // The Start button: runs every step; true when "Conversion finished!".
  bool runSteps();
  bool finished() const { return finished_; }

  // The status and detail lines; every change is reported and kept.
  std::function<void()> onChange;
  const std::string& status() const { return status_; }
  const std::string& detail() const { return detail_; }
  const std::vector<std::string>& statusHistory() const { return statusHistory_; }

 private:
  struct Ended {};
  [[noreturn]] void endConversion();
  [[noreturn]] void stop(const std::string& text, const std::string& title);
  [[noreturn]] void setupError();
  void setStatus(const std::string& s);
  void setDetail(const std::string& s);

  bool checkFileFormat(int number, bool warn, const std::string& database = {});
  bool readControl(int number, const std::string& path);

  void convertFileList330();
  void convertDatabaseList330();
  void convertList330(int listNo, int renamedFrom, int saved, const std::string& what,
                      const std::function<bool()>& keep);
  void renameOrStop(const std::vector<std::pair<int, int>>& moves);
  // The conversion from before 3.00 marks its steps in the program
  // directory: UPGRADEn.RUN while step n (0: the preparation) is under way,
  // UPGRADEn.END once it is done (the marker of the step before goes then).
  // A run that finds them resumes: the step under way is first put back
  // as it was before it started, from the files it kept, and is done
  // again; the steps done are not.
  std::string stepMarker(int step, bool done) const;
  void readStepMarkers();
  void markStep(int step, bool done);
  bool removeMarkersBelow(int step);
  void runStep(int step, void (Conversion::*work)());
  // Called by a step after its checks, before its first write.
  void underWay(int step);
  void mendStepUnderWay();
  void mendDatabaseList();
  void mendSplitMail();
  void mendMailPersons();
  void mendForumFiles();
  void moveAside(const std::vector<std::pair<int, int>>& moves, const std::vector<int>& optional);
  void restoreKept(const std::vector<std::pair<int, int>>& moves);
  void removeKeptFiles();
  void openSystemFiles();
  bool oldListHasMail();
  // The databases of the new list of a kind (1 forums, else mail) in file
  // order, each with the database directory set to its own.
  void forEachDatabase(bool forums, const std::function<void(const ForumsRecord&)>& each);
  void beginOrStop(store::Transaction& t, const std::vector<store::RecordFile*>& files);
  void commitOrStop(store::Transaction& t, const std::string& what, const ForumsRecord& f);
  void rebuildOrStop(store::RecordFile& f, const std::string& what);
  // Appends a copy by name of every record of `from` (file order) to `to`
  // inside `t`; `adjust` changes the copy and answers false for one that is
  // not to be stored.
  void appendCopies(int from, int to, store::Transaction& t, const std::function<bool()>& adjust);
  void prepareConversion();
  void checkOwnerNames();
  void buildDatabaseList();
  void splitMail();
  void convertMailPersons();
  void convertForumFiles();
  void removeMailHeaders();
  void finishUpgrade();
  void checkSpace(const std::vector<std::string>& files, const std::string& what);
  // The next directory number for a new mail database: none on disk yet.
  uint32_t newDatabaseDirNumber();
  void makeDatabaseDir(uint32_t number);
  bool findMailRecord();

  int kind_ = 0;
  int32_t version_ = 0;
  bool listCurrent_ = false;
  bool noMailDatabase_ = true;
  bool resuming_ = false;  // markers of an unfinished conversion were found
  int stepsDone_ = -1;     // the last step done by an earlier run
  int stepUnderWay_ = -1;  // the step an earlier run left unfinished
  int64_t nextDirNumber_ = 0;
  bool finished_ = false;
  std::string status_;
  std::string detail_;
  std::vector<std::string> statusHistory_;
};

}  // namespace vm::upg
