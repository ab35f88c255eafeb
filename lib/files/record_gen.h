#pragma once
// What follows from a record file's one declaration in records.h. Each
// file Label has VM_Label_FIELDS (see platform/store/decl.h) and
//
//   #define VM_Label_FILE(FILE, KEY, MEMO)
//     FILE(number, PREFIX, driver, owner slot)
//     KEY(KeyName, "+FIELD -FIELD ...", Unique or Dups[, NoCase]) ...
//     MEMO(MEMONAME, largest size) ...
//
// (number 0: a file without a number). VM_RD_DECLARE(Label) makes the record
// struct, the constants struct PREFIX (PREFIX::KeyName is the key's index in
// the key list, PREFIX::MEMONAME the memo's), FileNo::Label and the accessor
// declaration; VM_RD_DEFINE(Label) the accessor (where store::Unique,
// store::Dups and store::NoCase are in scope), VM_RD_CASE(Label) its case
// of the number switch.
#include "platform/core/export.h"
#include "platform/store/decl.h"
#include "platform/store/record_file.h"

// clang-format off
#define VM_RD_NONE(...)
#define VM_RD_NUMBER(number, prefix, driver, owner) number
#define VM_RD_NUMBER_ITEM(L) VM_##L##_FILE(VM_RD_NUMBER, VM_RD_NONE, VM_RD_NONE),
#define VM_RD_PREFIX_TEXT(number, prefix, driver, owner) #prefix
#define VM_RD_DRIVER(number, prefix, driver, owner) ::vm::store::Driver::driver
#define VM_RD_OWNER(number, prefix, driver, owner) ::vm::store::OwnerSlot::owner

// The constants struct: the enumerations count the keys and memos, the
// constants are plain ints.
#define VM_RD_OPEN(number, prefix, driver, owner) struct prefix {
#define VM_RD_KEY_INDEX(name, ...) name##_keyIndex,
#define VM_RD_MEMO_INDEX(name, size) name##_memoIndex,
#define VM_RD_KEY_CONST(name, ...) static constexpr int name = name##_keyIndex;
#define VM_RD_MEMO_CONST(name, size) static constexpr int name = name##_memoIndex;
#define VM_RD_CONSTANTS(L)                                                               \
  VM_##L##_FILE(VM_RD_OPEN, VM_RD_NONE, VM_RD_NONE)                                      \
  enum : int { VM_##L##_FILE(VM_RD_NONE, VM_RD_KEY_INDEX, VM_RD_NONE) KeyCount };        \
  enum : int { VM_##L##_FILE(VM_RD_NONE, VM_RD_NONE, VM_RD_MEMO_INDEX) MemoCount };      \
  VM_##L##_FILE(VM_RD_NONE, VM_RD_KEY_CONST, VM_RD_MEMO_CONST)                           \
  };

#define VM_RD_DECLARE(L)                                                                 \
  VM_RECORD(L##Record, VM_##L##_FIELDS)                                                  \
  VM_RD_CONSTANTS(L)                                                                     \
  namespace FileNo {                                                                     \
  constexpr int L = VM_##L##_FILE(VM_RD_NUMBER, VM_RD_NONE, VM_RD_NONE);                 \
  }                                                                                      \
  VM_API ::vm::store::TypedFile<L##Record>& L();

#define VM_RD_KEY_SPEC(name, components, ...) {#name, components, __VA_ARGS__},
#define VM_RD_MEMO_SPEC(name, size) {#name, size},
#define VM_RD_DEFINE(L)                                                                  \
  ::vm::store::TypedFile<L##Record>& L() {                                               \
    static ::vm::store::TypedFile<L##Record> f(::vm::store::declFor<L##Record>(          \
        #L, VM_##L##_FILE(VM_RD_PREFIX_TEXT, VM_RD_NONE, VM_RD_NONE),                    \
        VM_##L##_FILE(VM_RD_DRIVER, VM_RD_NONE, VM_RD_NONE),                             \
        {VM_##L##_FILE(VM_RD_NONE, VM_RD_KEY_SPEC, VM_RD_NONE)},                         \
        {VM_##L##_FILE(VM_RD_NONE, VM_RD_NONE, VM_RD_MEMO_SPEC)},                        \
        VM_##L##_FILE(VM_RD_OWNER, VM_RD_NONE, VM_RD_NONE)));                            \
    return f;                                                                            \
  }

#define VM_RD_CASE(L)                                                                    \
  case VM_##L##_FILE(VM_RD_NUMBER, VM_RD_NONE, VM_RD_NONE):                              \
    return &L();
// clang-format on
