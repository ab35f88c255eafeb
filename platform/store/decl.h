#pragma once
// A record file is declared once, as data: its fields with their byte
// layout, its keys, its memos and its owner password slot. The record struct
// of a file, its table and indexes, the DAT descriptors and the stored layout
// check all follow from the one declaration.
//
// Records are packed structs whose bytes are the record buffer. A file's
// fields are listed once in an X-macro; VM_RECORD turns that list into the
// struct and into the field table:
//
//   #define MSGNMBR_FIELDS(U8, I16, I32, U32, STR, U8A, STRA)
//     U32(MSGNUMBER) STR(THREADALPHA, 10) I32(DATE) U8(DUMMY)
//   VM_RECORD(MsgNmbrRecord, MSGNMBR_FIELDS)
//
// (the #define continues over its lines with backslashes).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/export.h"

namespace vm::store {

enum class FieldType : uint8_t { Byte, Short, Long, ULong, String, Bytes };

struct FieldDecl {
  std::string name;  // upper case, without prefix: "MSGNUMBER"
  FieldType type;
  uint32_t offset;    // bytes from the start of the record
  uint32_t size;      // bytes of the whole field (all elements)
  uint32_t elements;  // 1 for a plain field; the array's length otherwise
  uint32_t elementSize() const { return size / elements; }
};

struct KeyPart {
  int field;  // index into FileDecl::fields
  bool descending;
};

struct KeyDecl {
  std::string name;  // "IdKey" (the label after the prefix)
  std::vector<KeyPart> parts;
  bool unique = false;
  bool noCase = false;  // text components compare through the upper-case table
};

struct MemoDecl {
  std::string name;  // "MSGTEXT"
  uint32_t maxSize;  // 64000
};

enum class Driver : uint8_t { Tps, Dat, Dos, Ascii, XBase };

// Which owner password, if any, protects a TPS file. The values live in the
// password settings; none is ever written to a log or shown.
enum class OwnerSlot : uint8_t { None, Short7, Long12 };

struct FileDecl {
  std::string label;   // "MsgNmbr"
  std::string prefix;  // "MSG"
  Driver driver = Driver::Tps;
  uint32_t recordSize = 0;
  std::vector<FieldDecl> fields;
  std::vector<KeyDecl> keys;
  std::vector<MemoDecl> memos;
  OwnerSlot owner = OwnerSlot::None;

  VM_API int fieldIndex(std::string_view name) const;  // -1 when unknown
  VM_API int keyIndex(std::string_view name) const;    // -1 when unknown
  // A number that changes whenever the stored layout would change.
  uint64_t signature() const;
};

// Key declaration helper: components as "+FIELD -FIELD ...".
struct KeySpec {
  const char* name;
  const char* components;
  bool unique;
  bool noCase = false;
};
constexpr bool Unique = true;
constexpr bool Dups = false;
constexpr bool NoCase = true;

// Puts every component of the key into the record buffer at the value that
// sorts first along it (last when asked), each in its own direction.
VM_API void setKeyExtremes(uint8_t* buffer, const FileDecl& decl, int key, bool last);

// Builds a declaration; throws std::logic_error on an unknown key field.
FileDecl makeDecl(std::string label, std::string prefix, Driver driver, uint32_t recordSize,
                  std::vector<FieldDecl> fields, std::vector<KeySpec> keys,
                  std::vector<MemoDecl> memos = {}, OwnerSlot owner = OwnerSlot::None);

}  // namespace vm::store

// ---- record struct generation ---------------------------------------------

#define VM_M_U8(n) uint8_t n;
#define VM_M_I16(n) int16_t n;
#define VM_M_I32(n) int32_t n;
#define VM_M_U32(n) uint32_t n;
#define VM_M_STR(n, len) char n[len];
#define VM_M_U8A(n, count) uint8_t n[count];
#define VM_M_STRA(n, len, count) char n[count][len];

#define VM_F_U8(n) {#n, ::vm::store::FieldType::Byte, offsetof(Rec, n), 1, 1},
#define VM_F_I16(n) {#n, ::vm::store::FieldType::Short, offsetof(Rec, n), 2, 1},
#define VM_F_I32(n) {#n, ::vm::store::FieldType::Long, offsetof(Rec, n), 4, 1},
#define VM_F_U32(n) {#n, ::vm::store::FieldType::ULong, offsetof(Rec, n), 4, 1},
#define VM_F_STR(n, len) {#n, ::vm::store::FieldType::String, offsetof(Rec, n), len, 1},
#define VM_F_U8A(n, count) {#n, ::vm::store::FieldType::Bytes, offsetof(Rec, n), count, count},
#define VM_F_STRA(n, len, count) \
  {#n, ::vm::store::FieldType::String, offsetof(Rec, n), (len) * (count), count},

#define VM_RECORD(Name, FIELDS)                                                            \
  _Pragma("pack(push, 1)") struct Name {                                                   \
    FIELDS(VM_M_U8, VM_M_I16, VM_M_I32, VM_M_U32, VM_M_STR, VM_M_U8A, VM_M_STRA)           \
    static std::vector<::vm::store::FieldDecl> fieldDecls();                               \
  };                                                                                       \
  _Pragma("pack(pop)") inline std::vector<::vm::store::FieldDecl> Name::fieldDecls() {     \
    using Rec = Name;                                                                      \
    _Pragma("GCC diagnostic push")                                                         \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return {                  \
            FIELDS(VM_F_U8, VM_F_I16, VM_F_I32, VM_F_U32, VM_F_STR, VM_F_U8A, VM_F_STRA)}; \
    _Pragma("GCC diagnostic pop")                                                          \
  }
