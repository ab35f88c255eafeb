// Library calls made the way velmar32 makes them: this test program links the
// program's archive over vmfil32, as the program does.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "lib/import/file_selection.h"
#include "lib/import/import_run.h"
#include "platform/core/join_path.h"
#include "tests/support/program_dir.h"

namespace vm {
namespace {

TEST(ProgramLink, JoinPathCases) {
  struct Case {
    const char* directory;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/d", "f", "/d/f"},   {"/d/", "f", "/d/f"},
      {"/d//", "f", "/d/f"}, {"/", "f", "/f"},
      {"//", "f", "/f"},     {"", "f", "f"},
      {"   ", "f", "f"},     {"/d  ", "F1   ", "/d/F1"},
      {"rel", "f", "rel/f"}, {"/net", "CFG/IDX008.TPS", "/net/CFG/IDX008.TPS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joinPath(c.directory, c.name), c.joined) << '"' << c.directory << '"';
}

// A relative file list with no base directory names files of the current
// directory; the library's scan sizes them there.
TEST(ProgramLink, RelativeFileListWithEmptyBaseIsSized) {
  test::ProgramDir dir;  // the current directory is the fresh program directory
  {
    std::ofstream out("probe-source.mbx", std::ios::binary);
    out << "From: a\n\nhi\n";  // 12 bytes
    ASSERT_TRUE(out.good());
  }
  ImportRunContext saved = ImportRun;
  ImportRun.ImpFileList = "probe-source.mbx";
  std::vector<QueuedSource> queue;
  EXPECT_EQ(BuildFileQueue(queue, ""), 12);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].name, "probe-source.mbx");
  EXPECT_EQ(queue[0].size, 12);
  ImportRun = saved;
}

}  // namespace
}  // namespace vm
