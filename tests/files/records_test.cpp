// The declarations of the numbered files: numbers, drivers, owner slots,
// memos, key directions and case rules.
#include "lib/files/records.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

// The key constants, key names and the number switch are generated from each
// file's one declaration; a few fixed points show the generation is wired.
TEST(Records, DeclaredNumbersPrefixesAndKeys) {
  // Sets the literal number beside the generated constant, so a declaration that slips to another
  // number fails here even if constant and lookup still agree.
  struct Case {
    int number;
    int declared;
    store::RecordFile* file;
    const char* label;
    const char* prefix;
  } cases[] = {
      {1, FileNo::Codes, &Codes(), "Codes", "COD"},
      {3, FileNo::MsgNmbr, &MsgNmbr(), "MsgNmbr", "MSG"},
      {17, FileNo::CCR, &CCR(), "CCR", "CCR"},
      {28, FileNo::WordList, &WordList(), "WordList", "WOR"},
      {35, FileNo::TaskItem, &TaskItem(), "TaskItem", "TIM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.declared, c.number) << c.label;
    EXPECT_EQ(fileByNumber(c.number), c.file) << c.label;
    EXPECT_EQ(c.file->decl().label, c.label);
    EXPECT_EQ(c.file->decl().prefix, c.prefix);
  }
  // Number 0 has a constant but no record file; the lookup test below expects null for it.
  EXPECT_EQ(FileNo::LineFile, 0);
  EXPECT_EQ(LastFileNumber, 35);
  // Key constants are positions in the key list, so looking up the name by constant shows that
  // both follow the same order.
  EXPECT_EQ(MsgNmbr().decl().keys.at(MSG::DateKey).name, "DateKey");
  EXPECT_EQ(MSG::StatusKey, 6);
  EXPECT_EQ(CCR::IdKey, 0);
  EXPECT_EQ(WordList().decl().keys.at(WOR::by_theWord).name, "by_theWord");
  EXPECT_EQ(CMA::MSG_TEXT, 2);
  EXPECT_EQ(MsgNmbr().decl().keys.size(), 7u);
}

TEST(Records, UndefinedNumbersHaveNoFile) {
  // 14 to 16 are gaps inside the range; the others lie outside it and must give null too, not read
  // past the end.
  for (int n : {0, 14, 15, 16, 36, -1, 255}) EXPECT_EQ(fileByNumber(n), nullptr) << n;
  for (int n = 1; n <= LastFileNumber; ++n) {
    if (n >= 14 && n <= 16) continue;
    EXPECT_NE(fileByNumber(n), nullptr) << n;
  }
}

TEST(Records, DriversOwnersAndMemos) {
  using store::Driver;
  using store::OwnerSlot;
  // Each file is expected to be Tps without an owner unless its number is listed, so a new file
  // with another driver or an owner must be added to these conditions.
  for (int n = 1; n <= LastFileNumber; ++n) {
    store::RecordFile* f = fileByNumber(n);
    if (!f) continue;
    Driver expected = Driver::Tps;
    if (n == 22 || n == 28 || n == 33) expected = Driver::Dat;
    if (n == 12 || n == 31) expected = Driver::Dos;
    if (n == 11 || n == 20 || n == 21) expected = Driver::XBase;
    EXPECT_EQ(f->decl().driver, expected) << n;
    OwnerSlot owner = OwnerSlot::None;
    if (n == 2 || n == 13) owner = OwnerSlot::Short7;
    if (n == 8 || n == 10) owner = OwnerSlot::Long12;
    EXPECT_EQ(f->decl().owner, owner) << n;
  }
  // at() throws when the constant is no valid memo position, so a shifted constant cannot pass
  // unnoticed.
  EXPECT_EQ(MsgText().decl().memos.at(TXT::MSGTEXT).maxSize, 64000u);
  EXPECT_EQ(NewHR().decl().memos.at(NHR::MSGTEXT).name, "MSGTEXT");
  EXPECT_EQ(DbfMailMsg().decl().memos.at(CMA::MSG_TEXT).name, "MSG_TEXT");
  EXPECT_EQ(DbfNavMsg().decl().memos.at(HRE::GROUP_LIST).name, "GROUP_LIST");
}

TEST(Records, KeysThatIgnoreCase) {
  for (int n = 1; n <= LastFileNumber; ++n) {
    store::RecordFile* f = fileByNumber(n);
    if (!f) continue;
    for (const auto& k : f->decl().keys) {
      // Both number and name must match, as the two files spell the key differently. Any other key
      // that ignores case fails, and so does either of these once it stops doing so.
      bool expected = (n == 28 && k.name == "by_theWord") || (n == 30 && k.name == "BY_THEWORD");
      EXPECT_EQ(k.noCase, expected) << n << " " << k.name;
    }
  }
}

TEST(Records, KeyDirectionsAndUniqueness) {
  const auto& date = MsgNmbr().decl().keys.at(MSG::DateKey);
  ASSERT_EQ(date.parts.size(), 2u);
  // Both parts run downwards, so the order is reversed as a whole.
  EXPECT_TRUE(date.parts[0].descending);
  EXPECT_TRUE(date.parts[1].descending);
  EXPECT_FALSE(date.unique);
  EXPECT_TRUE(MsgNmbr().decl().keys.at(MSG::IdKey).unique);
  const auto& sin = SIndex().decl().keys.at(SIN::IdKey);
  // Mixed directions: the first part rises while the second falls within equal first values.
  EXPECT_FALSE(sin.parts[0].descending);
  EXPECT_TRUE(sin.parts[1].descending);
  EXPECT_TRUE(sin.unique);
  EXPECT_TRUE(Forums().decl().keys.at(FOR::AlphaKey).unique);
  EXPECT_FALSE(Forums().decl().keys.at(FOR::TypeKey).unique);
}

}  // namespace
}  // namespace vm
