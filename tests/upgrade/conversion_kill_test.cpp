// The conversions killed at every call that changes the disk: after each
// kill the installation's lists are whole in one layout or the other, where
// the utility looks for them, and a second run ends with every record
// converted.
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "platform/store/fault_vfs.h"
#include "tests/support/kill_sweep.h"
#include "tests/upgrade/upgrade_fixture.h"

namespace vm::upg::test {
namespace {

using ConversionKill = UpgradeTest;

// The records of a list file read in the layout of `number`, one line per
// record in key order of the text; nothing when the file is missing or not
// in that layout.
template <class Record>
std::optional<std::vector<std::string>> rows(int number, const fs::path& path,
                                             std::string (*line)(const Record&)) {
  if (!fs::exists(path)) return std::nullopt;
  std::vector<std::string> out;
  try {
    for (const Record& r : readAll<Record>(number, path)) out.push_back(line(r));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::sort(out.begin(), out.end());
  return out;
}

template <class Record>
std::string forumLine(const Record& r) {
  return std::to_string(+r.ID) + "|" + get(r.DESCRIPTION) + "|" + std::to_string(+r.DIRNUMBER) +
         "|" + std::to_string(+r.TYPE) + "|" + std::to_string(+r.MSGCOUNT) + "|" +
         std::to_string(+r.PERSONID) + "|" + get(r.MAILADDRESS);
}
template <class Record>
std::string fileLine(const Record& r) {
  return std::to_string(+r.ID) + "|" + get(r.FILESPEC);
}

// What a list conversion makes of the old rows, written from its rules: the
// database names without a leading "CIS:" in any case; file list rows
// under one key once.
std::vector<std::string> convertedForums(std::vector<std::string> old) {
  for (std::string& s : old) {
    std::size_t bar = s.find('|');
    std::string name = s.substr(bar + 1, 4);
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    if (name == "CIS:") s.erase(bar + 1, 4);
  }
  std::sort(old.begin(), old.end());
  return old;
}
std::vector<std::string> convertedFiles(std::vector<std::string> old) {
  old.erase(std::unique(old.begin(), old.end()), old.end());
  return old;
}

TEST_F(ConversionKill, ListConversionKilledAtEveryCallKeepsEveryListWholeAndTheRerunConverts) {
  makeKind1(prog, 310);
  const fs::path cfg = prog / "CFG";
  const auto oldForums = rows<Forums330Record>(202, cfg / "IDX002.TPS", forumLine);
  const auto oldFiles = rows<FileList330Record>(130, cfg / "IDX027.TPS", fileLine);
  ASSERT_TRUE(oldForums && oldFiles);
  ASSERT_EQ(oldForums->size(), 3u);
  ASSERT_EQ(oldFiles->size(), 3u);
  const std::vector<std::string> newForums = convertedForums(*oldForums);
  const std::vector<std::string> newFiles = convertedFiles(*oldFiles);
  const fs::path saved = vm::test::keepCopy(prog);
  auto child = [&](int64_t killAt, int fd) { vm::test::sweepChild(killAt, fd, runConversion); };
  std::string kinds;
  ASSERT_EQ(vm::test::runSweepChild(0, child, kinds), 0);
  ASSERT_GT(kinds.size(), 10u);
  EXPECT_NE(kinds.find('r'), std::string::npos);
  EXPECT_NE(kinds.find('d'), std::string::npos);

  // Where each list is whole: "old" (in the 3.30 layout at its name or as
  // the kept copy), "new" (converted, every record) or "" (lost).
  auto whereWhole = [&](int oldNo, int newNo, const char* name, const char* kept, auto oldLine,
                        auto newLine, const std::vector<std::string>& oldRows,
                        const std::vector<std::string>& newRows) -> std::string {
    const fs::path oldAt = fs::exists(cfg / kept) ? cfg / kept : cfg / name;
    if (rows(oldNo, oldAt, oldLine) == oldRows) return "old";
    if (!fs::exists(cfg / kept) && rows(newNo, cfg / name, newLine) == newRows) return "new";
    return "";
  };
  std::map<std::string, int> outcomes;
  const auto points = vm::test::killPoints(kinds, 3);
  for (int64_t killAt : points) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    vm::test::putBack(prog, saved);
    boxes().shown.clear();
    std::string unused;
    const int code = vm::test::runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == store::fault::kKilledStatus || code == 0) << code;
    const std::string forums =
        whereWhole(202, 2, "IDX002.TPS", "IDX129.TPS", forumLine<Forums330Record>,
                   forumLine<ForumsRecord>, *oldForums, newForums);
    const std::string files =
        whereWhole(130, 27, "IDX027.TPS", "IDX130.TPS", fileLine<FileList330Record>,
                   fileLine<FileListRecord>, *oldFiles, newFiles);
    ASSERT_NE(forums, "") << "the database list is whole nowhere";
    ASSERT_NE(files, "") << "the import file list is whole nowhere";
    ++outcomes[forums == "new" && files == "new"   ? "after"
               : forums == "old" && files == "old" ? "before"
                                                   : "between"];

    std::string listing;
    for (const auto& e : fs::directory_iterator(cfg))
      listing += e.path().filename().string() + " " +
                 std::to_string(e.is_regular_file() ? fs::file_size(e.path()) : 0) + "; ";
    SCOPED_TRACE(listing);
    // The second run: converts what is left, or finds nothing to do.
    Conversion again;
    ASSERT_TRUE(again.checkVersion()) << boxTexts();
    if (again.startOffered())
      ASSERT_TRUE(again.runSteps()) << boxTexts();
    else
      EXPECT_EQ(again.explanation(),
                "No need to run a conversion program when upgrading from version 3.30.");
    closeAllFiles();
    EXPECT_EQ(rows(2, cfg / "IDX002.TPS", forumLine<ForumsRecord>), newForums);
    EXPECT_EQ(rows(27, cfg / "IDX027.TPS", fileLine<FileListRecord>), newFiles);
    for (const char* left : {"IDX129.TPS", "IDX130.TPS", "IDX129.RUN", "IDX130.RUN"})
      EXPECT_FALSE(fs::exists(cfg / left)) << left;
    // The old import file list holds one key twice: its keys are rebuilt
    // when it is opened, and nothing else is said.
    for (const auto& b : boxes().shown) EXPECT_EQ(b.title, "Rebuilding keys") << b.text;
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(outcomes["before"], 0);
  EXPECT_GT(outcomes["after"], 0);
  std::cout << "list conversion: " << points.size() << " kill points, " << outcomes["before"]
            << " before, " << outcomes["between"] << " between, " << outcomes["after"]
            << " after\n";
}

}  // namespace
}  // namespace vm::upg::test
