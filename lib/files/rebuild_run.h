#pragma once
// REBUILDIT, the rebuild worker, as plain logic stepped by timer ticks: the
// directory check, the listed databases tested and corrected from their
// identity records, the unlisted database directories attached, and the id
// counter raised above the highest id in use, with the report
// CFG/TestDB.Txt. Its window (lib/files/ui/rebuild_window.h) shows the
// progress lines and forwards the timer and Abort.
//
// Steps, one per tick: 1 the directory check and (request 51) the list
// check and the attaching -> 2 the highest-id check -> 7 the end (513 to
// "RebuildMeny"). Abort or a close request posts 1313 to "RebuildMeny".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/files/records.h"
#include "platform/core/export.h"

namespace vm {

namespace rebuild_text {
inline constexpr const char* Title = " Rebuilding database list";
inline constexpr const char* NextIdTitle = " Next ID check";
inline constexpr const char* Dashes = "-----------------------------------------------------\r\n";
inline constexpr const char* Listed = " Databases recorded in the IDX002.TPS file\r\n";
inline constexpr const char* Unlisted = " Databases not recorded in the IDX002.TPS file\r\n";
inline constexpr const char* AllConnected = " All databases are connected\r\n";
inline constexpr const char* NotRecognizable = "Error .. Database type not recognizable";
}  // namespace rebuild_text

// The report's path: Mem.Net + "/CFG/TestDB.Txt".
VM_API std::string testDbPath();

// One database of the rebuild.
struct RebuildEntry {
  std::string directory;  // "F" + number
  uint32_t id = 0;
  uint32_t dirNumber = 0;
  std::string name;
  uint8_t type = 0;  // detected: 1 forum, 2 mail, 3 newsgroup, 0 none
  ForumsRecord list{};
  DbIdentRecord identity{};
};

// The kind of the database directory in Mem.Dirnamn by its record files,
// with the report lines of the detection and the file tests. `kind` is 0
// when the files make no database ("not recognizable"); a recognised kind
// whose file test failed keeps its kind and sets `testFailed` with the
// driver's error (a lock, a wrong key, an older layout).
struct Detection {
  uint8_t kind = 0;
  bool testFailed = false;
  int error = 0;
  std::vector<std::string> lines;
};
VM_API Detection DetectDbType();

class VM_API RebuildWorker {
 public:
  static constexpr const char* kRegistryName = "RebuildIt";
  static constexpr const char* kRegistryGroup = "ImportGroup";
  static constexpr const char* kMenu = "RebuildMeny";
  static constexpr int NextIdRequest = 50;
  static constexpr int RebuildRequest = 51;

  // Takes and clears GlobalRequest.
  RebuildWorker();
  ~RebuildWorker();
  RebuildWorker(const RebuildWorker&) = delete;
  RebuildWorker& operator=(const RebuildWorker&) = delete;

  // The window has opened: Forums and Control open, the timer starts.
  void opened();
  // One timer event: the current step.
  void step();
  // Abort or a close request: 1313 to the menu, the worker closes.
  void abort();
  // Everything released (also from the destructor).
  void closeDown();

  int request() const { return request_; }
  int stepNumber() const { return step_; }
  bool timerRunning() const { return timer_; }
  bool closed() const { return closed_; }
  const std::string& title() const { return title_; }
  // The four progress lines.
  const std::string& progress(int line) const { return progress_[line]; }
  // The events posted: (registry name, event).
  std::vector<std::pair<std::string, int>> posted;
  std::function<void(const std::string&, int)> onPost;

 private:
  void stepOne();
  void highestId();
  void end();
  bool checkDirectories();
  void checkList();
  void writeBack();
  bool attach();
  void rewriteIdentities();
  void write(const std::string& line);
  void writeLines(const std::vector<std::string>& lines);
  void post(const std::string& target, int event);
  bool removeListed(const RebuildEntry& e);

  int request_ = RebuildRequest;
  int step_ = 1;
  bool timer_ = false, closed_ = false, filesOpen_ = false, reportOpen_ = false;
  std::string title_;
  std::string progress_[4];
  std::vector<RebuildEntry> entries_;
};

}  // namespace vm
