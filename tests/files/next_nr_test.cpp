// NextNr: the system-wide id counter, also with two processes drawing ids
// from one Control file at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "lib/files/file_layer.h"
#include "lib/files/record_access.h"
#include "lib/files/records.h"
#include "platform/core/logical_thread.h"
#include "tests/files/files_fixture.h"

namespace vm {
namespace {

using test::FilesTest;
using NextNrTest = FilesTest;

// The counter now stored in row 1.
uint32_t storedCounter() {
  Control().clear();
  Control().rec().ID = 1;
  EXPECT_EQ(Control().get(CTL::IdKey), 0);
  return Control().rec().NEXTNUMBER;
}

TEST_F(NextNrTest, MissingRowStartsAtOne) {
  OP_CLOSE(OpenShared, {8});
  EXPECT_EQ(NextNr(), 1u);
  EXPECT_EQ(storedCounter(), 2u);
  EXPECT_EQ(NextNr(), 2u);
  EXPECT_EQ(Control().records(), 1);
}

TEST_F(NextNrTest, NoFloorIsApplied) {
  OP_CLOSE(OpenShared, {8});
  Control().clear();
  Control().rec().ID = 1;
  Control().rec().NEXTNUMBER = 250000;
  ASSERT_EQ(Control().add(), 0);
  EXPECT_EQ(NextNr(), 250000u);
  EXPECT_EQ(storedCounter(), 250001u);
  Control().rec().NEXTNUMBER = 17;
  ASSERT_EQ(Control().put(), 0);
  EXPECT_EQ(NextNr(), 17u);
}

TEST_F(NextNrTest, OtherRowsAreLeftAlone) {
  OP_CLOSE(OpenShared, {8});
  Control().clear();
  Control().rec().ID = 4;
  Control().rec().NEXTNUMBER = 1;
  Control().rec().CTLFIELD[0] = 'D';
  ASSERT_EQ(Control().add(), 0);
  EXPECT_EQ(NextNr(), 1u);
  Control().clear();
  Control().rec().ID = 4;
  ASSERT_EQ(Control().get(CTL::IdKey), 0);
  EXPECT_EQ(Control().rec().NEXTNUMBER, 1u);
  EXPECT_EQ(Control().rec().CTLFIELD[0], 'D');
}

TEST_F(NextNrTest, ClosedFileFailsWithTheReport) {
  EXPECT_EQ(NextNr(), 0u);
  ASSERT_EQ(dir.boxes().shown.size(), 1u);
  EXPECT_EQ(dir.boxes().shown[0].title, "Control File Error");
  EXPECT_NE(dir.boxes().shown[0].text.find("\r\nNext ID cannot be generated!"), std::string::npos);
  Mem.DoTask = 2;
  EXPECT_EQ(NextNr(), 0u);
  EXPECT_EQ(dir.boxes().shown.size(), 1u);
}

TEST_F(NextNrTest, InsideACallersTransaction) {
  OP_CLOSE(OpenShared, {8, 2});
  store::Transaction t;
  ASSERT_EQ(t.begin({&Control(), &Forums()}), 0);
  EXPECT_EQ(NextNr(), 1u);
  EXPECT_EQ(NextNr(), 2u);
  t.rollback();
  EXPECT_EQ(NextNr(), 1u);
}

// Ids held ahead are taken off the counter at once and handed out without
// it, to the logical thread that holds them only; the rest is given back
// when nobody drew past them, and no id is ever handed out twice: not after
// a draw elsewhere, nor after a rollback of the transaction that drew it.
TEST_F(NextNrTest, HeldIdsComeWithoutTheCounterAndTheRestIsGivenBack) {
  OP_CLOSE(OpenShared, {8, 2});
  Control().clear();
  Control().rec().ID = 1;
  Control().rec().NEXTNUMBER = 100;
  ASSERT_EQ(Control().add(), 0);
  ASSERT_TRUE(HoldIds(10));
  EXPECT_EQ(storedCounter(), 110u);
  {
    store::Transaction t;
    ASSERT_EQ(t.begin({&Control(), &Forums()}), 0);
    EXPECT_EQ(NextNr(), 100u);
    EXPECT_EQ(NextNr(), 101u);
    t.rollback();  // the ids drawn are not handed out again
  }
  EXPECT_EQ(NextNr(), 102u);
  EXPECT_EQ(storedCounter(), 110u);
  ReleaseIds();
  EXPECT_EQ(storedCounter(), 103u);
  EXPECT_FALSE(IdsHeld());
  EXPECT_EQ(NextNr(), 103u);

  ASSERT_TRUE(HoldIds(5));  // 104 to 108
  {
    ScopedLogicalThread other(7);
    EXPECT_FALSE(IdsHeld());
    EXPECT_EQ(NextNr(), 109u);  // another thread draws from the counter
  }
  EXPECT_EQ(NextNr(), 104u);
  ReleaseIds();  // somebody drew past them: the counter is not set back
  EXPECT_EQ(storedCounter(), 110u);

  ASSERT_TRUE(HoldIds(2));
  EXPECT_EQ(NextNr(), 110u);
  EXPECT_EQ(NextNr(), 111u);
  EXPECT_FALSE(IdsHeld());
  EXPECT_EQ(NextNr(), 112u);  // used up: the counter again
  ReleaseIds();
  EXPECT_EQ(storedCounter(), 113u);

  // Inside a running transaction over Control none are taken.
  store::Transaction t;
  ASSERT_EQ(t.begin({&Control()}), 0);
  EXPECT_FALSE(HoldIds(3));
  EXPECT_EQ(NextNr(), 113u);
  t.commit();
  EXPECT_EQ(storedCounter(), 114u);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// A child process that opens Control, says so on `ready`, waits for a byte
// on `go`, then draws ids and writes them to a file, one a line. It never
// returns into the test: it leaves through _exit.
pid_t drawInChild(const std::string& out, int count, int ready, int go) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int failures = 0;
  try {
    OP_CLOSE(OpenShared, {8});
    char c = 1;
    if (write(ready, &c, 1) != 1 || read(go, &c, 1) != 1) _exit(2);
    std::ofstream o(out);
    for (int i = 0; i < count; ++i) {
      uint32_t id = NextNr();
      if (id == 0) ++failures;
      o << id << "\n";
    }
    o.close();
    if (auto* p = dynamic_cast<ScriptedMessages*>(messagePresenter()))
      for (const auto& b : p->shown) fprintf(stderr, "child box: %s\n", b.text.c_str());
    OP_CLOSE(ForceClose, {8});
  } catch (...) {
    _exit(3);
  }
  _exit(failures == 0 ? 0 : 1);
}

TEST_F(NextNrTest, TwoProcessesNeverDrawTheSameId) {
  OP_CLOSE(OpenShared, {8});
  EXPECT_EQ(NextNr(), 1u);
  OP_CLOSE(ForceClose, {8});
  const int each = 2000;
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t a = drawInChild(at("a.ids"), each, ready[1], go[0]);
  pid_t b = drawInChild(at("b.ids"), each, ready[1], go[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  int status = 0;
  ASSERT_EQ(waitpid(a, &status, 0), a);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(waitpid(b, &status, 0), b);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::set<uint32_t> ids;
  int lines = 0;
  for (const char* f : {"a.ids", "b.ids"}) {
    std::ifstream in(at(f));
    uint32_t id;
    while (in >> id) {
      ++lines;
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " drawn twice";
    }
  }
  EXPECT_EQ(lines, 2 * each);
  EXPECT_EQ(*ids.begin(), 2u);
  EXPECT_EQ(*ids.rbegin(), static_cast<uint32_t>(2 * each + 1));
  OP_CLOSE(OpenShared, {8});
  EXPECT_EQ(storedCounter(), static_cast<uint32_t>(2 * each + 2));
}

}  // namespace
}  // namespace vm
