#pragma once
// The one shape of every reader: an object per source file.
//
// The import run makes a reader for each source file from the import-type
// table (lib/import/import_types.h), opens it with the file and the run's
// services, and steps it, once per timer tick, until it answers anything
// but More. All the reader knows of a file (its byte window, line queue,
// layout, counters) lives in the object and ends with it; nothing is kept
// in statics, so two readers over two files never share state.
//
// The import run's calling forms map onto this shape one to one:
//   first call of a file (pass 199; for the sniffed text types the first
//     call together with the capture sniff)        -> open(source, services)
//   next call (pass 99, and the reader's own pass values between its steps)
//                                                  -> step(budget)
//   the scan pass (pass 171) of the CompuServe 3.x reader -> step(), while
//     scanning() answers true
//   "true: the file is finished"                   -> FileDone
//   "true on the first call: not such a file" / sniffed kind 0 -> Skipped
//   a source that cannot be read                   -> Failed
//   per-call budget (messages per call, speed setting; records per tick for
//     the tables, where the run reads the record and calls step(1))
//                                                  -> budget
//   the run counter taken and advanced per number  -> ReaderServices::takeNumber
//   "Messages skipped:"                            -> ReaderServices::countSkipped
//   progress (bytes of the file read so far)       -> progress()
//   a staged message                               -> ReaderServices::stage
//   the whole-file form answers FileDone on its first step.
#include <cstdint>
#include <string>

#include "lib/readers/byte_source.h"

namespace vm {

class ReaderServices;

// What open and step answer.
enum class StepResult : uint8_t {
  More,      // call step again on the next tick
  FileDone,  // the file is finished
  Skipped,   // the file is not of the reader's format; nothing was staged
  Failed,    // the file could not be read
};

// The source file of one reader, opened read-only by the run.
struct ReaderSource {
  std::string path;     // full path of the file
  uint64_t size = 0;    // its size in bytes, from the run's file list
  ByteSource* bytes;    // its bytes as raw 10000-byte records (raw-file types)
  int32_t request = 0;  // NavCIS tables: the format code of the run (62 or 76)
};

class Reader {
 public:
  virtual ~Reader() = default;
  // The first call of a file. `services` outlives the reader.
  virtual StepResult open(const ReaderSource& source, ReaderServices& services) = 0;
  // The next call: at most `budget` messages (or records) this time.
  virtual StepResult step(int32_t budget) = 0;
  // Bytes of the file read so far (records for the tables).
  virtual double progress() const = 0;
  // True while a reader with a scan pass is still in it (the run shows
  // "Pre-import first pass").
  virtual bool scanning() const { return false; }
};

}  // namespace vm
