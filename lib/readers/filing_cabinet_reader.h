#pragma once
// The filing-cabinet reader: the one file ("FCABINET.DAT") in which the
// online service's 3.x client keeps the forum messages and mail of all its
// folders.
//
// The file is "FCAB" and records that each begin with the marker
// "~CS~FCR~"; it has no index the reader can use. So a file goes through
// three states, one call per timer tick:
//   open()            check "FCAB"; the scan starts after the first 8 bytes
//   scanning (step)   look for markers, a tenth of the file (at most 50000
//                     bytes) per call; queue every record longer than 120
//                     bytes; at the end load the window again from the
//                     file's start                            -> converting
//   converting (step) read and stage the queued records, at most nine and
//                     kCs3BytesPerStep bytes per call             -> done
// Every byte comes through the byte window; a read that meets the end of
// the file ends the state at once (in conversion, the rest of the queue is
// dropped), and every length read from the file is checked against the end
// of its record before any byte of it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/readers/byte_window.h"
#include "lib/readers/cim_fields.h"
#include "lib/readers/mime_strip.h"
#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Largest scan per call, in bytes; a smaller file is scanned a tenth per call.
inline constexpr uint64_t kCs3ScanBytesPerStep = 50000;
// Records converted per call.
inline constexpr int kCs3RecordsPerStep = 9;
// Bytes a conversion call moves through at most (positioning included),
// so that a file with long gaps between its records never holds a tick.
inline constexpr int64_t kCs3BytesPerStep = 500000;

class FilingCabinetReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(window_.count()); }
  bool scanning() const override { return scanning_; }

  // A queued record: the file's byte numbers of its first and last byte.
  struct Record {
    int64_t start = 0;
    int64_t end = 0;
  };
  // The records found by the scan (tests).
  const std::vector<Record>& records() const { return records_; }

 private:
  StepResult scan();
  StepResult convert();
  bool startAfterSignature();
  void closeRecord(int64_t end);
  bool advance(int64_t n);
  uint8_t getByte();
  uint32_t getLong();
  std::string getString(std::size_t keep = 75);
  int64_t following() const { return record_.end - window_.count(); }
  int64_t at(int byteOfRecord) const { return record_.start + byteOfRecord - 1; }
  bool readRecord();
  void readForum(const std::string& address, const std::string& section, const std::string& forum);
  void readMail(const std::string& address);
  std::string readText(const std::string& shortText);

  ReaderServices* services_ = nullptr;
  ByteSource* source_ = nullptr;
  uint64_t size_ = 0;
  ByteWindow window_;
  bool scanning_ = false;
  bool recordOpen_ = false;
  int64_t openStart_ = 0;
  std::vector<Record> records_;
  std::size_t next_ = 0;
  bool endMet_ = false;  // a read met the end of the file

  // The record being read.
  Record record_;
  uint8_t kind_ = 1;
  uint32_t target_ = 0;
  StagedMessage m_;
  std::vector<CisRecipient> recipients_;
};

}  // namespace vm
