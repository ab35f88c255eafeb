#include "lib/wordindex/dat_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/core/messages.h"
#include "platform/core/text.h"
#include "platform/store/record_file.h"

namespace vm {
namespace {

constexpr int kMaxElementsPerArray = 65536;  // cap against damaged descriptors

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian integers of the stored layout.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A stop message; the reader's result 0.
int fail(const std::string& title, const std::string& text) {
  message(text, title, Icon::Stop);
  return 0;
}

// Reads exactly n bytes; false on a short read.
bool readExact(std::FILE* f, unsigned char* into, size_t n) {
  return std::fread(into, 1, n, f) == n;
}

// One dimension of an array descriptor (DatArrayQueue entry).
struct ArrayDim {
  int arrayNumber;
  int highest;
  int elementLength;
};

// The header fields the readers take, after the common opening steps.
struct Header {
  unsigned char bytes[kDatHeaderSize];
};

// Steps shared by both readers: the name, the file, the memo name, the
// header. Returns the open file or nothing after its message.
FilePtr openAndReadHeader(const std::string& fileName, DatFileInfo& info, Header& h) {
  info.fileName = fileName;
  std::error_code ec;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) {
    fail("No File to Search", "The File to be Searched Does Not Exist!");
    return nullptr;
  }
  FilePtr f(std::fopen(fileName.c_str(), "rb"));
  if (!f) {
    fail("Open File Error",
         "Unable to open the DAT file.  Did you add the .DAT extension? Aborting!");
    return nullptr;
  }
  if (clip(info.memoFileName).empty()) {
    // The extension is looked for in the file's own name: a directory of a
    // POSIX path may hold a full stop of its own.
    const size_t slash = fileName.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = upper(fileName).find('.', nameStart);
    if (dot == std::string::npos) {
      fail("Bad File Name", ". must be in file name indicating an extension");
      return nullptr;
    }
    info.memoFileName = fileName.substr(0, dot + 1) + "MEM";
  }
  if (!readExact(f.get(), h.bytes, kDatHeaderSize)) {
    fail("Error Reading Header", "Error Reading DAT File header. Aborting");
    return nullptr;
  }
  return f;
}

// Turns a field descriptor into a field entry when it is a string field.
void addFieldEntry(const unsigned char* d, std::vector<DatFieldEntry>& fields) {
  if (d[0] != 3 && d[0] != 4) return;
  DatFieldEntry e;
  e.name = upper(std::string(reinterpret_cast<const char*>(d + 1), 16));
  e.name.resize(44, ' ');
  e.type = d[0];
  e.start = static_cast<int16_t>(u16(d + 17) + 6);
  e.lengthLess1 = static_cast<int16_t>(u16(d + 19) - 1);
  e.arrayNumber = static_cast<int16_t>(u16(d + 23));
  fields.push_back(std::move(e));
}

// Skips the key and picture descriptors; a short read just stops.
void skipKeysAndPictures(std::FILE* f, int keys, int pictures) {
  unsigned char head[19];
  for (int k = 0; k < keys; ++k) {
    if (!readExact(f, head, sizeof head)) return;
    if (std::fseek(f, static_cast<long>(head[0]) * 6, SEEK_CUR) != 0) return;
  }
  if (pictures > 0) std::fseek(f, static_cast<long>(pictures) * 258, SEEK_CUR);
}

// Reads the array descriptors; a short read ends the list.
std::vector<ArrayDim> readArrays(std::FILE* f, int arrays) {
  std::vector<ArrayDim> dims;
  unsigned char head[6], dim[4];
  for (int a = 1; a <= arrays; ++a) {
    if (!readExact(f, head, sizeof head)) break;
    const int count = u16(head + 2);
    for (int d = 0; d < count; ++d) {
      if (!readExact(f, dim, sizeof dim)) return dims;
      dims.push_back({a, u16(dim), u16(dim + 2)});
    }
  }
  return dims;
}

// Appends one entry per element of an array field (up to 4 dimensions).
void expandArrayField(const DatFieldEntry& all, const std::vector<ArrayDim>& dims,
                      std::vector<DatFieldEntry>& fields) {
  std::vector<ArrayDim> mine;
  for (const auto& d : dims)
    if (d.arrayNumber == all.arrayNumber && mine.size() < 4) mine.push_back(d);
  if (mine.empty()) return;
  long total = 1;
  for (const auto& d : mine) {
    if (d.highest <= 0) return;
    total *= d.highest;
    if (total > kMaxElementsPerArray) return;
  }
  std::vector<int> index(mine.size(), 1);
  for (long n = 0; n < total; ++n) {
    DatFieldEntry e = all;
    std::string suffix;
    int start = all.start;
    for (size_t i = 0; i < mine.size(); ++i) {
      suffix += (i ? "," : "") + std::to_string(index[i]);
      start += (index[i] - 1) * mine[i].elementLength;
    }
    e.name = all.name.substr(0, 16) + suffix;
    e.name.resize(44, ' ');
    e.start = static_cast<int16_t>(start);
    fields.push_back(std::move(e));
    for (size_t i = mine.size(); i-- > 0;) {  // last index runs fastest
      if (++index[i] <= mine[i].highest) break;
      index[i] = 1;
    }
  }
}

// Marks whole-array entries "ALL" and appends their elements.
void expandArrays(std::vector<DatFieldEntry>& fields, size_t firstNew,
                  const std::vector<ArrayDim>& dims) {
  if (dims.empty()) return;
  const size_t end = fields.size();
  for (size_t i = firstNew; i < end; ++i) {
    if (fields[i].arrayNumber == 0 || !fields[i].suffix().empty()) continue;
    fields[i].name = fields[i].name.substr(0, 16) + "ALL";
    fields[i].name.resize(44, ' ');
    const DatFieldEntry all = fields[i];
    expandArrayField(all, dims, fields);
  }
}

}  // namespace

// The element suffix after the 16-character name.
std::string DatFieldEntry::suffix() const {
  return name.size() > 16 ? std::string(clip(std::string_view(name).substr(16))) : std::string();
}

// The name the file is open under, else the one it binds to next.
std::string CurrentFileName(const store::RecordFile& file) {
  return file.openName().empty() ? file.name() : file.openName();
}

// Header, attributes, field descriptors, then keys and pictures skipped
// and arrays expanded.
int ReadDatHeader(const std::string& fileName, std::vector<DatFieldEntry>& fields,
                  DatFileInfo& info) {
  Header h;
  FilePtr f = openAndReadHeader(fileName, info, h);
  if (!f) return 0;
  if ((h.bytes[2] & 23) != 0)
    return fail("File Type",
                "file is locked, owned, encripted,compressed, or something bad. Aborting");
  info.memoFlag = h.bytes[2] & 8;
  info.recordCount = static_cast<int32_t>(u32(h.bytes + 5));
  info.recordLength = static_cast<int16_t>(u16(h.bytes + 19));
  info.dataOffset = u32(h.bytes + 21);
  const int fieldCount = u16(h.bytes + 13);
  // A damaged count is refused with the message instead of ending the program.
  if (fieldCount > kDatMaxFields)
    return fail("Error Reading Field Info", "Max number of fields supported is 1000");
  const size_t bytes = static_cast<size_t>(fieldCount) * kDatFieldDescriptorSize;
  std::vector<unsigned char> work(bytes);
  if (!readExact(f.get(), work.data(), bytes))
    return fail("Error Reading Field Info", "Error Reading Field Info. Aborting");
  const size_t firstNew = fields.size();
  for (int i = 0; i < fieldCount; ++i)
    addFieldEntry(work.data() + static_cast<size_t>(i) * kDatFieldDescriptorSize, fields);
  skipKeysAndPictures(f.get(), h.bytes[4], u16(h.bytes + 15));
  expandArrays(fields, firstNew, readArrays(f.get(), u16(h.bytes + 17)));
  return 1;
}

// The same for the file layer's current name of the file.
int ReadDatHeader(const store::RecordFile& file, std::vector<DatFieldEntry>& fields,
                  DatFileInfo& info) {
  return ReadDatHeader(CurrentFileName(file), fields, info);
}

// Name, memo name and record count only; the attributes are not tested.
int ReadDatInfo(const std::string& fileName, DatFileInfo& info) {
  Header h;
  FilePtr f = openAndReadHeader(fileName, info, h);
  if (!f) return 0;
  info.recordCount = static_cast<int32_t>(u32(h.bytes + 5));
  return 1;
}

// The same for the file layer's current name of the file.
int ReadDatInfo(const store::RecordFile& file, DatFileInfo& info) {
  return ReadDatInfo(CurrentFileName(file), info);
}

// A read takes the records up to this far apart together: a few pages
// read at once cost less than a read each.
constexpr size_t kRecordsSpan = 16384;

bool ReadDatRecords(const DatFileInfo& info, const std::vector<int32_t>& numbers,
                    const std::function<void(int32_t, const unsigned char*)>& seen) {
  const auto length = static_cast<size_t>(info.recordLength);
  if (length == 0 || info.recordLength < 0) return false;
  const int fd = ::open(info.fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  thread_local std::vector<unsigned char> buffer;
  buffer.resize(std::max(kRecordsSpan, length));
  auto offsetOf = [&](int32_t n) {
    return static_cast<off_t>(info.dataOffset) +
           static_cast<off_t>(n - 1) * static_cast<off_t>(length);
  };
  bool good = true;
  for (size_t i = 0; i < numbers.size() && good;) {
    if (numbers[i] < 1) {
      ++i;
      continue;
    }
    const off_t from = offsetOf(numbers[i]);
    size_t j = i + 1;
    while (j < numbers.size() && offsetOf(numbers[j]) + static_cast<off_t>(length) <=
                                     from + static_cast<off_t>(buffer.size()))
      ++j;
    const size_t want = static_cast<size_t>(offsetOf(numbers[j - 1]) - from) + length;
    const ssize_t got = pread(fd, buffer.data(), want, from);
    good = got >= 0;
    for (; good && i < j; ++i) {
      const auto at = static_cast<size_t>(offsetOf(numbers[i]) - from);
      if (at + length <= static_cast<size_t>(got)) seen(numbers[i], buffer.data() + at);
    }
  }
  ::close(fd);
  return good;
}

}  // namespace vm
