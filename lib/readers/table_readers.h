#pragma once
// The readers of the xBase message tables: CISCOMM (forum messages and mail
// in two tables) and NavCIS 1.6x / 1.7x- (both kinds in one table).
//
// The import run opens the table through the xBase driver (read-only; the
// CISCOMM mail table DbfMailMsg when the target is a mailbox, else the
// forum table DbfForumMsg; DbfNavMsg for NavCIS), reads the next record and
// steps the reader once per record: every step converts the record now in
// the table's record buffer into at most one staged message, whatever the
// budget. A record is converted from a staging record cleared for it, so
// nothing of one record (status, mail direction, section) reaches the next.
// No reader takes a path from the table: a field that names a file is never
// opened.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/readers/reader.h"
#include "lib/readers/reader_frame.h"
#include "lib/readers/reader_services.h"

namespace vm {

// Forum message numbers the tables may give: 1 to 8,999,999.
inline constexpr int64_t kTableNumberLimit = 9000000;

// The whole number of a text field (blanks around it ignored); -1 when the
// field holds anything else, 0 when it is blank. A number of the limit or
// more answers some value of at least the limit.
int64_t tableNumber(std::string_view text);

// A NavCIS time text ("9:05", " 9:05\r\n", "09:05:07") as a clock value;
// 0 when it is neither hours and minutes nor hours, minutes and seconds.
int32_t navCisTime(std::string_view text);

// "HH:MM" (CISCOMM's MSG_TIME; "9:05" and " 9:05" too) as a clock value;
// 0 when it is not a time.
int32_t ciscommTime(std::string_view text);

// A NavCIS date text "05-Mar-97" as a day number; 0 when it is not a date.
int32_t navCisDate(std::string_view text);

// CISCOMM: the open forum or mail table, by the run's target kind.
class CiscommReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(records_); }

 private:
  bool convertForum(StagedMessage& m);
  bool convertMail(StagedMessage& m);

  ReaderServices* services_ = nullptr;
  bool mail_ = false;
  int64_t records_ = 0;
};

// NavCIS: DbfNavMsg, with the run's format code (62 "NavCIS 1.6x", 76
// "NavCIS 1.7x-").
class NavCisTableReader : public Reader {
 public:
  StepResult open(const ReaderSource& source, ReaderServices& services) override;
  StepResult step(int32_t budget) override;
  double progress() const override { return static_cast<double>(records_); }

 private:
  bool convert(StagedMessage& m);

  ReaderServices* services_ = nullptr;
  int32_t format_ = 76;
  int64_t records_ = 0;
};

}  // namespace vm
