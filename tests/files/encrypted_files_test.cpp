// The encrypted files open only with their owner password, and their bytes
// on disk show none of their records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "lib/files/file_layer.h"
#include "lib/files/owner_passwords.h"
#include "lib/files/records.h"
#include "platform/core/halt.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;
using EncryptedFiles = FilesTest;

// Checks encryption from two sides: the raw bytes on disk, and opening the same file again with
// wrong and right passwords. The bytes are read after the file is closed, so they are what was
// written out. The second test changes a password through the environment and shows that an
// existing file then refuses to open until the old setting is back.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(EncryptedFiles, OpenOnlyWithTheirOwnerPassword) {
  for (int n : {2, 8, 10, 13}) {
    SCOPED_TRACE(n);
    store::RecordFile* f = fileByNumber(n);
    OP_CLOSE(OpenShared, {n});
    f->clear();
    // Twenty Qs are written and sixteen are searched for below, so a record stored in clear would
    // be found.
    std::memset(f->buffer() + 8, 'Q', 20);  // a run of text no cipher leaves
    ASSERT_EQ(f->add(), 0);
    std::string name = f->openName();
    OP_CLOSE(CloseCounted, {n});

    std::string bytes = fileBytes(name);
    EXPECT_EQ(bytes.find("QQQQQQQQQQQQQQQQ"), std::string::npos);
    // An unencrypted SQLite file begins with this text, so its absence shows that the header is
    // encrypted too.
    EXPECT_NE(bytes.rfind("SQLite format 3", 0), 0u);

    // A separate object with the same declaration, so that its password is only what the test
    // sets. It is closed after each failed open, before the next password is tried.
    store::RecordFile other(f->decl());
    other.setName(name);
    for (std::string wrong : {std::string(), std::string("not the one")}) {
      other.setOwner(wrong);
      EXPECT_NE(other.open(), 0) << "opened with '" << wrong << "'";
      other.close();
    }
    other.setOwner(ownerPassword(f->decl().owner));
    ASSERT_EQ(other.open(), 0);
    EXPECT_EQ(other.records(), 1);
    other.close();
  }
}

TEST_F(EncryptedFiles, PasswordsComeFromTheSettings) {
  EXPECT_EQ(ownerPassword(store::OwnerSlot::Short7).size(), 7u);
  EXPECT_EQ(ownerPassword(store::OwnerSlot::Long12).size(), 12u);
  EXPECT_EQ(ownerPassword(store::OwnerSlot::None), "");
  // Makes the file under the usual password, so the changed one meets a file that already exists.
  OP_CLOSE(OpenShared, {8});
  OP_CLOSE(CloseCounted, {8});
  ::setenv("VELLUMAR_OWNER_LONG", "another-pass", 1);
  // The setting is read at each call, so the change counts at once. File 8 was made under the old
  // password, and opening it now must halt.
  EXPECT_EQ(ownerPassword(store::OwnerSlot::Long12), "another-pass");
  EXPECT_THROW(OP_CLOSE(OpenShared, {8}), HaltRequested);
  ::unsetenv("VELLUMAR_OWNER_LONG");
  EXPECT_EQ(dir.boxes().shown.back().title.find("File Open Error") != std::string::npos, true);
  // The box never shows a password.
  for (const auto& b : dir.boxes().shown) EXPECT_EQ(b.text.find("another-pass"), std::string::npos);
  // With the old setting back the file opens, so the failed attempt did not damage or lock it.
  OP_CLOSE(OpenShared, {8});
  EXPECT_TRUE(Control().isOpen());
}

}  // namespace
}  // namespace vm
