#pragma once
// The import wizard's logic, without a screen: its six pages, what each
// page shows and allows for the chosen import type, the look-ups of the
// target databases, the file selection's results, the start check and the
// saving of the session as a predefined import. The wizard's window shows
// this state and hands the user's actions to it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/files/records.h"

namespace vm {

enum class WizardPage : int {
  Welcome = 1,
  Type = 2,
  Messages = 3,
  Method = 4,
  Files = 5,
  Options = 6
};

// How the messages page looks for an import type.
struct MessagesSetup {
  std::string forumBoxText;
  uint8_t mail = 0, forum = 0, news = 0;  // the check boxes' values
  bool mailBoxEnabled = true, forumBoxEnabled = true, newsBoxEnabled = true;
  uint8_t method = 2;  // the selection method the type starts with
  bool filterEnabled = true;
  bool mailEntryShown = true, forumEntryShown = false;
};
MessagesSetup messagesSetup(int typeNumber);

// The types whose files do not name the forum: mail and forum messages
// exclude each other and the forum target is chosen in the wizard.
bool forumTargetChosen(int typeNumber);
// The types that always select files one by one (no method page).
bool skipsMethodPage(int typeNumber);

// Why a file name cannot join a ";"-separated list ("" when it can).
std::string fileNameProblem(const std::string& name);

// Why the definition cannot be saved as a predefined import ("" when it
// can): a directory longer than the procedure keeps, or an empty selection
// of method 2.
std::string sessionSaveProblem();

// The topic look-up of the options page: looks the typed beginning (text,
// in) up among the topics of the current database, the pick list opening
// when it is ambiguous, unknown or force is 1 (then with its Insert), and
// returns true with the chosen topic's id and text. The look-up of the
// topics by their beginning is the one installed at the start; tests may
// replace it, and an empty one restores it.
using TopicLookUp = std::function<bool(uint32_t& id, std::string& text, int force)>;
TopicLookUp setTopicLookUp(TopicLookUp lookUp);

// The topics of a mailbox database for the procedure form: the look-up as
// the options page's (true with a choice: its id and name) and the name of
// a topic by its id ("" when it is gone). The current database is pointed
// at the mailbox meanwhile and cleared afterwards.
bool lookUpMailboxTopic(uint32_t mailbox, const std::string& typed, int force, uint32_t& id,
                        std::string& name);
std::string mailboxTopicName(uint32_t mailbox, uint32_t topic);

// A target database field of the import forms: ForumLup offers the
// databases of `type` (1 forum, 2 mail) from the typed beginning. True
// with a choice (id, and name cut to nameLength); without one id is 0 and
// name blank.
bool lookUpTargetDatabase(uint8_t type, std::size_t nameLength, const std::string& typed, int force,
                          uint32_t& id, std::string& name);

// The target databases of the predefined import form and the names it
// shows for them.
struct ProcedureTargets {
  static constexpr std::size_t NameLength = 100;
  uint32_t mailbox = 0, forum = 0;
  std::string mailboxName, forumName;
  bool noMailDatabase = false;  // no mailbox and no mail database at all
  // Opening: the procedure's mailbox, else the default mailbox; one that
  // is no longer a mail database becomes 0 (a default setting naming it
  // is reset to 0 in memory). A forum target that is gone becomes 0. The
  // record takes both ids.
  void open(BatchRecord& procedure);
  // The look-ups from the names shown (the list always opens); a look-up
  // without a choice clears its target. True with a choice.
  bool lookUpMailbox();
  bool lookUpForum();
  void clearForum();
};

class ImportWizardModel {
 public:
  // Opening: raises the busy count, clears the definition's choices and
  // takes the default type and directory from the settings.
  ImportWizardModel();
  // Closing lowers the busy count (once, however often it is called).
  ~ImportWizardModel();
  void close();

  WizardPage page() const { return page_; }
  int helpNumber() const { return help_; }
  std::string instructionsHeading() const;
  int typeNumber() const { return type_; }
  std::string typeName() const;
  bool saveSession = false;  // the welcome page's check box

  // The type list's choice.
  void chooseType(int typeNumber);
  // The messages page's controls.
  const MessagesSetup& setup() const { return setup_; }
  void setMailWanted(bool on);
  void setForumWanted(bool on);
  void setNewsWanted(bool on);
  void setFilter(uint8_t filter);
  uint32_t mailbox() const { return mailbox_; }
  const std::string& mailboxName() const { return mailboxName_; }
  uint32_t forumTarget() const { return forumTarget_; }
  const std::string& forumTargetName() const { return forumTargetName_; }
  // The look-ups (through ForumLup); the typed text is their start.
  bool lookUpMailbox(const std::string& typed, int force = 1);
  bool lookUpForum(const std::string& typed, int force = 1);
  // The method page.
  void setMethod(uint8_t method);
  // The files page: the title and mode of the selection dialog, and its
  // result (ImpPath with ImpMasks or ImpFileList filled by the dialog).
  std::string selectionTitle() const;
  int selectionMode() const;
  // Takes the dialog's result: ImpPath (and ImpMasks) as the dialog left
  // them, and for the file selection the chosen names, which become
  // ImpFileList. A name that cannot join the list ends the selection with a
  // message (false then). A file selection without a name is a selection
  // with nothing to import: Next is enabled, the file text blank, and the
  // answer false, as no file was taken.
  bool selectionDone(bool accepted, const std::vector<std::string>& chosenNames = {});
  bool selectionMade() const { return selectionMade_; }
  bool filesNextEnabled() const { return filesNext_; }
  const std::string& directoryText() const { return directoryText_; }
  const std::string& fileText() const { return fileText_; }
  // Options page: the topic. The look-up offers the mailbox's topics (the
  // mailbox is made the current database for it and forgotten afterwards)
  // from the typed beginning; true with a choice, which attaches the topic.
  // The entry accepted looks up with force 0, the look-up button with 1.
  bool lookUpTopic(const std::string& typed = {}, int force = 1);
  bool attachTopic() const { return attachTopic_; }
  const std::string& topicName() const { return topicName_; }
  void setAttachTopic(bool on);

  // Next and Back of the current page; false when the page stays.
  bool next();
  bool back();
  // Start: checks the definition (the check's message box when refused;
  // the page stays), saves the session when asked, loads the mailbox's own
  // addresses. True when the import may start.
  bool start();
  // The outcome of the last save of the session: "" saved or not asked,
  // else the reason it was refused.
  const std::string& saveOutcome() const { return saveOutcome_; }
  uint32_t savedProcedure() const { return savedProcedure_; }

  // The unattended start of a scheduled task's predefined import: the
  // procedure's choices are taken into the run, its definition checked
  // without a box. Start: the worker may start. ItemFailed: the check
  // refused it (the task's item ends with result 2, the run goes on).
  // EndRun: the type or the file list could not be loaded (Mem.DoTask has
  // become 6).
  enum class Unattended { Start, ItemFailed, EndRun };
  Unattended startUnattended(const BatchRecord& procedure);

 private:
  void setUpMessagesPage();
  void filesChanged();
  void loadDefaultMailbox();
  bool saveAsProcedure();

  WizardPage page_ = WizardPage::Welcome;
  int help_ = 0;
  int type_ = 17;
  MessagesSetup setup_;
  uint32_t mailbox_ = 0;
  std::string mailboxName_;
  uint32_t forumTarget_ = 0;
  std::string forumTargetName_;
  bool selectionMade_ = false;
  bool filesNext_ = false;
  std::string directoryText_, fileText_;
  std::string saveOutcome_;
  uint32_t savedProcedure_ = 0;
  bool attachTopic_ = false;
  std::string topicName_;
  bool open_ = false;
};

}  // namespace vm
