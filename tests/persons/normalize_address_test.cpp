// Address normalisation over the written forms of one user id.
#include "lib/files/normalize_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vm::test {
namespace {

// A row with changed false expects its text back unaltered, so in and out are equal there.
struct Case {
  const char* in;
  const char* out;
  bool changed;
};

TEST(NormalizeAddress, WrittenFormsOfOneUserId) {
  // Only the last dot turns into a comma: 12.34.567 gives 12.34,567. Brackets come off around a
  // separated pair, but [123456] has no separator and keeps them. The compuserve.com host is
  // dropped whatever its case, while under another host even 123.456 keeps its dot.
  const Case cases[] = {
      {"", "", false},
      {"   ", "   ", false},
      {"1.2", "1.2", false},
      {"123.456", "123,456", true},
      {"123. 456", "123,456", true},
      {"12.34.567", "12.34,567", true},
      {"123,456", "123,456", false},
      {"123, 456", "123,456", true},
      {"[123,456]", "123,456", true},
      {"[123.456]", "123,456", true},
      {"[123456]", "[123456]", false},
      {"1234.5", "1234.5", false},
      {"123,4", "123,4", false},
      {"123.456@compuserve.com", "123,456", true},
      {"123.456@CompuServe.COM", "123,456", true},
      {"123. 456@COMPUSERVE.COM", "123,456", true},
      {"123.456@example.com", "123.456@example.com", false},
      {"123,456@example.com", "123,456@example.com", false},
      {"nickname@compuserve.com", "nickname", true},
      {"ab@compuserve.com", "ab", true},
      {"john.smith@example.org", "john.smith@example.org", false},
  };
  for (const Case& c : cases) {
    // NormalizeAddress edits its argument in place, so each row works on its own copy.
    std::string a = c.in;
    EXPECT_EQ(NormalizeAddress(a), c.changed) << c.in;
    EXPECT_EQ(a, c.out) << c.in;
  }
}

}  // namespace
}  // namespace vm::test
