#pragma once
// The codes and events through which the main window, the task runner and
// the message browses reach the upkeep windows, named once.
#include "platform/core/events.h"

namespace vm::upkeep {

// ---- command dispatcher codes that start the windows of the upkeep tools ----
constexpr int CodeBrowseCodes = 5;    // BROWSECODES, "BrowseCodes"
constexpr int CodeBuildBatch = 6;     // BUILDBATCH, "BuildBatch"
constexpr int CodeBrowsePerson = 8;   // BROWSEPERSON, "BrowsePerson"
constexpr int CodeDuplicates = 10;    // DUPMAIL (mail) or DUPLICATES
constexpr int CodeCount = 11;         // PURGEMAIL (mail) or PURGEMESS, request 2
constexpr int CodePurge = 12;         // the same windows, request 1
constexpr int CodeBrowseTopics = 26;  // BROWSETOPICS, "BrowseTopics"
constexpr int CodeAttachTopics = 27;  // 1365 to the open message browse
constexpr int CodeWordIndex = 30;     // INDEX_CONTROL through the procedure starter

// GlobalRequest of the purge windows.
constexpr int RequestPurge = 1;
constexpr int RequestCount = 2;

// ---- events ----
// A purge window to the main window, after the user agreed: delete the
// database marked for deletion, then activate the default one.
constexpr int EventDeleteDatabase = ev::DeleteMarkedDatabase;  // 1318
// An upkeep window to the message browse: recount and redisplay the view.
constexpr int EventRecount = 1330;
// An upkeep window closed early during an unattended run, to the main
// window: end the running task.
constexpr int EventEndTask = ev::AbortTaskRun;  // 1393
// The task runner to the main window: a clean-up step on a database.
constexpr int EventCleanUpPurge = ev::CleanUpPurge;            // 1378, code 12
constexpr int EventCleanUpKeyWords = ev::CleanUpKeyWords;      // 1379, code 6
constexpr int EventCleanUpWordIndex = ev::CleanUpWordIndex;    // 1380, code 30
constexpr int EventCleanUpCount = ev::CleanUpCount;            // 1381, code 11
constexpr int EventCleanUpDuplicates = ev::CleanUpDuplicates;  // 1382, code 10

// ---- the report of a task step (CleanUp action 4) ----
constexpr int CleanUpReport = 4;
// Step kinds.
constexpr int StepKindPurge = 2;
constexpr int StepKindKeyWords = 3;
constexpr int StepKindWordIndex = 4;
constexpr int StepKindCount = 5;
constexpr int StepKindDuplicates = 6;
// Results: the task log shows 1 as "Result: No errors", 2 as
// "Result: Errors reported".
constexpr int ResultCompleted = 1;
constexpr int ResultNotCompleted = 2;

// Registry names of the message browses told to recount.
inline constexpr const char* MailBrowseName = "BrowseMail";
inline constexpr const char* MessageBrowseName = "BrowseMsgNmbr";

}  // namespace vm::upkeep
