// A record file appears at its name only whole, owner-only; a file whose
// making was cut short is made again whatever its number, and a file that
// holds records (or may) is never made again.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/files/file_layer.h"
#include "lib/files/owner_passwords.h"
#include "lib/files/records.h"
#include "platform/core/halt.h"
#include "platform/store/fault_vfs.h"
#include "platform/store/transaction.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;
using FileCreation = FilesTest;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Entries of a directory whose names start with the prefix.
std::vector<std::string> entriesStarting(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(name);
  }
  return out;
}

// A database with one page and no table: what a making cut short by a
// kill could leave before files were made under a temporary name.
// Encrypted under the owner password when there is one.
void writeTablelessDatabase(const std::string& path, const std::string& owner) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  if (!owner.empty()) {
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA key='" + owner + "'").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA cipher_page_size=4096", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(FileCreation, UnfinishedFilesAreMadeAgainWhateverTheirNumber) {
  // Numbers whose files are otherwise never made again after a layout
  // change: the list (CFG), headers, texts, the control file, a flat file.
  for (int number : {2, 3, 4, 8, 13, 33}) {
    for (bool empty : {true, false}) {
      const std::string path = fullFileName(number);
      fs::create_directories(fs::path(path).parent_path());
      fs::remove(path);
      if (empty || number == 33)
        writeFile(path, number == 33 && !empty ? std::string(20, '\0') : std::string());
      else
        writeTablelessDatabase(path, ownerPassword(fileByNumber(number)->decl().owner));
      OP_CLOSE(OpenShared, {number});
      EXPECT_TRUE(fileByNumber(number)->isOpen()) << number << (empty ? " empty" : " tableless");
      EXPECT_EQ(fileByNumber(number)->records(), 0) << number;
      OP_CLOSE(ForceClose, {number});
    }
  }
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_TRUE(dir.halts().empty());
}

TEST_F(FileCreation, AFileTooShortToHoldARecordIsMadeAgainReadableOrNot) {
  // Shorter than two of the smallest pages: the schema's and the table's.
  for (const std::string& bytes : {std::string(300, 'g'), std::string("SQLite format 3") + '\0'}) {
    writeFile(at("F1/IDX003.TPS"), bytes);
    OP_CLOSE(OpenShared, {3});
    EXPECT_TRUE(MsgNmbr().isOpen());
    OP_CLOSE(ForceClose, {3});
  }
  // Unless a journal beside it may yet put pages back (the open plays it
  // back first, or drops it when it holds nothing).
  writeFile(at("F1/IDX003.TPS"), std::string(300, 'g'));
  writeFile(at("F1/IDX003.TPS-journal"), std::string(600, 'j'));
  MsgNmbr().setName(at("F1/IDX003.TPS"));
  EXPECT_FALSE(MsgNmbr().unfinished());
}

TEST_F(FileCreation, FilesThatMayHoldRecordsAreNeverMadeAgain) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Not a database at all (its records, if any, cannot be counted), and a
  // database page whose header is damaged.
  std::string damaged = std::string("SQLite format 3") + '\0' + std::string(4080, 'x');
  for (const Case& c : {Case{"garbage", std::string(5000, 'g')}, Case{"damaged", damaged}}) {
    const std::string path = at("F1/IDX003.TPS");
    writeFile(path, c.bytes);
    EXPECT_THROW(OP_CLOSE(OpenShared, {3}), HaltRequested) << c.what;
    EXPECT_EQ(bytesOf(path), c.bytes) << c.what;
  }
}

TEST_F(FileCreation, NewFilesTheirJournalsAndDirectoriesAreTheOwnersOnly) {
  const mode_t previous = ::umask(0);  // the modes must not depend on it
  EXPECT_EQ(ExistPath(3, 0, true, at("F2"), ""), 0);
  EXPECT_EQ(modeOf(at("F2")), 0700u);
  OP_CLOSE(OpenShared, {3, 33});
  EXPECT_EQ(modeOf(at("F1/IDX003.TPS")), 0600u);
  EXPECT_EQ(modeOf(at("F1/IDX033.DAT")), 0600u);
  for (const std::string& hub : entriesStarting(at("F1"), ".vmhub-"))
    EXPECT_EQ(modeOf(at("F1/" + hub)), 0600u) << hub;
  // A journal exists while a change is uncommitted.
  store::Transaction t;
  ASSERT_EQ(t.begin({&MsgNmbr()}, 5), 0);
  MsgNmbr().clear();
  MsgNmbr().rec().MSGNUMBER = 1;
  ASSERT_EQ(MsgNmbr().add(), 0);
  EXPECT_EQ(modeOf(at("F1/IDX003.TPS-journal")), 0600u);
  ASSERT_EQ(t.commit(), 0);
  EXPECT_FALSE(fs::exists(at("F1/IDX003.TPS-journal")));  // nothing left beside the file
  OP_CLOSE(ForceClose, {3, 33});
  EXPECT_TRUE(entriesStarting(at("F1"), ".vm").empty());
  // A line file (an export of messages).
  LineFile().setName(at("export.txt"));
  ASSERT_EQ(LineFile().create(), 0);
  EXPECT_EQ(modeOf(at("export.txt")), 0600u);
  ::umask(previous);
}

// In a child: opens (and so makes) the file of the number, killed at the
// planned call of the store's SQLite file calls.
[[noreturn]] void makeInChild(int number, int64_t killAt) {
  try {
    setenv("VELLUMAR_SYNC", "NORMAL", 1);
    store::fault::install(true);
    store::fault::arm({killAt, -1});
    OP_CLOSE(OpenShared, {number});
    store::fault::disarm();
    _exit(fileByNumber(number)->isOpen() ? 0 : 3);
  } catch (...) {
    _exit(4);
  }
}

TEST_F(FileCreation, AKillWhileAFileIsMadeLeavesNoHalfMadeFile) {
  // The database list at first start, and a database's header file.
  for (int number : {2, 3}) {
    const std::string path = fullFileName(number);
    const std::string dirName = fs::path(path).parent_path().string();
    fs::create_directories(dirName);
    for (int64_t killAt = 1;; ++killAt) {
      ASSERT_LT(killAt, 200) << "the making never completed";
      pid_t child = fork();
      if (child == 0) makeInChild(number, killAt);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 0 || code == store::fault::kKilledStatus) << code;
      // A file at the name is whole: it opens as it is, not made again.
      struct stat before {};
      const bool existed = ::stat(path.c_str(), &before) == 0;
      if (existed) {
        fileByNumber(number)->setName(path);
        EXPECT_FALSE(fileByNumber(number)->unfinished())
            << number << ": a half-made file at its name, kill at " << killAt;
      }
      OP_CLOSE(OpenShared, {number});
      EXPECT_TRUE(fileByNumber(number)->isOpen()) << number << ", kill at " << killAt;
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      if (existed) {
        EXPECT_EQ(before.st_ino, after.st_ino)
            << number << ": a half-made file at its name, kill at " << killAt;
      }
      OP_CLOSE(ForceClose, {number});
      EXPECT_TRUE(entriesStarting(dirName, ".vm").empty()) << number << ", kill at " << killAt;
      fs::remove(path);
      if (code == 0) break;
    }
  }
  EXPECT_TRUE(dir.boxes().shown.empty());
  EXPECT_TRUE(dir.halts().empty());
}

}  // namespace
}  // namespace vm
