#pragma once
// The open of one numbered file with the recovery table:
//
//   open -> 0 / 52 (already open)       done
//        -> 2 file not found            create, close, open again (never for a
//                                       source file: the missing-file message)
//        -> 3, 5, 45                    the path, access or name message; halt
//        -> 46 keys corrupted           notice (not unattended), build keys,
//                                       close, open again; a failed build halts
//        -> 47 layout differs           when the file may be recreated: remove
//                                       it and open again (then 2 creates it);
//                                       else the layout message; halt
//        -> a full disk (any code)      the full-disk notice; the file stays
//                                       closed and unchanged, and the caller
//                                       ends what it was doing
//        -> anything else               the general open message; halt (a file
//                                       left unfinished by its making is
//                                       removed and made again instead)
//
// A file may be recreated on 47 only when it holds no records (file 32, the
// last search's hit list, and file 22, the identity record that is written
// again from the database list, always): a file with records is never
// emptied silently. A file whose making was cut short (0 bytes, no tables: it
// cannot hold records) is made again whatever its number. Source files are
// never created, changed or rebuilt.
//
// The calls on the file go through OpenTarget, so that the table is tested
// without real files.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/store/record_file.h"

namespace vm {

class OpenTarget {
 public:
  virtual ~OpenTarget() = default;
  virtual int open(store::Access access) = 0;
  virtual int create() = 0;
  virtual void close() = 0;
  virtual int buildKeys() = 0;
  // Removes the file from disk when it exists.
  virtual void remove() = 0;
  // Records held by a file whose stored layout differs; empty when unknown.
  virtual std::optional<int64_t> storedRecords() = 0;
  // The file was left unfinished by its making (see RecordFile::unfinished).
  virtual bool unfinished() { return false; }
  virtual std::string errorText() = 0;
};

// Whether a number's file may be recreated after code 47, given its records.
bool mayRecreate(int number, std::optional<int64_t> records);

// Opens the file of the number (bound to name) with the recovery table.
// True when the file is open; false when a full disk kept it from opening or
// from being made (the notice has been shown, the file is left as it was);
// every other unrepaired error ends the program through the halt service.
bool openWithRecovery(OpenTarget& target, int number, store::Access access,
                      const std::string& name);

// The adapter over a record file.
class RecordFileTarget : public OpenTarget {
 public:
  explicit RecordFileTarget(store::RecordFile& file) : file_(file) {}
  int open(store::Access access) override { return file_.open(access); }
  int create() override { return file_.create(); }
  void close() override { file_.close(); }
  int buildKeys() override { return file_.buildKeys(); }
  void remove() override;
  std::optional<int64_t> storedRecords() override;
  bool unfinished() override { return file_.unfinished(); }
  std::string errorText() override;

 private:
  store::RecordFile& file_;
};

}  // namespace vm
