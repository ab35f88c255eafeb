#pragma once
// USERPANEL's logic: the copies of the general, display, directory and
// word-index settings that the preferences window edits, loaded when it
// opens and stored only when the user saves (and only what changed).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

struct FontSetting {
  std::string name;
  int32_t size = 0;
  bool operator==(const FontSetting&) const = default;
};

// The settings the window edits, by their xType.
struct PreferenceValues {
  int32_t toolTips = 1;                    // G2: 1 on, 2 off
  int32_t locatorDelay = 15;               // G3, tenths of a second
  uint32_t defaultDatabase = 0;            // G6
  int32_t dateFormat = 17;                 // G10: 2, 6, 10, 17
  int32_t timeFormat = 7;                  // G13: 1, 3, 7
  int32_t importType = 17;                 // G12
  std::string importPath;                  // G14
  int32_t treeFormat = 2;                  // G16: 1-5
  uint32_t defaultMailbox = 0;             // G19
  int32_t colors[4] = {};                  // D22 tab, D23 read-only, D24 keep, D25 delete
  int32_t speeds[5] = {};                  // D26-D30, levels 1-7
  int32_t showTime = 0;                    // D32
  FontSetting fonts[4];                    // D33 lists, D34 text, D35 entries, D36 tree
  int32_t floating = 0;                    // D37
  int32_t browseTab = 1;                   // D38: 1-7
  int32_t mailTab = 1;                     // D39: 1-5
  int32_t treeOpening = 0;                 // D40: 0 separately, 1 with the browse
  int32_t notMaximized = 0;                // D42: 1 - "Open maximized"
  int32_t restrictFrom = 0;                // D46, clock value; 0 none
  int32_t restrictTo = 0;                  // D47
  int32_t deactivateTasks = 0;             // D48
  std::string tempDir, fileDir, indexDir;  // 17, 18, 44
  bool operator==(const PreferenceValues&) const = default;
};

// The lists of the window with the values they store.
VM_API const std::vector<std::string>& dateFormatNames();  // mm-dd-yyyy ... Windows setting
VM_API int32_t dateFormatValue(const std::string& name);   // 2, 6, 10, 17; 0 unknown
VM_API std::string dateFormatName(int32_t value);
VM_API const std::vector<std::string>& timeFormatNames();
VM_API int32_t timeFormatValue(const std::string& name);  // 1, 3, 7; 0 unknown
VM_API std::string timeFormatName(int32_t value);
// The time picture of a time format: "@T1", "@T3" or "@T7"; "@T7" for any
// other value.
VM_API std::string timePictureOf(int32_t timeFormat);

// One line of the sample thread tree: its depth (0 the thread's start) and
// its node text.
struct SampleTreeLine {
  int depth = 0;
  std::string text;
};
// The sample thread tree of the "Thread Tree format" list: four fictitious
// messages (numbers from 123456, dates from day 71200) with the node text
// of the format (1-5: sender, then number and date as the format names
// them, joined by single blanks; the date written with datePicture in a
// field of 10 characters).
VM_API std::vector<SampleTreeLine> sampleThreadTree(int32_t format, const std::string& datePicture);

// One mail database of the mailbox list.
struct MailboxChoice {
  uint32_t id = 0;
  std::string name;
};

class VM_API Preferences {
 public:
  // Opening: the busy count raised, the settings loaded into the copies,
  // the mailbox list filled (by name); with no mail database the list is
  // disabled, else a default mailbox that is not among them becomes the
  // first one.
  Preferences();
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  PreferenceValues values;
  const PreferenceValues& loaded() const { return loaded_; }
  const std::vector<MailboxChoice>& mailboxes() const { return mailboxes_; }
  bool mailboxListEnabled() const { return !mailboxes_.empty(); }
  // The default database's name (blank when it no longer exists).
  std::string defaultDatabaseName;

  // A directory typed or chosen for 17, 18 or 44: refused with a message
  // (false, the value unchanged) when it is not absolute, longer than the
  // setting holds, or cannot be made; otherwise it becomes the value.
  bool setDirectory(int xType, const std::string& path);
  // The end of the restriction period: refused (false) when From is set and
  // To is earlier than From.
  bool setRestrictTo(int32_t clock);
  // The locator's delay typed in seconds (two decimals, up to 9999.99),
  // stored in tenths rounded; anything else (not a number, negative, too
  // large) is refused (false) and the value stays.
  bool setLocatorDelay(double seconds);
  // "Reset defaults": window positions and list columns reset at once.
  void resetWindowDefaults();

  // Save: every changed setting stored in its row; the rows written are
  // returned (0 when nothing changed). The directories take effect at once.
  int save();
  // Closing, saved or not: the busy count lowered (once).
  void close();

 private:
  PreferenceValues loaded_;
  std::vector<MailboxChoice> mailboxes_;
  bool open_ = true;
};

}  // namespace vm
