#pragma once
// Moving one staged message (a NewHR record and its text, read from the
// staging file by the run and handed over here) into the record files of
// the current database, with its persons, thread, text and bookkeeping,
// after the duplicate test of its kind. Runs inside the import run's
// transaction.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/readers/import_context.h"
#include "lib/readers/reader_frame.h"

namespace vm {

enum StoreResult : uint8_t { StoreStored = 0, StoreDuplicate = 1, StoreFailed = 2 };

// What a stored message hands back to the run's counts.
struct StoredIds {
  uint8_t isNew = 0;  // forum and newsgroup: 1 added, 0 changed
  uint32_t senderId = 0;
  uint32_t receiverId = 0;
  uint32_t threadId = 0;
};

class PersonsMet;

// kind: 1 forum, 2 mail, 3 newsgroup; sectionId 0 for mail. Result 0 stored,
// 1 skipped as a duplicate, 2 failed (the transaction was rolled back).
// `run` is the run's options (re-import, mail topic) and keeps the mailbox
// owner's last name once found; storing may change the message's numbers,
// time and blank names. `persons`, when given, holds the mail persons the
// run's current transaction has met.
[[nodiscard]] uint8_t StoreMessage(ImportRunContext& run, int kind, uint32_t sectionId,
                                   StagedMessage& message, StoredIds& ids, int32_t importTime,
                                   int32_t importDate, PersonsMet* persons = nullptr);

// The mail path of StoreMessage (store_mail.cpp).
[[nodiscard]] uint8_t storeMail(ImportRunContext& run, StagedMessage& message, StoredIds& ids,
                                int32_t importTime, int32_t importDate,
                                PersonsMet* persons = nullptr);

// A person on a mail header: the person id and its last name.
struct MailParty {
  uint32_t id = 0;
  std::string lastName;  // 25
};

// The persons of mail headers that one transaction of the run has found
// or added, by the address and name they were asked for. While the
// transaction lasts no other writer can change the person file, so a
// person met again is not looked up again; the run forgets them all
// whenever its transaction ends (committed or rolled back).
class PersonsMet {
 public:
  const MailParty* find(std::string_view address, std::string_view name) const;
  void remember(std::string_view address, std::string_view name, const MailParty& party);
  void forget() { parties_.clear(); }

 private:
  static std::string key(std::string_view address, std::string_view name);
  std::unordered_map<std::string, MailParty> parties_;
};

// Adds the mail header of the staged record (MAILID its REFNUMBER) with
// its sender, receiver and mail partner, inside the run's transaction.
[[nodiscard]] bool writeMailHeader(const NewHRRecord& n, const MailParty& from, const MailParty& to,
                                   const MailParty& partner);

// Adds a mail's text row, dated with the import's date and time, inside the
// run's transaction.
[[nodiscard]] bool writeMailText(const std::string& text, uint32_t mailId, int32_t importTime,
                                 int32_t importDate);

// The duplicate test of a mail about to be stored (the staged record in
// NewHR's buffer, its time cut to the minute): a stored mail of the same
// subject (without regard to case), date and minute, the same sender and
// receiver and a text DupString finds equal.
[[nodiscard]] bool isDuplicateMail(const NewHRRecord& n, uint32_t fromId, uint32_t toId);

}  // namespace vm
