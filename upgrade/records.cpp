/*
 * Describes each record file the utility can open and finds that description by file number. Small
 * builder functions each turn a record type from records.h into a declaration with its keys, and
 * table() gathers them under their numbers together with an owner kind. Callers go through
 * declOf(), ownerOf() and defined(); the owner kind becomes a password only in ownerPassword(),
 * which looks at the environment first. Numbers from 101 up hold mostly older layouts, though 108
 * and 209 reuse a current one.
 */
#include "upgrade/records.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace vm::upg {
namespace {

using store::declFor;
using store::Driver;
using store::Dups;
using store::FileDecl;
using store::NoCase;
using store::Unique;

// Both message text declarations use this one limit, so the current and the older MSGTEXT memo are
// declared equally large.
constexpr uint32_t MemoMax = 64000;

// The build's values; the program's two are the ones the program uses.
constexpr const char* BuildShortPassword = "Vq7mR2x";
constexpr const char* BuildLongPassword = "K4tw9Ln2Hs6p";
constexpr const char* BuildOldPassword = "Hb0aY9dO3oF1xI8aWz";

// A variable that is set but empty counts as unset, so an empty value can't turn a password into
// an empty string. The environment is read on every call and nothing is cached.
std::string settingOr(const char* variable, const char* buildValue) {
  const char* v = std::getenv(variable);
  return (v && *v) ? std::string(v) : std::string(buildValue);
}

// A code is unique within its TYPE, so the same INDEX text may occur once under each type. The
// older layout in oldCodes() has no TYPE field and is unique on INDEX alone.
FileDecl codes() {
  return declFor<CodesRecord>("Codes", "COD", Driver::Tps, {{"ClassKey", "+TYPE +INDEX", Unique}});
}
// The order of the keys matters here and in the other builders: the constants in namespace key are
// positions in these lists. TypeKey is the fourth entry, so key::ForTypeKey is 3; a key inserted
// before it would make that constant select another key.
FileDecl forums() {
  return declFor<ForumsRecord>("Forums", "FOR", Driver::Tps,
                               {{"ForumKey", "+ID", Unique},
                                {"AlphaKey", "+DESCRIPTION", Unique},
                                {"DirKey", "+DIRNUMBER", Unique},
                                {"TypeKey", "+TYPE", Dups}});
}
FileDecl msgNmbr() {
  return declFor<MsgNmbrRecord>(
      "MsgNmbr", "MSG", Driver::Tps,
      {{"IdKey", "-MSGNUMBER", Unique},
       {"Threadkey", "+THREADALPHA +THREADNUMBER +MSGNUMBER", Dups},
       {"SECkey", "+SECSYSID +THREADALPHA +THREADNUMBER +MSGNUMBER", Dups},
       {"FromKey", "+FROMALPHA +FROMID -MSGNUMBER", Dups},
       {"ToKey", "+TOALPHA +TOID -MSGNUMBER", Dups},
       {"DateKey", "-DATE -MSGNUMBER", Dups},
       {"StatusKey", "+DUMMY", Dups}});
}
// Shares MsgTextRecord with oldMsgText(), so a field changed in that record changes the current
// and the older layout together.
FileDecl msgText() {
  return declFor<MsgTextRecord>("MsgText", "TXT", Driver::Tps,
                                {{"IdKey", "+MSGNUMBER", Unique}, {"DateKey", "+DATE", Dups}},
                                {{"MSGTEXT", MemoMax}});
}
FileDecl person() {
  return declFor<PersonRecord>("Person", "PER", Driver::Tps,
                               {{"PersonKey", "+PERSONID", Unique},
                                {"StringKey", "+PERSONSTRING", Unique},
                                {"AddressKey", "+ADDRESS", Dups},
                                {"NameKey", "+LASTNAME +FIRSTNAME", Dups}});
}
FileDecl sections() {
  return declFor<SectionsRecord>(
      "Sections", "SEC", Driver::Tps,
      {{"SysIdKey", "+SECSYSID", Unique}, {"SectionKey", "+SECTIONNUMBER", Dups}});
}
FileDecl threads() {
  return declFor<ThreadsRecord>("Threads", "THR", Driver::Tps,
                                {{"ThreadKey", "+THREADNUMBER", Unique},
                                 {"SecKey", "+SECSYSID +ALPHA", Dups},
                                 {"AlphaKey", "+ALPHA", Dups},
                                 {"StatusKey", "+DUMMY", Dups}});
}
// Used for numbers 8 and 108 alike, which lets settings.cpp handle either file through the same
// ControlRecord and the same byte offsets.
FileDecl control() {
  return declFor<ControlRecord>("Control", "CTL", Driver::Tps, {{"IdKey", "+ID", Unique}});
}
FileDecl sIndex() {
  return declFor<SIndexRecord>(
      "SIndex", "SIN", Driver::Tps,
      {{"IdKey", "+ID -MSGNUMBER", Unique}, {"MsgKey", "+MSGNUMBER", Dups}});
}
// No OWNID here, unlike oldMail(), so the keys begin directly with the date, the pair, the sender
// and so on. FromKey and ToKey stand fourth and fifth, matching key::MaiFromKey (3) and
// key::MaiToKey (4).
FileDecl mail() {
  return declFor<MailRecord>("Mail", "MAI", Driver::Tps,
                             {{"IdKey", "-MAILID", Unique},
                              {"DateKey", "-DATE -TIME -MAILID", Dups},
                              {"PairKey", "+PAIRALPHA +PAIRID -DATE -TIME -MAILID", Dups},
                              {"FromKey", "+FROMALPHA +FROMID -DATE -TIME -MAILID", Dups},
                              {"ToKey", "+TOALPHA +TOID -DATE -TIME -MAILID", Dups},
                              {"SubjectKey", "+SUBJECT -DATE -TIME -MAILID", Dups},
                              {"StatusKey", "+DUMMY", Dups}});
}
FileDecl fileList() {
  return declFor<FileListRecord>("FileList", "FLI", Driver::Tps,
                                 {{"IDKEY", "+ID +FILESPEC", Unique}});
}
FileDecl mailboxes() {
  return declFor<MailboxesRecord>("Mailboxes", "BOX", Driver::Tps,
                                  {{"IDKEY", "+R_CISADRESS", Unique}, {"OWNKEY", "+OWNID", Dups}});
}
FileDecl oldCodes() {
  return declFor<OldCodesRecord>("OldCodes", "OL6", Driver::Tps, {{"CLASSKEY", "+INDEX", Unique}});
}
// This layout has DIRNAMN, a text of 20 characters, and no DIRNUMBER, so it has no counterpart to
// the DirKey of forums(). Its DESCRIPTION is 30 characters wide against 100 in the current one.
FileDecl oldForumList() {
  return declFor<OldForumListRecord>(
      "OldForumList", "OL1", Driver::Tps,
      {{"FORUMKEY", "+FORUMNUMBER", Unique}, {"ALPHAKEY", "+DESCRIPTION", Unique}});
}
// The keys cover the same fields as those of person(), but the record lacks the trailing DUMMY
// field, so the two record types are not interchangeable.
FileDecl oldPerson() {
  return declFor<OldPersonRecord>("OldPerson", "OL4", Driver::Tps,
                                  {{"PERSONKEY", "+PERSONID", Unique},
                                   {"STRINGKEY", "+PERSONSTRING", Unique},
                                   {"ADDRESSKEY", "+ADDRESS", Dups},
                                   {"NAMEKEY", "+LASTNAME +FIRSTNAME", Dups}});
}
// All keys but IDKEY and STATUSKEY lead with OWNID, which keeps the rows of one owner together.
// Reading by key::Ol3DateKey therefore goes through the file owner by owner, and by date only
// within each owner.
FileDecl oldMail() {
  return declFor<OldMailRecord>("OldMail", "OL3", Driver::Tps,
                                {{"IDKEY", "+MAILID", Unique},
                                 {"DATEKEY", "+OWNID -DATE -TIME", Dups},
                                 {"PAIRKEY", "+OWNID +PAIRALPHA +PAIRID -DATE -TIME", Dups},
                                 {"FROMKEY", "+OWNID +FROMALPHA +FROMID -DATE -TIME", Dups},
                                 {"TOKEY", "+OWNID +TOALPHA +TOID -DATE -TIME", Dups},
                                 {"SUBJECTKEY", "+OWNID +SUBJECT -DATE -TIME", Dups},
                                 {"STATUSKEY", "+DUMMY", Dups}});
}
FileDecl oldMsgText() {
  return declFor<MsgTextRecord>("OldMsgText", "OL5", Driver::Tps,
                                {{"IDKEY", "+MSGNUMBER", Unique}, {"DATEKEY", "+DATE", Dups}},
                                {{"MSGTEXT", MemoMax}});
}
// Differs from forums() only in the width of DESCRIPTION, 40 characters instead of 100. The offset
// of every later field shifts with it, so a record has to be carried over field by field, not as a
// block of bytes.
FileDecl forums330() {
  return declFor<Forums330Record>("Forums330", "MO1", Driver::Tps,
                                  {{"FORUMKEY", "+ID", Unique},
                                   {"ALPHAKEY", "+DESCRIPTION", Unique},
                                   {"DIRKEY", "+DIRNUMBER", Unique},
                                   {"TYPEKEY", "+TYPE", Dups}});
}
// FILESPEC has 12 characters here and 100 in fileList(), so any value from this layout fits the
// current one, but not the other way round.
FileDecl fileList330() {
  return declFor<FileList330Record>("FileList330", "MO2", Driver::Tps,
                                    {{"IDKEY", "+ID +FILESPEC", Unique}});
}

// Keeps the kind of owner and not the password itself, so the environment is consulted when the
// password is asked for and not when the table is built.
struct Entry {
  FileDecl decl;
  Owner owner;
};

// Built once, on the first call, and constant from then on, so references into it stay valid until
// the program ends. A layout may stand under several numbers, each with its own copy of the
// declaration: oldPerson() is both 105 and 126, and forums330() both 129 and 202. The owner is
// chosen per number, so a new entry needs the kind its file was created with.
const std::map<int, Entry>& table() {
  static const std::map<int, Entry> t = {
      {1, {codes(), Owner::None}},         {2, {forums(), Owner::Short7}},
      {3, {msgNmbr(), Owner::None}},       {4, {msgText(), Owner::None}},
      {5, {person(), Owner::None}},        {6, {sections(), Owner::None}},
      {7, {threads(), Owner::None}},       {8, {control(), Owner::Long12}},
      {9, {sIndex(), Owner::None}},        {13, {mail(), Owner::Short7}},
      {16, {mailboxes(), Owner::None}},    {27, {fileList(), Owner::None}},
      {101, {oldCodes(), Owner::None}},    {102, {oldForumList(), Owner::Old18}},
      {104, {oldMsgText(), Owner::None}},  {105, {oldPerson(), Owner::None}},
      {108, {control(), Owner::Long12}},   {113, {oldMail(), Owner::None}},
      {125, {oldMail(), Owner::None}},     {126, {oldPerson(), Owner::None}},
      {127, {oldMsgText(), Owner::None}},  {128, {oldCodes(), Owner::None}},
      {129, {forums330(), Owner::Short7}}, {130, {fileList330(), Owner::None}},
      {202, {forums330(), Owner::Short7}}, {209, {sIndex(), Owner::None}},
  };
  return t;
}

}  // namespace

// Owner::None leaves the switch and gives an empty string. With no default branch, a compiler can
// warn when a new Owner value is not handled here.
std::string ownerPassword(Owner owner) {
  switch (owner) {
    case Owner::Short7:
      return settingOr("VELLUMAR_OWNER_SHORT", BuildShortPassword);
    case Owner::Long12:
      return settingOr("VELLUMAR_OWNER_LONG", BuildLongPassword);
    case Owner::Old18:
      return settingOr("VELLUMAR_OWNER_OLD", BuildOldPassword);
    case Owner::None:
      break;
  }
  return {};
}

// The lookup that doesn't throw; ask it first when a number may be outside the table.
bool defined(int number) { return table().count(number) != 0; }

// The reference points into the static table, so callers may keep it.
const store::FileDecl& declOf(int number) { return table().at(number).decl; }

// Throws std::out_of_range for an unknown number, just as declOf() does, and so differs from
// Owner::None, which means a known file without a password.
Owner ownerOf(int number) { return table().at(number).owner; }

}  // namespace vm::upg
