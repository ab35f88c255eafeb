#pragma once
// The numbered events that windows post to one another's logical threads,
// named once for the posting and the handling side: the runtime's own
// window events (below 1024) and the system's events.
namespace vm::ev {

// ---- the runtime's window events ----
constexpr int Accepted = 1;       // a control was accepted (control = its use number)
constexpr int CloseWindow = 513;  // close request
constexpr int CloseDown = 514;    // close at once
constexpr int OpenWindow = 515;
constexpr int GainFocus = 518;
constexpr int Timer = 523;     // the window's timer
constexpr int Activate = 546;  // restore and activate an open window

// ---- the system's events ----
// A window to itself: the second step of a command; in worker windows the
// closing sequence (close request, Abort or completion).
constexpr int SecondStep = 1280;
// The main window to itself: toolbar off, on.
constexpr int ToolbarOff = 1288;
constexpr int ToolbarOn = 1289;
// The database selection or index window on close, to the main window:
// re-evaluate the active database.
constexpr int ReevaluateDatabase = 1298;
// To the main window: forget the active database and activate the default
// one again (two numbers, posted by different windows, handled alike).
constexpr int DefaultDatabase = 1299;
constexpr int DefaultDatabaseAgain = 1331;
// A worker to its menu window: the worker stopped early (a completed worker
// sends CloseWindow).
constexpr int WorkerStoppedEarly = 1313;
// Between the main window and the thread tree of the forum browse.
constexpr int ThreadTree = 1315;
// A browse or purge window to the main window, after the user agreed:
// delete the active database marked for deletion; the main window goes on
// with DeleteMarkedDatabaseStep to itself until its windows are closed.
constexpr int DeleteMarkedDatabase = 1318;
constexpr int DeleteMarkedDatabaseStep = 1319;
// The main window to the open browse.
constexpr int CopyMessage = 1332;
constexpr int CopyMessageToFile = 1333;
constexpr int AppendMessageToFile = 1334;
constexpr int CopyThreadToFile = 1335;
constexpr int AppendThreadToFile = 1336;
constexpr int PrintMessage = 1337;
constexpr int PrintThread = 1344;
constexpr int CopyPrintMenu = 1349;
constexpr int StandardSearch = 1364;
constexpr int AttachTopics = 1365;
constexpr int ProfessionalSearch = 1395;
// A browse to the main window: it has records, it has none.
constexpr int BrowseHasRecords = 1345;
constexpr int BrowseEmpty = 1346;
// The task check and the task runner to the main window.
constexpr int TaskDue = 1369;
constexpr int RunPredefinedImport = 1377;
// A clean-up step on a database: purge, key-word indexing, word indexing,
// count, duplicates (1378 to 1382).
constexpr int CleanUpPurge = 1378;
constexpr int CleanUpKeyWords = 1379;
constexpr int CleanUpWordIndex = 1380;
constexpr int CleanUpCount = 1381;
constexpr int CleanUpDuplicates = 1382;
constexpr int IndexEngineChanged = 1383;
constexpr int OpenBatchList = 1384;
constexpr int RunNextBatch = 1385;
constexpr int StartCleanUp = 1392;
constexpr int AbortTaskRun = 1393;
constexpr int TaskRunOver = 1394;

}  // namespace vm::ev
