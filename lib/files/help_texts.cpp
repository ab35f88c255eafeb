// The help texts: what each window says beside its fields.
#include "lib/files/help_texts.h"

#include <array>
#include <string_view>

namespace vm {
namespace {

// By number; an empty entry has no text. Paragraphs are kept apart by the
// separator at lookup.
constexpr const char* kParagraphBreak = "\x1e";

// The position in the array is the help number; the numbers in the comments are not checked by
// anything. An entry added or removed in the middle shifts all later ones, which is why number 7
// stays as an empty string. Neighbouring literals are joined into one, so only the comma ends an
// entry: a forgotten comma merges two texts, moves the later ones down by one and leaves the last
// entry empty, without a compile error. One entry more than 28 does not compile. A new text goes
// at the end, with the size raised.
constexpr std::array<std::string_view, 28> kTexts = {
    // 0
    "Welcome to the Vellumar Import Wizard!"
    "\x1e"
    "The wizard imports mail, online-service forum messages and newsgroup articles from the "
    "message files of your mail, forum and news programs into the databases of Vellumar."
    "\x1e"
    "It asks in turn for the type of the message files, the kinds of messages to import and their "
    "target databases, how the files are selected, the files themselves and a few options."
    "\x1e"
    "Tick \"Save this session for use in the Task Manager\" to keep the settings of this session "
    "as a predefined import that the task manager can run later without the wizard."
    "\x1e"
    "Push Next to proceed to the next step, Back to return to the previous one, and Start on the "
    "last page to begin the import.",
    // 1
    "Choose the kind of message file(s) that you want to import from; then proceed by pushing the "
    "Next button!",
    // 2
    "A message file can hold three kinds of messages: mail, forum messages and newsgroup articles."
    "\x1e"
    "The files of this online-service reader do not name the forum of their messages. Mail and "
    "forum messages are therefore imported separately, into one chosen database at a time: mail "
    "into a chosen mailbox, forum messages into a chosen forum database or one that you create "
    "here with the look-up button."
    "\x1e"
    "Choose \"Import no messages (database creation only)\" to create the databases without "
    "importing any messages.",
    // 3
    "Choose how the message files are selected:"
    "\x1e"
    "Directory Tree Selection imports every file with the given extensions in a directory and all "
    "the directories below it. Directory Selection imports every file with the given extensions in "
    "one directory. File selection imports the files that you pick one by one."
    "\x1e"
    "Then proceed by pushing the Next button!",
    // 4
    "Push the Select button to choose the Message and Mail file(s) from which to import; then "
    "proceed by pushing the Next button!",
    // 5
    "Push the Select button to choose the directory whose files with the given extensions are "
    "imported; you can change the extensions in the same dialog."
    "\x1e"
    "Then proceed by pushing the Next button!",
    // 6
    "Allow Re-import: newsgroup articles and forum messages that were imported before are normally "
    "skipped. With this option they are imported again and the existing messages are updated."
    "\x1e"
    "Attach a topic: every imported mail is filed under the topic that you choose with the look-up "
    "button, so that you can find the mail of this import later."
    "\x1e"
    "Push Start to begin the import.",
    // 7: none
    "",
    // 8
    "The merge copies one database into another database of the same kind: mail into mail, "
    "newsgroup into newsgroup, forum into forum. Use it when the messages of one source have been "
    "split over several databases."
    "\x1e"
    "Messages with the same message number are kept only once in the merged database."
    "\x1e"
    "Both databases remain in the database list after the merge; mark the database that was merged "
    "away for deletion when you no longer need it.",
    // 9
    "Each mailbox is a mail database of its own, with an owner and a default mail address, for "
    "example Ann Example and ann@example.org."
    "\x1e"
    "Up to ten alternative addresses of the same owner can be added. They are used only to "
    "recognise the owner's mail in the message files."
    "\x1e"
    "Correct addresses matter: they decide whether a mail was received or sent by the owner. For "
    "an online-service account enter the user id alone, for example 12345,678.",
    // 10
    "The rebuild utility rebuilds the database list from the database directories. Each directory "
    "tells the name and kind of its database; a name that cannot be determined is shown as "
    "\"Unknown:F1\", \"Unknown:F2\" and so on, and can be renamed afterwards."
    "\x1e"
    "Rebuild builds the list again. NextID raises the next id of the system above every id in use, "
    "so that new records never collide with old ones.",
    // 11
    "The temporary files of an import hold the converted messages until they are stored and can "
    "grow to the size of the message files being imported."
    "\x1e"
    "By default they lie in the TEMP directory below the program directory; choose a directory on "
    "a disk with enough free space.",
    // 12
    "The database directory tree holds one directory for each database and grows with every "
    "imported message."
    "\x1e"
    "By default it lies below the program directory. Moving an existing tree needs more than a new "
    "setting here: read the help file first.",
    // 13
    "The word-index files of the professional engine can grow as large as the databases themselves."
    "\x1e"
    "By default they lie in each database's own directory; otherwise they are kept in a mirrored "
    "tree below another directory, which may lie on another disk.",
    // 14
    "Vellumar offers two search and index engines. The standard engine searches the key words and "
    "topics of a database. The professional engine builds a full index of the words of every "
    "message and finds any word quickly."
    "\x1e"
    "Choose the engine to activate for the selected database here.",
    // 15
    "The professional index lists every word of the database's messages. Stop words, the common "
    "words listed in the stop word list, are skipped."
    "\x1e"
    "Full index indexes every message again. Partial index indexes only the messages added since "
    "the last index. Recount counts the words again. Cancel stops the indexing.",
    // 16
    "The task manager runs scheduled tasks. Each task runs its predefined imports in one batch at "
    "a chosen date and time, once, daily or monthly."
    "\x1e"
    "After the imports it can do the house-keeping of the affected databases: removing duplicates, "
    "purging, counting and indexing.",
    // 17
    "A task can repeat on chosen weekdays or on chosen days of the month."
    "\x1e"
    "Repeating is possible only after a first run date and time are set, and only one of the two "
    "schemes can be used at a time.",
    // 18
    "The predefined imports of this task:"
    "\x1e"
    "Insert defines a new predefined import, which also joins the list of predefined imports. "
    "Select adds one from the list of predefined imports by drag and drop. Update changes the "
    "predefined import in every task that uses it. Remove takes it out of this task only.",
    // 19
    "The clean-up options run after the imports on the databases they affected."
    "\x1e"
    "Index words runs the engine selected for each database. Purge includes counting, so Count "
    "does not run as well.",
    // 20
    "Predefined import procedures are saved settings of the import wizard, ready for the task "
    "manager to run."
    "\x1e"
    "Define one directly here with a descriptive title, starting with the type of the import "
    "files.",
    // 21
    "Choose the kinds of messages to import; at least one must be ticked."
    "\x1e"
    "Mail needs a target mail database (a mailbox). Forum and newsgroup databases are found or "
    "created during the import from the headers of the messages.",
    // 22
    "Choose how the files are selected: a directory tree, a directory or chosen files."
    "\x1e"
    "For a directory tree or a directory, give the extensions of the files to import, for example "
    "*.MBX;*.TXT.",
    // 23
    "Push the ? button to choose the message files in the file dialog.",
    // 24
    "Allow reimport: messages that were imported before are imported again and overwrite the "
    "existing ones."
    "\x1e"
    "Attach a topic: every imported mail is filed under the chosen topic.",
    // 25
    "Push the ? button to choose the directory and the extensions of the files to import.",
    // 26
    "Push the Select button to choose the top directory of the directory tree whose files with the "
    "given extensions are imported."
    "\x1e"
    "Then proceed by pushing the Next button!",
    // 27
    "Push the ? button to choose the top directory of the tree and the extensions of the files to "
    "import.",
};

}  // namespace

// Builds the text for one help number as a new string, which the caller owns; the table itself is
// never changed. Each separator of one character becomes two line ends, four characters, so that a
// blank line stands between paragraphs. Number 3 has two separators and gives three paragraphs;
// number 0 has four and grows by twelve characters. An empty result means either a number outside
// the table or an entry without text, such as number 7, and the caller cannot tell the two apart.
std::string GetMenuText(int number) {
  // The index operator of the array does not check its range, so this test has to come before the
  // lookup. Numbers 0 to 27 pass; -1 and 28 give an empty string. The size is cast to int to keep
  // the comparison signed, and it follows the array when entries are added.
  if (number < 0 || number >= static_cast<int>(kTexts.size())) return {};
  std::string text;
  // An empty entry runs the loop no times and leaves the text empty, so number 7 needs no case of
  // its own.
  for (char c : kTexts[number]) {
    // The table spells the separator out as an escape, because a named constant cannot be joined
    // to neighbouring literals. The constant and the table must therefore be changed together; if
    // they differ, the raw separator ends up in the text and the paragraphs run together.
    if (c == kParagraphBreak[0])
      text += "\r\n\r\n";
    else
      text += c;
  }
  // The limit is applied after the separators are expanded, so each paragraph break counts as four
  // characters towards it. A longer text loses its end, wherever the cut falls, even inside a
  // word. The test before resize matters as well: without it, a shorter text would be filled up
  // with null characters to the full length.
  if (text.size() > kHelpTextLength) text.resize(kHelpTextLength);
  return text;
}

}  // namespace vm
