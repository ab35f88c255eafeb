/*
 * Turns key lists written as text into resolved declarations, fingerprints the layout and fills
 * key fields with their extreme values. makeDecl stores the fields first, then looks each key
 * component up among them, so a finished KeyPart holds a field index, not a name. The signature
 * and the key extremes both read those indexes, so the fields must keep their order once built.
 */
#include "platform/store/decl.h"

#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vm::store {

int FileDecl::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == name) return static_cast<int>(i);
  return -1;
}

int FileDecl::keyIndex(std::string_view name) const {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].name == name) return static_cast<int>(i);
  return -1;
}

// FNV-1a over a canonical text of the layout: field names, types, offsets and
// sizes, key components with direction and case rule, memos.
uint64_t FileDecl::signature() const {
  // Label, prefix, driver and owner stay out, so changing only those leaves the signature alone.
  std::ostringstream s;
  s << recordSize << ';';
  for (const auto& f : fields)
    s << f.name << ',' << int(f.type) << ',' << f.offset << ',' << f.size << ',' << f.elements
      << ';';
  for (const auto& k : keys) {
    s << k.name << (k.unique ? 'U' : 'D') << (k.noCase ? 'I' : 'C') << ':';
    for (const auto& p : k.parts) s << (p.descending ? '-' : '+') << p.field << ' ';
    s << ';';
  }
  for (const auto& m : memos) s << m.name << ',' << m.maxSize << ';';
  uint64_t h = 1469598103934665603ull;
  // unsigned char keeps bytes above 0x7F from being sign-extended into the high bits of h.
  for (unsigned char c : s.str()) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

FileDecl makeDecl(std::string label, std::string prefix, Driver driver, uint32_t recordSize,
                  std::vector<FieldDecl> fields, std::vector<KeySpec> keys,
                  std::vector<MemoDecl> memos, OwnerSlot owner) {
  FileDecl d;
  d.label = std::move(label);
  d.prefix = std::move(prefix);
  d.driver = driver;
  d.recordSize = recordSize;
  d.fields = std::move(fields);
  d.memos = std::move(memos);
  d.owner = owner;
  for (const auto& wanted : keys) {
    KeyDecl k;
    k.name = wanted.name;
    k.unique = wanted.unique;
    k.noCase = wanted.noCase;
    std::istringstream parts(wanted.components);
    std::string part;
    while (parts >> part) {
      bool desc = part[0] == '-';
      std::string fname = (part[0] == '-' || part[0] == '+') ? part.substr(1) : part;
      // With fields MSGNUMBER, THREADALPHA and DATE, "+DATE -MSGNUMBER" becomes {2, false} and {0,
      // true}; a name without a sign counts as ascending.
      int idx = d.fieldIndex(fname);
      if (idx < 0)
        throw std::logic_error(d.label + ": key " + k.name + " names unknown field " + fname);
      k.parts.push_back({idx, desc});
    }
    if (k.parts.empty()) throw std::logic_error(d.label + ": key " + k.name + " has no component");
    d.keys.push_back(std::move(k));
  }
  return d;
}

namespace {

// Writes the value that sorts first (or last) of a field.
void setExtreme(uint8_t* buffer, const FieldDecl& f, bool highest) {
  uint8_t* p = buffer + f.offset;
  switch (f.type) {
    case FieldType::Short: {
      int16_t v =
          highest ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
      // Records are packed, so the number may sit at an unaligned address; memcpy avoids a
      // misaligned store.
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldType::Long: {
      int32_t v =
          highest ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case FieldType::String:
      std::memset(p, highest ? 0xFF : ' ', f.size);
      break;
    default:  // Byte, ULong, Bytes: unsigned
      std::memset(p, highest ? 0xFF : 0, f.size);
      break;
  }
}

}  // namespace

// Only the key's own fields are written, and key must be a valid index. For +DATE -MSGNUMBER with
// last false, DATE (signed) gets -2147483648 and MSGNUMBER (unsigned), being descending, gets
// 4294967295.
void setKeyExtremes(uint8_t* buffer, const FileDecl& decl, int key, bool last) {
  for (const auto& part : decl.keys[key].parts)
    setExtreme(buffer, decl.fields[part.field], part.descending != last);
}

}  // namespace vm::store
