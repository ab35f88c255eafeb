// The mail purge over real mail: forty messages of a mailing list archive
// imported by the import run and word-indexed by the indexer, some marked
// for deletion and one kept, then purged and checked by brute force.
#include <map>
#include <set>
#include <utility>

#include "app/frame/current_db.h"
#include "app/upkeep/mail_purge.h"
#include "app/upkeep/upkeep_codes.h"
#include "lib/files/busy.h"
#include "lib/files/settings.h"
#include "lib/wordindex/index_database.h"
#include "lib/wordindex/index_run.h"
#include "tests/import/import_fixture.h"
#include "tests/upkeep/purge_checks.h"

namespace vm::upkeep::test {
namespace {

const std::vector<int> kFiles = {13, 4, 5, 17, 2, 23, 9, 1, 28, 29};

struct QuietView : UpkeepView {};

class ImportedMailPurge : public vm::test::ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    prepareSampleImport("linux-mips-40.mbx");
    imported = runStandardImport();
    closeAllFiles();
    Mem.DoTask = TaskMode::Interactive;
    resetBusyCount();
    Mem.ForumNumber = 240000;
    Mem.Dirnamn = "F3";
    Mem.ForumType = 2;
    Mem.IndexType = 0;
    Mem.Description = "Kent";
    CurrentDbStatus = 0;
    ASSERT_EQ(IndexCurrentDatabase(IndexRun::Partial, 4), 1);
    closeAllFiles();
    OP_CLOSE(OpenShared, kFiles);
  }
  void TearDown() override {
    closeAllFiles();
    resetBusyCount();
  }

  std::set<std::pair<uint32_t, uint32_t>> indexPairs() {
    std::set<std::pair<uint32_t, uint32_t>> out;
    MasIdx().set();
    while (MasIdx().next() == 0) out.insert({MasIdx().rec().SYSID, MasIdx().rec().WORDID});
    return out;
  }
  void setStatus(uint32_t id, uint8_t status) {
    Mail().clear();
    Mail().rec().MAILID = id;
    ASSERT_EQ(Mail().get(MAI::IdKey), 0);
    Mail().rec().DUMMY = status;
    ASSERT_EQ(Mail().put(), 0);
  }

  int32_t imported = 0;
};

TEST_F(ImportedMailPurge, MarkedMailGoesWithItsIndexEntriesAndTheRestIsWhole) {
  ASSERT_GE(imported, 30);
  const std::set<uint32_t> before = storedMailIds();
  ASSERT_EQ(static_cast<int32_t>(before.size()), imported);
  checkPurgeInvariants();  // the indexer's own result
  const auto pairsBefore = indexPairs();
  ASSERT_GT(pairsBefore.size(), before.size());
  // Every third mail marked for deletion; one of the rest marked keep.
  std::set<uint32_t> marked, kept;
  int i = 0;
  for (uint32_t id : before) {
    if (i++ % 3 == 0) {
      setStatus(id, 2);
      marked.insert(id);
    } else if (kept.empty()) {
      setStatus(id, 1);
      kept.insert(id);
    }
  }
  closeAllFiles();
  GlobalRequest = RequestPurge;
  QuietView view;
  {
    MailPurge p(view);
    ASSERT_TRUE(p.open());
    p.start();
    for (int t = 0; t < 10000 && p.running(); ++t) p.tick();
    p.close();
    EXPECT_EQ(p.run().Completed, 1);
    EXPECT_EQ(p.deleted(), static_cast<int32_t>(marked.size()));
  }
  OP_CLOSE(OpenShared, kFiles);
  std::set<uint32_t> want;
  for (uint32_t id : before)
    if (!marked.count(id)) want.insert(id);
  EXPECT_EQ(storedMailIds(), want);
  checkPurgeInvariants();
  // The survivors keep exactly the entries they had.
  std::set<std::pair<uint32_t, uint32_t>> pairsWant;
  for (const auto& p : pairsBefore)
    if (want.count(p.first)) pairsWant.insert(p);
  EXPECT_EQ(indexPairs(), pairsWant);
  EXPECT_EQ(busyCount(), 0);
}

}  // namespace
}  // namespace vm::upkeep::test
