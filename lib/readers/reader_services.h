#pragma once
// What a reader may ask of the import run that calls it.
//
// The import run owns its options, run counter and figures, the target
// databases of the run, the mailbox's own addresses, the save file and the
// learned newsgroup; a reader reaches them only through this interface,
// which the run hands to the reader's open().
// So the import run calls the readers and never the other way round, and a
// test can drive a reader with a small fake.
//
// A staged message goes to the run through stage(), a carbon-copy row of a
// staged mail through stageCarbonCopy() (by default appended to CCRTemp());
// the message-id rows of the news readers are appended to TempID()
// (lib/files/records.h) with UppDat(file, OpAppend, ReportMode).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/readers/import_context.h"
#include "lib/readers/reader_frame.h"

namespace vm {

// Mail direction answered by OwnAddress operation 3.
enum MailDirection : uint8_t { MailReceived = 1, MailSent = 2 };

// The import run's services, as a reader sees them. All calls run on the
// import run's thread, one reader at a time.
class ReaderServices {
 public:
  virtual ~ReaderServices() = default;

  // The options of the running import (type name, wanted kinds, filter,
  // re-import, target, mailbox name and address, learned newsgroup), as
  // the run holds them; a reader only reads them.
  virtual const ImportRunContext& options() const = 0;

  // Hands one staged message to the run (its staging file); false when it
  // could not be stored (the run has reported it; the reader goes on).
  virtual bool stage(const StagedMessage& message) = 0;

  // The run counter's value for a new mail or article number; the counter
  // moves on by one.
  virtual uint32_t takeNumber() = 0;

  // ImpForum operation 5: the target database of that name (looked up
  // without regard to case; created for the run when it has none). Sets the
  // database id, may change the kind (1 forum, 2 mail, 3 newsgroup) to the
  // database's own, and tells whether the database takes imports. Always
  // answers true.
  virtual bool ImpForum(int operation, const std::string& name, uint32_t& databaseId, uint8_t& kind,
                        bool& takesImports) = 0;

  // OwnAddress against the mailbox's own addresses.
  //  operation 3 (mail direction): A is the sender, B the receiver address
  //    (60 characters each); answers MailSent when the lower-cased sender is
  //    an own address (then B is lower-cased and A becomes the main own
  //    address in lower case), MailReceived otherwise (A lower-cased, B the
  //    main own address).
  //  operation 1: answers 0 when the lower-cased B is an own address, else 1.
  virtual uint8_t OwnAddress(int operation, uint32_t databaseId, std::string& addressA,
                             std::string& addressB) = 0;

  // True when the save file holds (database id, message number): the
  // message was imported before.
  virtual bool InSaveFile(uint32_t databaseId, uint32_t messageNumber) = 0;

  // One newsgroup of a comma-separated list (100 characters): the learned
  // newsgroup when the list names it, else the first entry; a single name
  // becomes the learned newsgroup when none is set.
  virtual std::string SelectRecipient(const std::string& list) = 0;
  // Blanks the learned newsgroup (the news readers, when a file starts).
  virtual void clearLearnedGroup() = 0;

  // Splits a person text into name and address (mode 1 forum header,
  // 2 mail header); both are overwritten and cut to their sizes.
  virtual void FindCISAdress(int mode, std::string& address, std::size_t addressSize,
                             std::string& name, std::size_t nameSize, const std::string& text) = 0;

  // Counts one message that was found and not staged ("Messages skipped:").
  virtual void countSkipped() = 0;

  // Appends a TempID row: a Message-ID (cut to 60) with the number it was
  // given in this run, an article's own or a reference's. The run stores
  // it through the file layer (appendToTempID); false when it could not be
  // stored (reported; the reader goes on).
  virtual bool addTempID(std::string_view id, uint32_t number) {
    return appendToTempID(id, number);
  }

  // Appends one carbon-copy row of a staged mail to CCRTemp; false when it
  // could not be stored (reported; the reader goes on).
  virtual bool stageCarbonCopy(const CCRTempRecord& row) { return appendToCCRTemp(row); }
};

}  // namespace vm
