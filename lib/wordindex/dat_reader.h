#pragma once
// Raw reader of the word list's DAT file. The word scan reads the word list
// straight from disk, block by block; these two readers prepare it from the
// file's header and descriptors.
//
// Layout (little-endian): an 85-byte header (attributes at 2, keys at 4,
// records at 5, fields at 13, pictures at 15, arrays at 17, stored record
// length at 19, data offset at 21), then 27-byte field descriptors, key
// descriptors (19-byte header whose first byte counts 6-byte components),
// 258-byte picture descriptors and array descriptors (6-byte header with the
// number of dimensions at 2, then per dimension the highest index and the
// element length). A stored record begins with its status byte (16 =
// deleted); a field declared at offset o begins at byte o + 5.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/export.h"

namespace vm {

namespace store {
class RecordFile;
}

// What the word scan needs of the file (WordListFileInfo).
struct DatFileInfo {
  std::string fileName;
  uint32_t dataOffset = 0;
  int16_t recordLength = 0;
  int32_t memoFlag = 0;
  std::string memoFileName;
  int32_t recordCount = 0;
  std::string recordPrefix;
};

// One string field of the file (DatFieldQueue entry). name is the field's
// 16-character name upper-cased followed by its 28-character element suffix
// ("ALL" for a whole array, "i,j" for one element); start is 1-based in the
// stored record.
struct DatFieldEntry {
  std::string name;
  uint8_t type = 0;
  int16_t start = 0;
  int16_t lengthLess1 = 0;
  int16_t arrayNumber = 0;
  std::string suffix() const;  // the element suffix, clipped
};

// Stored layout constants shared with the word scan.
constexpr int kDatHeaderSize = 85;
constexpr int kDatFieldDescriptorSize = 27;
constexpr int kDatRecordPrefix = 5;  // status byte and the driver's bytes
constexpr uint8_t kDatDeleted = 16;  // status bit of a deleted record
constexpr int kDatMaxFields = 1000;

// Reads header and descriptors; 1, or 0 after a stop message.
VM_API int ReadDatHeader(const std::string& fileName, std::vector<DatFieldEntry>& fields,
                         DatFileInfo& info);
int ReadDatHeader(const store::RecordFile& file, std::vector<DatFieldEntry>& fields,
                  DatFileInfo& info);

// Refreshes the file name, the memo name when blank, and the record count.
int ReadDatInfo(const std::string& fileName, DatFileInfo& info);
int ReadDatInfo(const store::RecordFile& file, DatFileInfo& info);

// The stored records at these record numbers (from 1, ascending), read
// raw from the file as it stands: seen(number, stored bytes) for each one
// the file holds (its status byte first, deleted ones included). Records
// near each other come in one read, all through one buffer. False when
// the file cannot be read.
bool ReadDatRecords(const DatFileInfo& info, const std::vector<int32_t>& numbers,
                    const std::function<void(int32_t, const unsigned char*)>& seen);

// The file layer's current disk name of a file.
std::string CurrentFileName(const store::RecordFile& file);

}  // namespace vm
