// The database list: directories, the look-up, adding, the import flag and
// the rename.
#include "lib/files/database_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "lib/files/globals.h"
#include "lib/files/mailbox_form.h"
#include "tests/databases/databases_fixture.h"

namespace vm {
namespace {

using test::DatabasesTest;
namespace fs = std::filesystem;

// The result 0 means "not a database directory", so F0 cannot be a valid name. The match is exact:
// capital F, then digits with no leading zero and nothing after them. F99999999999 is above the
// largest uint32_t, 4294967295, and also gives 0 instead of a wrapped number that might hit a real
// directory.
TEST(DatabaseDirectory, OnlyFAndANumberWithoutLeadingZerosCounts) {
  struct Case {
    const char* name;
    uint32_t number;
  } cases[] = {{"F7", 7}, {"F12", 12}, {"f7", 0}, {"F007", 0}, {"F0", 0},
               {"F", 0},  {"F7a", 0},  {"G7", 0}, {"F 7", 0},  {"F99999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(databaseDirectoryNumber(c.name), c.number) << c.name;
  EXPECT_EQ(databaseDirectory(3), "F3");
}

class DatabaseList : public DatabasesTest {};

// The result is one above the highest directory number found in either place. The list holds
// directories 1 and 3, which gives 4; F6 on the disk then raises it to 7. The row with id 10 sits
// in directory 1, so using ids by mistake would show up as 11.
TEST_F(DatabaseList, NextDirectoryIsAboveTheListAndTheDisk) {
  EXPECT_EQ(nextFreeDirNumber(), 1u);
  addDatabase(10, "Highest id", 1, 1);
  addDatabase(4, "Lower id", 3, 1);
  EXPECT_EQ(nextFreeDirNumber(), 4u);
  // A leftover directory with old files is not adopted; lookalikes are no
  // database directories.
  fs::create_directories(dir.path() / "F6");
  // If f9 or F009 were read as 9, the next number would be 10 and not 7.
  fs::create_directories(dir.path() / "f9");
  fs::create_directories(dir.path() / "F009");
  EXPECT_EQ(nextFreeDirNumber(), 7u);
}

// The name order ignores case: in plain byte order "Gamma" would come before "beta", and the check
// on row 1 would fail.
TEST_F(DatabaseList, RowsShowTheColumnsAndFollowTheOrder) {
  addDatabase(1, "beta", 2, 2);
  addDatabase(2, "Alpha", 5, 1);
  addDatabase(3, "Gamma", 1, 3);
  auto byName = databaseRows(0, 0, DatabaseOrder::ByName);
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_EQ(byName[0].name, "Alpha");
  EXPECT_EQ(byName[1].name, "beta");
  EXPECT_EQ(byName[0].directory, "F5");
  EXPECT_EQ(byName[0].counted, "Yes");
  EXPECT_EQ(byName[0].import, "Yes");
  auto byDir = databaseRows(0, 0, DatabaseOrder::ByDirectory);
  EXPECT_EQ(byDir[0].name, "Gamma");
  // With 1 as the first argument the second one is a type filter, here 2 for mail. The calls with
  // 0, 0 list all types.
  auto mail = databaseRows(1, 2, DatabaseOrder::ByName);
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].name, "beta");
}

// Arguments of the look-up after the name: its maximum length, the mode, the force flag and the
// type. "Ab" starts one name only, so name, id and type are filled in from that record without the
// list opening.
TEST_F(DatabaseList, UniqueStartWithoutForceNeedsNoWindow) {
  addDatabase(5, "Abc", 1, 1);
  addDatabase(6, "Xyz", 2, 1);
  scriptList("");
  uint32_t id = 0;
  std::string name = "Ab";
  uint8_t type = 0;
  EXPECT_EQ(ForumLup(id, name, 100, 0, 0, type), 1);
  EXPECT_EQ(listOpened, 0);
  EXPECT_EQ(name, "Abc");
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(type, 1);
  // A side effect of the look-up: it also works out the next free directory number. Directories 1
  // and 2 are taken, so it is 3.
  EXPECT_EQ(NextDirNumber, 3u);
}

// "ab" starts both "Abc" and "abd" once case is ignored. The list opens on the first match, "Abc",
// and the row chosen there replaces the caller's name and id.
TEST_F(DatabaseList, TheWalkIgnoresCaseAndAnAmbiguousStartOpensTheList) {
  addDatabase(5, "Abc", 1, 1);
  addDatabase(6, "abd", 2, 1);
  scriptList("abd");
  uint32_t id = 0;
  std::string name = "ab";
  uint8_t type = 0;
  EXPECT_EQ(ForumLup(id, name, 100, 0, 0, type), 1);
  EXPECT_EQ(listOpened, 1);
  EXPECT_EQ(listShownName, "Abc");
  EXPECT_EQ(name, "abd");
  EXPECT_EQ(id, 6u);
}

// A return of 1 does not prove that a database was chosen. With an empty name and no force, id 77
// and type 3 come back as they went in, while NextDirNumber is still set.
TEST_F(DatabaseList, EmptyNameWithoutForceChangesNothing) {
  scriptList("");
  uint32_t id = 77;
  std::string name;
  uint8_t type = 3;
  EXPECT_EQ(ForumLup(id, name, 30, 0, 0, type), 1);
  EXPECT_EQ(listOpened, 0);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(NextDirNumber, 1u);
}

// "Bz" starts no name, so the list opens in both modes, and leaving it without a choice clears id
// and name. The type is kept because in mode 1 it is the caller's filter. The last list shown is
// that of mode 1 with type 1, where Beta is filtered out and Alpha is the nearest row.
TEST_F(DatabaseList, ALookUpWithoutAChoiceLeavesNoDatabaseChosen) {
  addDatabase(5, "Alpha", 1, 1);
  addDatabase(6, "Beta", 2, 2);
  scriptList("");
  for (int mode : {0, 1}) {
    uint32_t id = 0;
    std::string name = "Bz";  // nearest before it: Beta (or Alpha in mode 1)
    uint8_t type = mode == 1 ? 1 : 0;
    EXPECT_EQ(ForumLup(id, name, 100, mode, 0, type), 0) << mode;
    EXPECT_EQ(id, 0u) << mode;
    EXPECT_EQ(name, "") << mode;
    EXPECT_EQ(type, mode == 1 ? 1 : 0) << mode;
  }
  EXPECT_EQ(listOpened, 2);
  EXPECT_EQ(listShownName, "Alpha");
}

// In mode 1 the type is an input. "An" starts both names, but only Anna has type 2, so the match
// counts as unique and no list is needed. The second call sets the force flag, which opens the
// list despite the unique match; the scripted "Ann" is not among its rows, so the call returns 0
// and clears id.
TEST_F(DatabaseList, ModeOneNeitherMatchesNorListsOtherTypes) {
  addDatabase(5, "Ann", 1, 1);
  addDatabase(6, "Anna", 2, 2);
  scriptList("Ann");  // not offered: the forum is of another type
  uint32_t id = 0;
  std::string name = "An";
  uint8_t type = 2;
  EXPECT_EQ(ForumLup(id, name, 40, 1, 0, type), 1);
  EXPECT_EQ(listOpened, 0);
  EXPECT_EQ(name, "Anna");
  name = "An";
  EXPECT_EQ(ForumLup(id, name, 40, 1, 1, type), 0);
  EXPECT_EQ(listMode, 1);
  EXPECT_EQ(id, 0u);
}

TEST_F(DatabaseList, NameIsCutToTheCallersLength) {
  addDatabase(5, std::string(60, 'N'), 1, 2);
  scriptList("");
  uint32_t id = 0;
  std::string name = "N";
  uint8_t type = 2;
  EXPECT_EQ(ForumLup(id, name, 40, 1, 0, type), 1);
  EXPECT_EQ(name, std::string(40, 'N'));
}

// The number in NextDirNumber is used as given when it is free: F4 is made although the list is
// empty. Directory, list record and identity file must agree on name and type, since later code
// reads them separately.
TEST_F(DatabaseList, AddingAForumMakesDirectoryRecordAndIdentity) {
  NextDirNumber = 4;
  ASSERT_TRUE(addForumDatabase("Gardening"));
  EXPECT_EQ(NextDirNumber, 5u);
  EXPECT_TRUE(exists("F4"));
  auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].dirNumber, 4u);
  EXPECT_EQ(rows[0].type, 1);
  DbIdentRecord ident;
  ASSERT_TRUE(readIdentity("F4", ident));
  EXPECT_EQ(fieldText(ident.DESCRIPTION), "Gardening");
  EXPECT_EQ(ident.TYPE, 1);
}

// A directory left by a deletion that kept it, or by a creation that was
// cut short, holds old files: no creator takes it, whatever number it was
// handed, and the new directory is the owner's alone.
TEST_F(DatabaseList, NoCreatorAdoptsALeftoverDirectory) {
  // Both ways of creating a database are handed number 1 while F1 is occupied. Each must skip to 2
  // and leave 3 as the next number.
  struct Creator {
    const char* what;
    std::function<bool()> add;
  };
  const Creator creators[] = {
      {"database list",
       [] {
         NextDirNumber = 1;  // handed out before the leftover appeared
         return addForumDatabase("Gardening");
       }},
      {"mailbox form",
       [] {
         MailboxEntry e;
         e.owner = "Ann Example";
         e.address = "ann@example.org";
         uint32_t next = 1;
         return insertMailbox(e, next) && next == 3;
       }},
  };
  for (const auto& c : creators) {
    SCOPED_TRACE(c.what);
    // Both directories are removed first because the previous creator left its own F2 behind,
    // which would push the next one to 3.
    fs::remove_all(dir.path() / "F1");
    fs::remove_all(dir.path() / "F2");
    fs::create_directories(dir.path() / "F1");
    // These 12 bytes are the marker: the size check further down fails if a creator writes its own
    // identity file into F1.
    std::ofstream(dir.path() / "F1" / "IDX022.DAT") << "old identity";
    ASSERT_TRUE(c.add());
    auto rows = databaseRows(0, 0, DatabaseOrder::ByDirectory);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].dirNumber, 2u);
    EXPECT_EQ(fs::file_size(dir.path() / "F1" / "IDX022.DAT"), 12u);
    EXPECT_TRUE(exists("F2/IDX022.DAT"));
    // The comparison is for equality, so a single permission bit for group or others fails it.
    EXPECT_EQ(fs::status(dir.path() / "F2").permissions(), fs::perms::owner_all);
    OP_CLOSE(OpenShared, {2});
    // The new record is deleted so that the next creator starts with an empty list. It has to be
    // read by its ID first, because erase takes no key and works on the record just read.
    Forums().clear();
    Forums().rec().ID = rows[0].id;
    ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
    ASSERT_EQ(Forums().erase(), 0);
    OP_CLOSE(CloseCounted, {2});
  }
}

// The name key ignores case, so "gardening" collides with "Gardening". The refusal must leave
// neither a directory F2 nor a second row.
TEST_F(DatabaseList, ATakenNameLeavesNothingHalfMade) {
  addDatabase(5, "Gardening", 1, 1);
  NextDirNumber = 2;
  EXPECT_FALSE(addForumDatabase("gardening"));
  EXPECT_TRUE(dir.boxes().sawText("A record with identical key already exists!"));
  EXPECT_FALSE(exists("F2"));
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName).size(), 1u);
  EXPECT_EQ(NextDirNumber, 3u);  // a failed add advances as well
}

TEST_F(DatabaseList, AnUnwritableDataDirectoryAddsNoRecord) {
  Mem.FileDir = (dir.path() / "gone").string();  // a directory that vanished
  NextDirNumber = 1;
  EXPECT_FALSE(addForumDatabase("Gardening"));
  EXPECT_TRUE(dir.boxes().sawText("could not be created"));
  Mem.FileDir = dir.path().string();
  EXPECT_TRUE(databaseRows(0, 0, DatabaseOrder::ByName).empty());
}

// Setting the value the record already has also returns true, so the result does not tell whether
// anything was written. The record is addressed by the row's position, whereas renaming and the
// status take the database id.
TEST_F(DatabaseList, ImportFlagIsWrittenOnlyWhenItChanges) {
  addDatabase(5, "Alpha", 1, 1);
  auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  ASSERT_TRUE(setImportAllowed(rows[0].position, false));
  rows = databaseRows(0, 0, DatabaseOrder::ByName);
  EXPECT_EQ(rows[0].import, "No");
  EXPECT_TRUE(setImportAllowed(rows[0].position, false));
  ASSERT_TRUE(setImportAllowed(rows[0].position, true));
  EXPECT_EQ(databaseRows(0, 0, DatabaseOrder::ByName)[0].import, "Yes");
}

// The database is made through addForumDatabase because a rename needs a real directory with an
// identity to update. The refused name comes first, then the accepted one, which must reach both
// the list record and the identity.
TEST_F(DatabaseList, RenameUpdatesTheIdentityAndRefusesATakenName) {
  NextDirNumber = 1;
  ASSERT_TRUE(addForumDatabase("Unknown:F1"));
  addDatabase(99, "Cooking", 2, 1);
  uint32_t id = databaseRows(0, 0, DatabaseOrder::ByDirectory)[0].id;
  EXPECT_FALSE(renameDatabase(id, "cooking"));
  EXPECT_TRUE(dir.boxes().sawText("A record with identical key already exists!"));
  ASSERT_TRUE(renameDatabase(id, "Gardening"));
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(id, r));
  EXPECT_EQ(fieldText(r.DESCRIPTION), "Gardening");
  DbIdentRecord ident;
  ASSERT_TRUE(readIdentity("F1", ident));
  EXPECT_EQ(fieldText(ident.DESCRIPTION), "Gardening");
}

TEST_F(DatabaseList, StatusAndActivation) {
  addDatabase(5, "Alpha", 3, 2);
  // addDatabase writes just the list record, and activation fails without the directory, so it is
  // made by hand. It starts empty; the identity read at the end was written by the calls in
  // between.
  fs::create_directories(dir.path() / "F3");
  ASSERT_TRUE(setDatabaseStatus(5, 1));
  auto rows = databaseRows(0, 0, DatabaseOrder::ByName);
  EXPECT_EQ(rows[0].status, 1);
  ASSERT_TRUE(activateDatabase(rows[0].position));
  EXPECT_EQ(Mem.ForumNumber, 5u);
  EXPECT_EQ(Mem.Dirnamn, "F3");
  EXPECT_EQ(Mem.ForumType, 2);
  DbIdentRecord ident;
  ASSERT_TRUE(readIdentity("F3", ident));
  EXPECT_EQ(fieldText(ident.DESCRIPTION), "Alpha");
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

class DatabaseLists : public test::DatabasesTest {};

TEST_F(DatabaseLists, TypeTexts) {
  EXPECT_EQ(databaseTypeText(1), "Forum");
  EXPECT_EQ(databaseTypeText(2), "Mail");
  EXPECT_EQ(databaseTypeText(3), "Newsgroup");
  EXPECT_EQ(databaseTypeText(0), "");
}

// A single address in slot 4, with no other set here, must be enough for "Yes"; a check of the
// first slot alone would miss it. Rows come in owner order, so Ann is first though added last.
TEST_F(DatabaseLists, MailboxRowsShowOnlyMailDatabases) {
  addDatabase(5, "Forum one", 1, 1);
  addDatabase(6, "Bob", 2, 2);
  addDatabase(7, "Ann", 3, 2);
  OP_CLOSE(OpenShared, {2});
  Forums().clear();
  Forums().rec().ID = 7;
  ASSERT_EQ(Forums().get(FOR::ForumKey), 0);
  setField(Forums().rec().ALTADDRESS[4], "ann@elsewhere.example");
  ASSERT_EQ(Forums().put(), 0);
  OP_CLOSE(CloseCounted, {2});
  auto rows = mailboxRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].owner, "Ann");
  EXPECT_EQ(rows[0].alternatives, "Yes");
  EXPECT_EQ(rows[1].alternatives, "No");
}

// The argument is the engine chosen before, compared with the new choice in Mem.IndexType. False
// covers both "nothing changed" and "could not be stored", so a caller cannot tell them apart by
// the result.
TEST_F(DatabaseLists, EngineIsStoredOnlyWhenChanged) {
  addDatabase(5, "Alpha", 1, 1);
  Mem.ForumNumber = 5;
  Mem.IndexType = 0;
  EXPECT_FALSE(storeIndexEngine(0));  // nothing changed: nothing to tell
  Mem.IndexType = 1;
  EXPECT_TRUE(storeIndexEngine(0));
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(5, r));
  EXPECT_EQ(r.INDEXTYPE, 1);
}

// No record has id 99, so the store fails and Mem.IndexType falls back to the argument, 0. Memory
// then does not claim an engine that the list never received.
TEST_F(DatabaseLists, AFailedEngineStoreRestoresTheChoice) {
  Mem.ForumNumber = 99;  // not in the list
  Mem.IndexType = 1;
  EXPECT_FALSE(storeIndexEngine(0));
  EXPECT_EQ(Mem.IndexType, 0);
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// Directories compare as numbers, with an optional F in either case: "f4" means 4, and the first
// row at or above it is 12, row 1. Text beyond the end, such as "z" or "F99", stays on the last
// row. The rows must already be sorted in the order that is passed.
TEST(DatabaseLocator, TypedTextMovesToTheFirstRowAtOrAfterIt) {
  std::vector<DatabaseRow> byName(3), byDir(3);
  const char* names[] = {"Alpha", "beta", "Gamma"};
  for (int i = 0; i < 3; ++i) byName[i].name = names[i];
  const uint32_t dirs[] = {3, 12, 40};
  for (int i = 0; i < 3; ++i) byDir[i].dirNumber = dirs[i];
  struct Case {
    DatabaseOrder order;
    const char* typed;
    std::size_t row;
  } cases[] = {
      {DatabaseOrder::ByName, "B", 1},        {DatabaseOrder::ByName, "ga", 2},
      {DatabaseOrder::ByName, "z", 2},        {DatabaseOrder::ByName, "", 0},
      {DatabaseOrder::ByDirectory, "F12", 1}, {DatabaseOrder::ByDirectory, "12", 1},
      {DatabaseOrder::ByDirectory, "f4", 1},  {DatabaseOrder::ByDirectory, "F99", 2},
  };
  for (const auto& c : cases) {
    const auto& rows = c.order == DatabaseOrder::ByName ? byName : byDir;
    EXPECT_EQ(locateDatabaseRow(rows, c.order, c.typed), c.row) << c.typed;
  }
  // An empty list gives 0 as well, so the result is no valid index until the caller knows there
  // are rows.
  EXPECT_EQ(locateDatabaseRow({}, DatabaseOrder::ByName, "A"), 0u);
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

class VanishedDirectory : public test::DatabasesTest {};

// Neither renaming nor activating may recreate F9, since a fresh empty directory would hide the
// loss. Both return false before changing the list record or the active database, and no halt is
// recorded.
TEST_F(VanishedDirectory, RenameChangesNothingAndSaysWhy) {
  addDatabase(5, "Unknown:F9", 9, 1);  // its directory is gone
  EXPECT_FALSE(renameDatabase(5, "Gardening"));
  EXPECT_TRUE(dir.boxes().sawText("is missing"));
  ForumsRecord r;
  ASSERT_TRUE(readDatabase(5, r));
  EXPECT_EQ(fieldText(r.DESCRIPTION), "Unknown:F9");
  EXPECT_FALSE(exists("F9"));
  EXPECT_FALSE(activateDatabase(databaseRows(0, 0, DatabaseOrder::ByName)[0].position));
  EXPECT_EQ(Mem.ForumNumber, 0u);
  EXPECT_FALSE(exists("F9"));
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm
