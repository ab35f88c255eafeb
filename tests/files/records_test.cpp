// The declarations of the numbered files: every key constant names the key
// it stands for, and each file has the driver, owner slot and memos of its
// table.
#include <gtest/gtest.h>

#include "lib/files/records.h"

namespace vm {
namespace {

struct KeyCase {
  int number;
  const char* key;
  int constant;
};

TEST(Records, KeyConstantsNameTheirKeys) {
  const KeyCase cases[] = {
      {3, "IdKey", MSG::IdKey},         {3, "Threadkey", MSG::Threadkey},
      {3, "SECkey", MSG::SECkey},       {3, "FromKey", MSG::FromKey},
      {3, "ToKey", MSG::ToKey},         {3, "DateKey", MSG::DateKey},
      {3, "StatusKey", MSG::StatusKey}, {4, "IdKey", TXT::IdKey},
      {4, "DateKey", TXT::DateKey},     {13, "IdKey", MAI::IdKey},
      {13, "DateKey", MAI::DateKey},    {13, "PairKey", MAI::PairKey},
      {13, "FromKey", MAI::FromKey},    {13, "ToKey", MAI::ToKey},
      {13, "SubjectKey", MAI::SubjectKey}, {13, "StatusKey", MAI::StatusKey},
      {5, "PersonKey", PER::PersonKey}, {5, "StringKey", PER::StringKey},
      {5, "AddressKey", PER::AddressKey}, {5, "NameKey", PER::NameKey},
      {6, "SysIdKey", SEC::SysIdKey},   {6, "SectionKey", SEC::SectionKey},
      {7, "ThreadKey", THR::ThreadKey}, {7, "SecKey", THR::SecKey},
      {7, "AlphaKey", THR::AlphaKey},   {7, "StatusKey", THR::StatusKey},
      {1, "ClassKey", COD::ClassKey},   {9, "IdKey", SIN::IdKey},
      {9, "MsgKey", SIN::MsgKey},       {23, "StringKey", PLI::StringKey},
      {23, "PersonKey", PLI::PersonKey}, {17, "IdKey", CCR::IdKey},
      {25, "IDSTRINGKEY", MST::IDSTRINGKEY}, {25, "IDKEY", MST::IDKEY},
      {32, "IdKey", SEA::IdKey},        {2, "ForumKey", FOR::ForumKey},
      {2, "AlphaKey", FOR::AlphaKey},   {2, "DirKey", FOR::DirKey},
      {2, "TypeKey", FOR::TypeKey},     {8, "IdKey", CTL::IdKey},
      {18, "IDKEY", IMP::IDKEY},        {10, "MSGKEY", NHR::MSGKEY},
      {24, "IDKEY", TID::IDKEY},        {19, "IDKEY", CCT::IDKEY},
      {28, "by_WordId", WOR::by_WordId}, {28, "by_theWord", WOR::by_theWord},
      {28, "by_WordCount", WOR::by_WordCount}, {29, "by_SysID", MAS::by_SysID},
      {29, "by_WordId", MAS::by_WordId}, {30, "BY_THEWORD", STO::BY_THEWORD},
      {26, "IDKEY", TAS::IDKEY},        {35, "TASKKEY", TIM::TASKKEY},
      {35, "BATCHKEY", TIM::BATCHKEY},  {34, "IDKEY", BAT::IDKEY},
      {34, "TYPEKEY", BAT::TYPEKEY},    {27, "IDKEY", FLI::IDKEY},
  };
  for (const auto& c : cases) {
    store::RecordFile* f = fileByNumber(c.number);
    ASSERT_NE(f, nullptr) << c.number;
    EXPECT_EQ(f->decl().keyIndex(c.key), c.constant) << c.number << " " << c.key;
  }
}

TEST(Records, UndefinedNumbersHaveNoFile) {
  for (int n : {0, 14, 15, 16, 36, -1, 255}) EXPECT_EQ(fileByNumber(n), nullptr) << n;
  for (int n = 1; n <= LastFileNumber; ++n) {
    if (n >= 14 && n <= 16) continue;
    EXPECT_NE(fileByNumber(n), nullptr) << n;
  }
}

TEST(Records, DriversOwnersAndMemos) {
  using store::Driver;
  using store::OwnerSlot;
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
      bool expected = (n == 28 && k.name == "by_theWord") || (n == 30 && k.name == "BY_THEWORD");
      EXPECT_EQ(k.noCase, expected) << n << " " << k.name;
    }
  }
}

TEST(Records, KeyDirectionsAndUniqueness) {
  const auto& date = MsgNmbr().decl().keys.at(MSG::DateKey);
  ASSERT_EQ(date.parts.size(), 2u);
  EXPECT_TRUE(date.parts[0].descending);
  EXPECT_TRUE(date.parts[1].descending);
  EXPECT_FALSE(date.unique);
  EXPECT_TRUE(MsgNmbr().decl().keys.at(MSG::IdKey).unique);
  const auto& sin = SIndex().decl().keys.at(SIN::IdKey);
  EXPECT_FALSE(sin.parts[0].descending);
  EXPECT_TRUE(sin.parts[1].descending);
  EXPECT_TRUE(sin.unique);
  EXPECT_TRUE(Forums().decl().keys.at(FOR::AlphaKey).unique);
  EXPECT_FALSE(Forums().decl().keys.at(FOR::TypeKey).unique);
}

}  // namespace
}  // namespace vm
