// The fixtures of the CIM and filing-cabinet tests as files in tests/data/cis,
// the seeds of their fuzz targets: each file holds exactly what the builders
// make, and each reads as its test expects. With VELLUMAR_WRITE_SEEDS set to a
// directory the files are written there instead (after a change of a builder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cis_builders.h"
#include "lib/readers/cim_reader.h"
#include "lib/readers/filing_cabinet_reader.h"
#include "tests/support/program_dir.h"

namespace vm::test {
namespace {

struct Seed {
  std::string name;
  std::string bytes;
  std::size_t staged;  // records staged from it
};

std::vector<Seed> seeds() {
  CimMail received;
  received.to8 = {{"Box", "box@x.invalid"}, {"Ann", "INTERNET:ann@x.invalid"}};
  received.cc13 = {{"Cy", "70000,1"}};
  CimMail sent;
  sent.from = {"Me", "INTERNET:BOX@x.invalid"};
  sent.to8 = {{"\"Ann\"", "INTERNET:ann@x.invalid"}, {"70000,1", "70000,1"}, {"Cy", "[70000, 2]"}};
  std::vector<CimThreadMessage> thread(3);
  const char* texts[] = {"First@b\n", "Second", "@lThird\nline\n"};
  for (uint32_t i = 0; i < 3; ++i) {
    thread[i].number = 100 + i;
    thread[i].ref = i == 0 ? 0 : 99 + i;
    thread[i].text = texts[i];
  }
  FcabMail fcabReceived;
  fcabReceived.to = {{"Box", "box@x.invalid"}, {"Ann", "ann@x.invalid"}, {"Cy", "70000.2"}};
  FcabMail fcabSent;
  fcabSent.from = {"Me", ""};
  fcabSent.to = {{"\"Ann\"", "INTERNET:ann@x.invalid"}, {"Cy", "70000.2"}};
  return {
      {"cim-forum.msg", cimForumFile({}), 1},
      {"cim-mail-received.msg", cimMailFile(received), 1},
      {"cim-mail-sent.msg", cimMailFile(sent), 3},
      {"cim-thread.thd", cimThreadFile(thread), 3},
      {"fcab-forum.dat", fcabFile({fcabForumRecord({})}), 1},
      {"fcab-mail-received.dat", fcabFile({fcabMailRecord(fcabReceived)}), 1},
      {"fcab-mixed.dat",
       fcabFile({fcabForumRecord({}), fcabMailRecord(fcabSent), fcabMailRecord({})}), 4},
  };
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(CisSeedFiles, HoldTheFixturesAndReadAsThey) {
  const char* writeTo = std::getenv("VELLUMAR_WRITE_SEEDS");
  for (const Seed& seed : seeds()) {
    if (writeTo) {
      std::ofstream(std::filesystem::path(writeTo) / seed.name, std::ios::binary) << seed.bytes;
      continue;
    }
    const std::string bytes = readFile(dataFile("cis/" + seed.name));
    EXPECT_EQ(bytes, seed.bytes) << seed.name;
    const bool cim = seed.name.starts_with("cim-");
    CisServices s(bytes, cim ? "WinCIM" : "CompuServe 3.x");
    CimReader cimReader;
    FilingCabinetReader cabinetReader;
    runReader(cim ? static_cast<Reader&>(cimReader) : cabinetReader, s);
    EXPECT_EQ(s.staged.size(), seed.staged) << seed.name;
  }
}

// Text captures of the same online service, one of them with the CIM files'
// own extension: no signature, no "FCAB", nothing staged or counted.
TEST(CisRealFiles, CapturesAreNeitherCimFilesNorCabinets) {
  for (const char* name : {"LUV100.THD", "KOOSH.TXT"}) {
    const std::string bytes = readFile(dataFile(std::string("readers/") + name));
    ASSERT_GT(bytes.size(), 2000u) << name;
    CisServices cim(bytes, "WinCIM");
    CimReader cimReader;
    CisRun run = runReader(cimReader, cim);
    EXPECT_EQ(run.steps, 1) << name;
    EXPECT_TRUE(cim.staged.empty()) << name;
    EXPECT_EQ(cim.skipped, 0) << name;
    EXPECT_TRUE(cim.targets.empty()) << name;

    CisServices cabinet(bytes, "CompuServe 3.x");
    FilingCabinetReader cabinetReader;
    EXPECT_EQ(runReader(cabinetReader, cabinet).opened, StepResult::Skipped) << name;
  }
}

// Two readers of each kind stepped in turns stage what each stages alone.
TEST(CisRealFiles, ReadersInTurnsKeepTheirOwnState) {
  std::vector<Seed> all = seeds();
  const Seed& a = all[4];  // fcab-forum.dat
  const Seed& b = all[6];  // fcab-mixed.dat
  CisServices sa(a.bytes, "CompuServe 3.x"), sb(b.bytes, "CompuServe 3.x");
  FilingCabinetReader ra, rb;
  ASSERT_EQ(ra.open(sa.source(), sa), StepResult::More);
  ASSERT_EQ(rb.open(sb.source(), sb), StepResult::More);
  bool doneA = false, doneB = false;
  for (int i = 0; i < 100 && !(doneA && doneB); ++i) {
    if (!doneA) doneA = ra.step(10) != StepResult::More;
    if (!doneB) doneB = rb.step(10) != StepResult::More;
  }
  EXPECT_EQ(sa.staged.size(), a.staged);
  EXPECT_EQ(sb.staged.size(), b.staged);
}

}  // namespace
}  // namespace vm::test
