#pragma once
// Record access: every add, change, delete and append goes through UppDat,
// which reports failures with fixed texts and, inside a transaction, rolls
// the transaction back. Beside it: holding a record for change, the
// optimistic check of the update forms, the report of in-memory queue
// errors, the check after starting a transaction, and the id counter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"
#include "platform/store/record_file.h"
#include "platform/store/transaction.h"

namespace vm {

// Report modes.
constexpr int ReportMode = 7;       // report and go on (a held record is released)
constexpr int TransactionMode = 8;  // roll the running transaction back, then report

// Operations of UppDat.
enum UppDatOperation : int { OpAdd = 1, OpPut = 2, OpDelete = 3, OpAppend = 4 };

// Performs the operation on the file's record buffer; true on success.
[[nodiscard]] VM_API bool UppDat(store::RecordFile& file, int operation, int mode);

// Ends a stream of writes (STREAM/FLUSH) on the file. When the writes cannot
// be saved they are all undone by the driver; the failure is reported as a
// failed operation of the kind the stream held, and false comes back.
bool FlushDat(store::RecordFile& file, int operation);

// Reports an operation that failed with the driver's code, as UppDat does
// (nothing when the run is unattended).
void ReportDatError(const store::RecordFile& file, int operation, int code);

// Reads the record for change and holds it: by the key's fields in the
// buffer when byKey, else at the position. True when read and held.
VM_API bool HoldRec(store::RecordFile& file, int key, bool byKey, store::Position position = 0);

// The optimistic change check of an update form. The snapshot queue belongs
// to the form: entry 0 the record as read, entry 1 as edited. First call:
// returns "" for request 1, else the record's position as text. Accept call
// (request 2 change, 3 delete, with the kept position): "OK" after a write,
// "0" after a failed write, "" when the record could not be held or was
// changed by another user (the buffer then shows the other user's version).
// refresh is called where the form must show the buffer again.
std::string SaveRec(store::RecordFile& file, std::vector<std::string>& snapshots, bool firstCall,
                    int request, const std::string& position,
                    const std::function<void()>& refresh = {});

// Called right after an operation on an in-memory queue with its error code
// and text: true when it failed (any code but 0 and 30).
bool QError(int mode, int code, const std::string& text);

// Called right after starting a transaction: true when the start failed
// (reported; the non-const form also rolls the transaction back).
VM_API bool CheckTransaction(const store::Transaction& t);
VM_API bool CheckTransaction(store::Transaction& t);
// The same for an error code and driver text at hand; rolls back the
// current logical thread's transaction.
VM_API bool CheckTransactionError(int code, const std::string& driverText);

// The next id of the system-wide counter (row 1 of Control, which the caller
// has open); 0 on failure. Safe across processes.
uint32_t NextNr();
// The failure report of NextNr.
void NextNrError(const std::string& driverText);
// Ids drawn ahead: takes `count` ids of the counter in a transaction of its
// own (the caller has none running over Control), which NextNr then hands
// out in order to the calling logical thread without writing the counter,
// so that a long run of draws inside transactions (an import storing new
// persons and threads) leaves Control out of their commits. False when
// they could not be taken (NextNr draws from the counter as before).
bool HoldIds(uint32_t count);
// True while the calling logical thread holds ids not yet handed out.
bool IdsHeld();
// Lets the held ids go: the counter is set back to the first one not
// handed out when it still stands at the end of the held ones (nobody drew
// past them meanwhile); otherwise they are left unused.
void ReleaseIds();

}  // namespace vm
