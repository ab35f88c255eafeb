#pragma once
// The database merge: MERGEMENY's choice of a source and a target database
// of one kind (MergeMenu), the request handed over through MergeParms, and
// the worker MERGEIT (MergeWorker), which converts every message or mail of
// the source into the staging file NewHR and stores what the target does
// not hold yet, one step per timer tick. Their windows (lib/import/ui)
// show what these hold and forward the user's actions.
//
// Worker states (one step per tick):
//   225 prepare: source counted and positioned, session, fresh staging  -> 10
//   10  convert a batch of source records into NewHR (and TempID)      -> 10; 101
//   101 staging keys built, the target opened, its owner found         -> 0
//   0   store a batch of NewHR inside a transaction                    -> 0; 88
//   88  the indexing dates of the target's key words and topics cleared -> 7
//   7   end: the closing status, 513 to "MergeMeny", 514 to itself
// An early end (a record missing, a failed write) says why, posts 1313 to
// "MergeMeny" and closes the worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/files/busy.h"
#include "lib/import/staging_lock.h"
#include "platform/core/export.h"
#include "platform/store/transaction.h"

namespace vm {

// The request of a merge, kept process-wide by MergeParms.
struct MergeRequest {
  uint32_t sourceId = 0;
  uint32_t targetId = 0;
  std::string sourceName;     // 100
  std::string targetName;     // 100
  std::string sourceAddress;  // 60, not filled
  std::string targetAddress;  // 60, the target's FOR:MAILADDRESS for a mail target
  uint8_t sourceKind = 0;     // 1 forum, 2 mail, 3 newsgroup; 0 none
  uint8_t targetKind = 0;
};

enum MergeParmsAction : int { MergeStore = 2, MergeFetch = 3 };
// 2 stores the block as the request, 3 copies the request into the block;
// other actions do nothing.
VM_API void MergeParms(int action, MergeRequest& block);

// Texts of the merge windows.
namespace merge_text {
inline constexpr const char* MenuTitle = " Merge databases";
inline constexpr const char* WorkerTitle = " Merging databases";
inline constexpr const char* Heading = "Database Merging";
inline constexpr const char* IllegalTitle = "Illegal selection!";
inline constexpr const char* IllegalText =
    "You cannot merge different kinds of databases - they both will have to be either Mail, "
    "Forum or Newsgroup!";
inline constexpr const char* Finished = "The merging process has finished!";
inline constexpr const char* NothingMerged = "No messages to merge!";
inline constexpr const char* EndedTitle = "Merge stopped!";
}  // namespace merge_text

// What MERGEMENY decides; its window shows and does what this says.
class VM_API MergeMenu {
 public:
  static constexpr const char* kRegistryName = "MergeMeny";
  static constexpr const char* kRegistryGroup = "NotToolsGroup";
  enum Control : int { SourceEntry = 4, SourceButton = 5, TargetEntry = 7, TargetButton = 8 };
  enum class Start { Refused, Started, Activated };

  // Opening: GlobalRequest and GlobalResponse cleared, the request cleared.
  MergeMenu();
  ~MergeMenu();
  MergeMenu(const MergeMenu&) = delete;
  MergeMenu& operator=(const MergeMenu&) = delete;

  // The source or target looked up by the typed name (force 0) or through
  // the selection list (force 1); true when a database was chosen. A target
  // of another kind than the source is refused with "Illegal selection!"
  // and cleared.
  bool chooseSource(const std::string& typed, bool force);
  bool chooseTarget(const std::string& typed, bool force);
  // Start: only two different databases, both chosen, of one kind. Refused
  // (the caller beeps) otherwise. On a start the busy count is held (once
  // for the window), the request stored, and the caller starts the worker
  // (Started) or activates the running one (Activated).
  Start start();
  // The window ends: the busy hold is released (once).
  void end();

  const MergeRequest& request() const { return request_; }
  bool busyHeld() const { return busy_.held(); }
  // The control that takes the focus after a refused choice (0: none).
  int focus() const { return focus_; }

 private:
  bool choose(bool source, const std::string& typed, bool force);

  MergeRequest request_;
  bool sourceChosen_ = false, targetChosen_ = false;
  BusyHold busy_;
  int focus_ = 0;
  bool forumsOpen_ = false;
};

// Events the worker posts: (registry name or "" for itself, event).
struct MergePost {
  std::string target;
  int event;
};

// The figures the worker window shows.
struct MergeFigures {
  int32_t existing = 0, skipped = 0, converted = 0, imported = 0;
  std::string fromText, toText;
};

class VM_API MergeWorker {
 public:
  enum State : int {
    Prepare = 225,
    Convert = 10,
    Target = 101,
    Store = 0,
    ClearCodes = 88,
    End = 7
  };
  static constexpr const char* kRegistryName = "MergeIt";
  static constexpr const char* kRegistryGroup = "ImportGroup";

  // Start: the request fetched, the texts and counters set; timer off.
  MergeWorker();
  ~MergeWorker();
  MergeWorker(const MergeWorker&) = delete;
  MergeWorker& operator=(const MergeWorker&) = delete;

  // The first of opening and gaining the focus: the source opened, the
  // timer started; an early end when the source is missing.
  void opened();
  // One timer event.
  void step();
  // The Abort button; false when the user chose to go on.
  bool abort();
  // A close request (513 or 1280): 1313 to the menu, 514 to itself.
  void closeRequest();
  // 514: everything the run holds is released, the staging files deleted.
  void closeDown();

  int state() const { return state_; }
  bool timerRunning() const { return timer_; }
  bool closed() const { return closed_; }
  bool endedEarly() const { return early_; }
  const std::string& status() const { return status_; }
  const std::string& fromCaption() const { return fromCaption_; }
  const std::string& toCaption() const { return toCaption_; }
  bool storingControlsEnabled() const { return storingEnabled_; }
  const MergeFigures& figures() const { return figures_; }
  int16_t progressMaximum() const { return progressMax_; }
  int16_t progressValue() const { return progressValue_; }
  const std::vector<MergePost>& posted() const { return posted_; }
  std::function<void(const MergePost&)> onPost;

 private:
  void prepare();
  void convert();
  void target();
  void store();
  void clearCodes();
  void finish();
  bool convertOne();
  int storeOne();  // 0 stored, 1 skipped, 2 failed
  bool storeForum(bool& skipped);
  bool storeNews(bool& skipped);
  bool storeMailOne(bool& skipped);
  bool beginTransaction();
  bool commit();
  bool readDatabase(uint32_t id, const std::string& what);
  void makeCurrent();
  void openKind(int kind);
  void closeKind();
  void storeTargetCount();
  void endEarly(const std::string& why);
  void post(const std::string& target, int event);
  void newBar(double total);
  void advance();
  uint32_t sectionFor(uint8_t number, const std::string& name);

  MergeRequest request_;
  int state_ = Prepare;
  bool timer_ = false, closed_ = false, early_ = false, openedOnce_ = false;
  bool closeRequested_ = false;
  std::string status_, fromCaption_, toCaption_;
  bool storingEnabled_ = false;
  MergeFigures figures_;
  std::vector<MergePost> posted_;
  int32_t perTick_ = 50;
  int32_t mergeDate_ = 0, mergeTime_ = 0;
  uint32_t runCounter_ = 0;
  bool sessionReserved_ = false;  // Control and NewHR locked by the session
  bool stagingOpen_ = false;      // the staging files open (counted)
  StagingLock staging_;
  bool stagingMine_ = false;
  std::unique_ptr<store::Transaction> transaction_;
  int32_t sinceCommit_ = 0;
  bool storingBegun_ = false;
  int32_t uncommitted_ = 0;
  uint32_t ownerId_ = 0;
  std::string ownerLast_;
  int openKind_ = 0;
  bool filesOpen_ = false;
  struct Section {
    uint8_t number;
    uint32_t id;
    std::string name;
  };
  std::vector<Section> sections_;
  int32_t converted_ = 0;
  std::set<uint32_t> stagedIds_;  // articles whose Message-ID is staged
  double progress_ = 0, progressTotal_ = 0;
  int32_t progressScale_ = 1;
  int16_t progressMax_ = 0, progressValue_ = 0;
};

}  // namespace vm
