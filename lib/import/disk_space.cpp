// Free space comes from the file layer's GetDiskFree, which tests replace.
#include "lib/import/disk_space.h"

#include "lib/files/file_layer.h"
#include "lib/files/globals.h"
#include "platform/core/messages.h"
#include "platform/core/text.h"

namespace vm {

// Digit groups of three, right-justified in 13 positions.
std::string formatNumberN13(int64_t value) {
  bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 5000000 has seven
    // digits, so commas fall before the second and fifth, giving "5,000,000" after four blanks.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (negative) grouped = "-" + grouped;
  // A longer number is returned whole, so 13 is the least width and not a limit.
  if (grouped.size() < 13) grouped.insert(0, 13 - grouped.size(), ' ');
  return grouped;
}

uint8_t CheckDiskSpace(int64_t neededBytes, const std::string& path) {
  int64_t freeBytes = 0, totalBytes = 0;
  if (!GetDiskFree(path, freeBytes, totalBytes)) return 0;
  if (freeBytes >= neededBytes) return 0;
  // With nobody there to answer the question, too little space stops the import at once.
  if (Mem.DoTask == TaskMode::Unattended) return 1;
  unsigned a = message(
      lowSpaceText(
          freeBytes, Mem.FileDir,
          "This may be too little for this import. Running out of diskspace may corrupt the "
          "currently accessed data file(s).Press OK if you want to continue and Cancel if you "
          "want to abort the import!"),
      "Warning", Icon::Exclamation, BtnOk | BtnCancel, BtnCancel);
  // Only an explicit OK goes on; any other answer stops the import.
  return a == BtnOk ? 0 : 1;
}

std::string lowSpaceText(int64_t freeBytes, const std::string& directory, const std::string& tail) {
  // The padding from formatNumberN13 is trimmed off, as it would leave a gap inside the sentence.
  return "You have only " + std::string(trim(formatNumberN13(freeBytes))) + " bytes free on disk " +
         clipped(directory) + " " + tail;
}

}  // namespace vm
