#pragma once
// The logic of the standard find windows (MAILFIND, TEXTFIND): the user's
// choices, the walk through the browse's view in timer slices and the
// events that tell the browse about it. The Qt window (find_window.h)
// shows what this says and forwards what the user does.
//
// States of the walk:
//   idle (1)     --"Next" with a text-->         running (2): 1300 to the
//                                                browse, timer on
//   running      --a tick compares a hit-->      idle, the file stays at the
//                                                hit: 1301 (subject) or 1302
//                                                (text) to the browse
//   running      --end of the view-->            idle, repositioned, end flag:
//                                                1303 to the browse and to the
//                                                window, which shows the box
//   any          --"Start at" changed-->         repositioned at once
//   any          --close-->                      1303 to the browse
//
// A tick reads up to N + 1 records (N from the find speed level). A record
// dated outside the range is read but never compared; the text is read only
// for records inside it, and copied into the window's buffer only when the
// subject did not match. Texts are searched over their whole length.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/find_walk.h"

namespace vm {

// Events of the find windows.
enum FindEvent : int {
  FindStarted = 1300,     // find to browse: a walk starts
  FoundInSubject = 1301,  // find to browse: show ShowMsgId
  FoundInText = 1302,     // likewise, found in the text
  FindEnded = 1303,       // find to browse and to itself: the end of the view
  FindActivate = 546      // any starter to the find: to the front
};

// The choices of the window.
struct FindFields {
  std::string text;      // STRING(20); upper case in place without "Case"
  uint8_t searchIn = 1;  // 1 text and subject, 2 subject only
  uint8_t startAt = 1;   // 1 forward from the first record, 2 backward from the last
  bool matchCase = false;
  bool wholeWord = false;
  int32_t dateFrom = 0, dateTo = 0;
};

// What the logic asks of its window and of the program around it.
struct FindHooks {
  std::function<void(int event)> postBrowse;
  std::function<void(int event)> postSelf;
  std::function<void(int hundredths)> setTimer;
  std::function<void()> asterisk;  // the system's asterisk sound
};

class StandardFind {
 public:
  static constexpr std::size_t TextLength = 20;
  static constexpr std::size_t BufferSize = 64000;
  static constexpr int CompletionSetting = 32;  // display: 1 = show the time
  static constexpr int SpeedKind = 29;

  StandardFind(std::unique_ptr<FindSource> source, FindHooks hooks);
  ~StandardFind();

  // Opens the files, fetches the view, sets the defaults and positions
  // the walk at the start of the view.
  void open();
  // Tells the browse, stops the timer, closes the files.
  void close();

  FindFields& fields() { return fields_; }
  const FindFields& fields() const { return fields_; }
  const FindKind& kind() const { return source_->kind(); }

  // "Next": false, and nothing started, with an empty search text.
  bool next();
  // One timer tick.
  void tick();
  // "Start at" accepted: reposition at once.
  void startAtChanged();
  // A date was accepted: the range is at its defaults only while both
  // dates hold their opening values.
  void datesAccepted();
  // "Options".
  void showOptions() { optionsShown_ = true; }
  // 1303 at the window itself: the completion time (display setting 32)
  // and the end-of-view box.
  void reportEnd();

  bool running() const { return walkState_ == 2; }
  bool endFlag() const { return endFlag_; }
  int found() const { return found_; }
  bool optionsShown() const { return optionsShown_; }
  // The controls from "Next" to the search-in choice.
  bool controlsEnabled() const { return walkState_ != 2; }
  int perTick() const { return perTick_; }
  int32_t defaultFrom() const { return defaultFrom_; }
  int32_t defaultTo() const { return defaultTo_; }
  bool datesAtDefaults() const { return datesAtDefaults_; }
  // The progress bar: shown, its maximum, its value.
  bool progressShown() const { return progressShown_; }
  int progressMaximum() const { return progressMax_; }
  int progressValue() const { return progressValue_; }
  // Records read by the walk since the window opened (tests, benchmarks).
  uint64_t recordsRead() const { return recordsRead_; }

 private:
  void reposition();
  void endWalk();
  void advanceProgress();
  int compare(const FindRecord& record);

  std::unique_ptr<FindSource> source_;
  FindHooks hooks_;
  std::vector<int> files_;  // as opened (the index engine may change meanwhile)
  FindFields fields_;
  int walkState_ = 1;
  bool endFlag_ = false;
  int found_ = 0;
  bool optionsShown_ = false;
  bool open_ = false;
  int perTick_ = 10;
  int32_t defaultFrom_ = 0, defaultTo_ = 0;
  bool datesAtDefaults_ = true;
  std::string buffer_;  // the text, upper-cased without "Case"
  std::string subject_;
  FindRecord record_;
  // Progress: accumulator, divider, maximum, value, records since redraw.
  bool progressShown_ = false;
  double progress_ = 0;
  int32_t divider_ = 1;
  int progressMax_ = 0, progressValue_ = 0;
  uint32_t sinceRedraw_ = 0;
  uint64_t recordsRead_ = 0;
};

// The texts of the window and its boxes.
inline constexpr const char* FindTitle = " Standard Search ";
inline constexpr const char* FindTimeTitle = " Standard Search  ";
inline constexpr const char* FindEndText = "No more messages in this direction!";
inline constexpr const char* FindEndTitle = " End of File!";
inline constexpr const char* FindHelpKeyword = "~Standard_Search_and_Find";

}  // namespace vm
