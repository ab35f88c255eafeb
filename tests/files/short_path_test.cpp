// MakeShortPath: the layer's own short form of a path.
#include <gtest/gtest.h>

#include "lib/files/file_layer.h"
#include "tests/support/program_dir.h"

namespace vm {
namespace {

// Pairs an input path with its expected short form, which MakeShortPath must derive from the text
// alone, as these paths need not exist.
struct ShortCase {
  const char* path;
  const char* expected;
};

TEST(MakeShortPath, Cases) {
  test::ProgramDir dir;
  // A name over 8 characters keeps 6 plus ~1, and an extension keeps 3. Losing a space also brings
  // the ~1, so "a b" becomes AB~1, while dropped brackets and punctuation do not. A directory with
  // a dot is cut after 10 characters instead.
  const ShortCase cases[] = {
      {"c:\\program files\\my archive\\data.backup", "C:/PROGRA~1/MYARCH~1/DATA.BAC"},
      {"c:/program files/my archive/data.backup", "C:/PROGRA~1/MYARCH~1/DATA.BAC"},
      {"a/b", "A/B"},
      {"/var/lib/idx001.tps", "/VAR/LIB/IDX001.TPS"},
      {"/data/longdirectoryname/x", "/DATA/LONGDI~1/X"},
      {"/data/dir.with.dots/x", "/DATA/DIR.WITH.D~1/X"},
      {"/data/dir.w/x", "/DATA/DIR.W/X"},
      {"/data/directory.withdots/x", "/DATA/DIRECTORY.~1/X"},
      {"/data/a b/file.", "/DATA/AB~1/FILE"},
      {"/data/[x];y=z,w/name.txt", "/DATA/XYZW/NAME.TXT"},
      {"/dir.ext/file", "/DIR.EXT/FILE"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeShortPath(c.path), c.expected) << c.path;
  EXPECT_TRUE(dir.boxes().shown.empty());
}

TEST(MakeShortPath, RefusesParentNotation) {
  test::ProgramDir dir;
  for (const char* p : {"..\\x", "../x"}) {
    // Emptied so that each spelling must raise its own box.
    dir.boxes().clear();
    EXPECT_EQ(MakeShortPath(p), "") << p;
    ASSERT_EQ(dir.boxes().shown.size(), 1u);
    EXPECT_EQ(dir.boxes().shown[0].text, "..\\ notation not supported.");
    EXPECT_EQ(dir.boxes().shown[0].title, "Path not valid");
  }
}

}  // namespace
}  // namespace vm
