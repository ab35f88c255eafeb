#pragma once
// BUILDBATCH: the standard key-word indexing of the active database on the
// upkeep run frame. Every row of Codes (key words and topics alike) is
// looked for in the subject (a forum text: its thread's heading) and the
// text of each text that arrived since the row was last indexed; a match
// adds the SIndex link (code id, text number) unless it exists.
//
// Steps: 0 find the start -> 1 the scan (batched, one transaction over
// SIndex, committed past 5000 links and at the end) -> 2 the count (one
// transaction over Codes and SIndex) -> 3 the end.
//
// The scan walks the texts in (date, time, position) order, one date at a
// time sorted by time and position, so that the mark written into a code
// (a date and time) says truthfully which texts were read: every text
// before it was tried. Closed during the scan, the run counts and stamps at
// once with the latest (date, time) read before the last increase.
//
// Codes changed while the run is open: a row added meanwhile keeps its
// "never indexed" mark (it was tried on nothing) and gets the count of its
// links; a row deleted meanwhile is never linked (a match re-reads the row
// first), and any link the run left for it is removed by the count step.
// Each text is upper-cased at most once, whatever the number of codes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/upkeep/upkeep_frame.h"
#include "app/upkeep/upkeep_marker.h"

namespace vm::keywords {

// Texts of the window.
inline constexpr const char* StatusIndexing = "Indexing key words!";
inline constexpr const char* StatusCounting = "Counting indexes per key word!";
inline constexpr const char* RunningTitle = " Key Word Indexing .. Please Wait!";
inline constexpr const char* NoCodesTitle = " Option not available!";
inline constexpr const char* NoCodesText =
    "There are no Key Words to index! Enter them first under Menu Key Words/Edit Key Words or "
    "click on the Edit Key Words icon on the ToolBox!";

// One code as the run tries it.
struct CodeEntry {
  std::string pattern;  // COD:INDEX, clipped; upper-cased when case is ignored
  uint32_t id = 0;
  bool matchCase = false;
  bool wholeWord = false;
  uint32_t count = 0;
  int32_t date = 0, time = 0;  // indexed up to
  store::Position position = 0;
};

// The subject and text of one text, upper-cased once and only when a code
// that ignores case asks for it.
class PreparedText {
 public:
  PreparedText(std::string_view subject, std::string_view text) : subject_(subject), text_(text) {}
  bool matches(const CodeEntry& code);
  bool textUpperCased() const { return textDone_; }

 private:
  std::string_view subject_, text_;
  std::string subjectUpper_, textUpper_;
  bool subjectDone_ = false, textDone_ = false;
};

class KeyWordIndexing : public upkeep::UpkeepFrame {
 public:
  explicit KeyWordIndexing(upkeep::UpkeepView& view);

  const std::vector<CodeEntry>& queue() const { return queue_; }
  uint32_t newLinks() const { return newLinks_; }
  int32_t markDate() const { return markDate_; }
  int32_t markTime() const { return markTime_; }
  // How many times a text was upper-cased in this run (each at most once).
  uint64_t upperCased() const { return upperCased_; }

 protected:
  bool openFiles() override;
  void closeFiles() override;
  bool fillCounters() override;
  void prepareFirstStep() override;
  void runStep(int step) override;
  void freeQueues() override;
  std::string waitingTitle(bool scheduled) const override;
  bool mayStart() override;
  void closingEarly() override;

 private:
  struct Slot {
    int32_t time;
    store::Position position;
  };
  std::vector<int> files() const;
  bool loadDay();
  bool nextText();
  bool readSubject(uint32_t number, std::string& subject);
  int visitText();
  bool codeStillThere(const CodeEntry& code);
  void stepFindStart();
  void stepScan();
  void stepCount();
  void showCounters();

  std::vector<CodeEntry> queue_;
  bool mail_ = false;
  int32_t codesAtOpening_ = 0, linksAtOpening_ = 0;
  int32_t markDate_ = 0, markTime_ = 0;
  int32_t latestDate_ = 0, latestTime_ = 0;
  // Set before the first links commit, cleared once they are counted.
  upkeep::PendingMark pending_;
  uint32_t newLinks_ = 0;
  uint64_t upperCased_ = 0;
  // The scan: the texts of the current date, in (time, position) order.
  std::vector<Slot> day_;
  std::size_t dayIndex_ = 0;
  int32_t dayDate_ = 0;
  int32_t nextDate_ = 0;
  int32_t startDate_ = 0, startTime_ = 0;
  bool endOfTexts_ = false;
  std::set<uint32_t> deleted_;  // codes found gone during the scan
};

// The window, started by procedure name.
void BUILDBATCH();
// Plugs "BUILDBATCH" into the procedure registry.
void registerBuildBatch();

}  // namespace vm::keywords
