#pragma once
// A tiny xBase table writer for tests: builds a .DBF and its .DBT (dBASE
// III, 512-byte blocks, memos ended by 1A 1A) or .FPT (FoxPro, big-endian
// block size and lengths) byte by byte, so that a test can write the files
// or damage any byte of them first.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vm::test {

struct DbfField {
  std::string name;
  char type = 'C';
  uint8_t width = 10;
  uint8_t decimals = 0;
};

class DbfWriter {
 public:
  enum class Memo { Dbt, Fpt };

  // dBASE III with .DBT memos (83h), or FoxPro with .FPT memos (F5h).
  explicit DbfWriter(std::vector<DbfField> fields, Memo memo = Memo::Dbt)
      : fields_(std::move(fields)), memoKind_(memo) {
    version = memo == Memo::Dbt ? 0x83 : 0xF5;
    if (memo == Memo::Dbt) {
      memo_.assign(512, '\0');
    } else {
      memo_.assign(512, '\0');
      memo_[6] = static_cast<char>(fptBlock >> 8);
      memo_[7] = static_cast<char>(fptBlock & 0xFF);
    }
  }

  uint8_t version;
  static constexpr uint32_t fptBlock = 64;

  // One record, its values in field order: text left-aligned, numbers
  // right-aligned, a memo field's value is the memo itself (empty: none).
  void add(const std::vector<std::string>& values, bool deleted = false) {
    if (values.size() != fields_.size()) throw std::logic_error("one value per field");
    std::string rec(1, deleted ? '*' : ' ');
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const DbfField& f = fields_[i];
      std::string v = values[i];
      if (f.type == 'M') v = v.empty() ? std::string() : std::to_string(addMemo(v));
      if (v.size() > f.width) v.resize(f.width);
      std::string pad(f.width - v.size(), ' ');
      rec += f.type == 'N' || f.type == 'M' ? pad + v : v + pad;
    }
    records_.push_back(rec);
  }

  // Appends a memo; answers its first block.
  uint32_t addMemo(std::string_view text) {
    uint32_t block;
    if (memoKind_ == Memo::Dbt) {
      block = static_cast<uint32_t>(memo_.size() / 512);
      memo_ += text;
      memo_ += "\x1A\x1A";
      memo_.resize((memo_.size() + 511) / 512 * 512, '\0');
      putLe32(memo_, 0, static_cast<uint32_t>(memo_.size() / 512));
    } else {
      block = static_cast<uint32_t>(memo_.size() / fptBlock);
      std::string head(8, '\0');
      putBe32(head, 0, 1);
      putBe32(head, 4, static_cast<uint32_t>(text.size()));
      memo_ += head;
      memo_ += text;
      memo_.resize((memo_.size() + fptBlock - 1) / fptBlock * fptBlock, '\0');
      putBe32(memo_, 0, static_cast<uint32_t>(memo_.size() / fptBlock));
    }
    return block;
  }

  // The table's bytes: header, descriptors, 0D, records, 1A.
  std::string dbf() const {
    uint32_t recordLength = 1;
    for (const auto& f : fields_) recordLength += f.width;
    const uint32_t headerLength = 32 * (static_cast<uint32_t>(fields_.size()) + 1) + 1;
    std::string out(32, '\0');
    out[0] = static_cast<char>(version);
    out[1] = 96;
    out[2] = 3;
    out[3] = 15;
    putLe32(out, 4, static_cast<uint32_t>(records_.size()));
    out[8] = static_cast<char>(headerLength & 0xFF);
    out[9] = static_cast<char>(headerLength >> 8);
    out[10] = static_cast<char>(recordLength & 0xFF);
    out[11] = static_cast<char>(recordLength >> 8);
    for (const auto& f : fields_) {
      std::string d(32, '\0');
      d.replace(0, std::min<std::size_t>(f.name.size(), 11), f.name.substr(0, 11));
      d[11] = f.type;
      d[16] = static_cast<char>(f.width);
      d[17] = static_cast<char>(f.decimals);
      out += d;
    }
    out += '\x0D';
    for (const auto& r : records_) out += r;
    out += '\x1A';
    return out;
  }

  const std::string& memo() const { return memo_; }
  std::string& memo() { return memo_; }
  bool hasMemoFields() const {
    for (const auto& f : fields_)
      if (f.type == 'M') return true;
    return false;
  }

  // Writes the table and, when it has memo fields, its memo file beside it
  // (named `memoName`, or the table's name with .DBT / .FPT).
  void write(const std::filesystem::path& table, std::string memoName = {}) const {
    writeBytes(table, dbf());
    if (!hasMemoFields()) return;
    if (memoName.empty())
      memoName = table.stem().string() + (memoKind_ == Memo::Dbt ? ".DBT" : ".FPT");
    writeBytes(table.parent_path() / memoName, memo_);
  }

  static void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
  }

  static void putLe32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void putBe32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
  }

 private:
  std::vector<DbfField> fields_;
  Memo memoKind_;
  std::vector<std::string> records_;
  std::string memo_;
};

}  // namespace vm::test
