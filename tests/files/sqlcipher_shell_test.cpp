// Every record file stays readable with the stock sqlcipher shell: the plain
// ones as they are, the encrypted ones with their owner password and the
// page size (and, for the import's staging, the page check) the README
// gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "lib/files/file_layer.h"
#include "lib/files/layout_probe.h"
#include "lib/files/owner_passwords.h"
#include "lib/files/records.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;
using SqlcipherShell = FilesTest;

// What the shell prints for the script given on its input.
std::string shell(const std::string& file, const std::string& script, const std::string& scratch) {
  const std::string in = scratch + ".sql", out = scratch + ".out";
  std::ofstream(in) << script;
  const std::string command = "sqlcipher '" + file + "' < '" + in + "' > '" + out + "' 2>&1";
  if (std::system(command.c_str()) != 0) return "(failed)";
  std::ifstream o(out);
  return std::string(std::istreambuf_iterator<char>(o), {});
}

TEST_F(SqlcipherShell, ReadsPlainAndEncryptedFiles) {
  if (std::system("command -v sqlcipher >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no sqlcipher shell";
  // 1 holds no secret; 2, 8 and 13 are encrypted under the two passwords;
  // 10, the import's staging, has pages of 64 KB without the page check.
  const struct {
    int n;
    const char* pages;
  } cases[] = {{1, ""},
               {2, "PRAGMA cipher_page_size=4096;\n"},
               {8, "PRAGMA cipher_page_size=4096;\n"},
               {13, "PRAGMA cipher_page_size=4096;\n"},
               {10, "PRAGMA cipher_page_size=65536;\nPRAGMA cipher_use_hmac=OFF;\n"}};
  for (const auto& c : cases) {
    const int n = c.n;
    SCOPED_TRACE(n);
    store::RecordFile* f = fileByNumber(n);
    OP_CLOSE(OpenShared, {n});
    for (int i = 0; i < 3; ++i) {
      f->clear();
      std::memset(f->buffer(), 0, 4);
      f->buffer()[0] = static_cast<uint8_t>(i + 1);
      ASSERT_EQ(f->append(), 0);
    }
    const std::string name = f->openName();
    const std::string password = ownerPassword(f->decl().owner);
    OP_CLOSE(CloseCounted, {n});
    EXPECT_EQ(password.empty(), n == 1);
    std::string script;
    if (!password.empty()) script = "PRAGMA key='" + password + "';\n" + c.pages;
    script += "SELECT 'records:' || count(*) FROM rec;\n";
    const std::string printed = shell(name, script, at("shell" + std::to_string(n)));
    EXPECT_NE(printed.find("records:3"), std::string::npos) << printed;
    // The open recovery's own count reads each as well.
    EXPECT_EQ(storedRecordCount(*f), 3);
  }
}

}  // namespace
}  // namespace vm
