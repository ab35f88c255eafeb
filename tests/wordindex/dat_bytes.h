#pragma once
// Builds DAT files byte by byte from the stored layout, for the raw reader's
// tests: header, descriptors and records at the offsets the reader uses.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vm::test {

struct DatField {
  uint8_t type;  // 3 or 4 string, anything else not a string
  std::string name;
  uint16_t offset;
  uint16_t length;
  uint16_t arrayNumber = 0;
};

struct DatArray {
  std::vector<std::pair<uint16_t, uint16_t>> dims;  // highest index, element length
};

struct DatImage {
  uint8_t attributes = 0;
  std::vector<DatField> fields;
  std::vector<int> keyComponents;  // per key: number of components
  int pictures = 0;
  std::vector<DatArray> arrays;
  uint16_t recordLength = 0;                  // declared record length
  std::vector<std::vector<uint8_t>> records;  // declared records
  std::vector<uint8_t> status;                // status byte per record

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(85, 0);
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint16_t x) {
      v[at] = x & 0xFF;
      v[at + 1] = x >> 8;
    };
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
      for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
    };
    b[2] = attributes;
    b[4] = static_cast<uint8_t>(keyComponents.size());
    put32(b, 5, static_cast<uint32_t>(records.size()));
    put16(b, 13, static_cast<uint16_t>(fields.size()));
    put16(b, 15, static_cast<uint16_t>(pictures));
    put16(b, 17, static_cast<uint16_t>(arrays.size()));
    const uint16_t stored = static_cast<uint16_t>(recordLength + 5);
    put16(b, 19, stored);
    for (const auto& f : fields) {
      std::vector<uint8_t> d(27, 0);
      d[0] = f.type;
      for (size_t i = 0; i < 16; ++i) d[1 + i] = i < f.name.size() ? f.name[i] : ' ';
      put16(d, 17, f.offset);
      put16(d, 19, f.length);
      put16(d, 23, f.arrayNumber);
      b.insert(b.end(), d.begin(), d.end());
    }
    for (int comps : keyComponents) {
      std::vector<uint8_t> k(19 + 6 * comps, 0);
      k[0] = static_cast<uint8_t>(comps);
      b.insert(b.end(), k.begin(), k.end());
    }
    b.insert(b.end(), static_cast<size_t>(pictures) * 258, 0);
    for (const auto& a : arrays) {
      std::vector<uint8_t> h(6, 0);
      put16(h, 2, static_cast<uint16_t>(a.dims.size()));
      b.insert(b.end(), h.begin(), h.end());
      for (auto [hi, len] : a.dims) {
        std::vector<uint8_t> d(4, 0);
        put16(d, 0, hi);
        put16(d, 2, len);
        b.insert(b.end(), d.begin(), d.end());
      }
    }
    put32(b, 21, static_cast<uint32_t>(b.size()));
    for (size_t r = 0; r < records.size(); ++r) {
      b.push_back(r < status.size() ? status[r] : 0);
      b.insert(b.end(), 4, 0);
      std::vector<uint8_t> rec = records[r];
      rec.resize(recordLength, 0);
      b.insert(b.end(), rec.begin(), rec.end());
    }
    return b;
  }

  void write(const std::string& path) const {
    auto b = bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
};

// A word-list record: WORDID LONG, THEWORD STRING(40), WORDCOUNT LONG.
inline std::vector<uint8_t> wordRecord(int32_t id, const std::string& word, int32_t count) {
  std::vector<uint8_t> r(48, ' ');
  for (int i = 0; i < 4; ++i) r[i] = (id >> (8 * i)) & 0xFF;
  for (size_t i = 0; i < word.size() && i < 40; ++i) r[4 + i] = word[i];
  for (int i = 0; i < 4; ++i) r[44 + i] = (count >> (8 * i)) & 0xFF;
  return r;
}

// The word list's image: fields LONG, STRING(40), LONG and three keys.
inline DatImage wordListImage(const std::vector<std::string>& words) {
  DatImage img;
  img.fields = {{1, "WORDID", 0, 4}, {3, "THEWORD", 4, 40}, {1, "WORDCOUNT", 44, 4}};
  img.keyComponents = {1, 1, 1};
  img.recordLength = 48;
  int id = 1;
  for (const auto& w : words) img.records.push_back(wordRecord(id++, w, 1));
  return img;
}

}  // namespace vm::test
