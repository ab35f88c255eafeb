// The run's ids and NextNr draw from one counter: the run's block is taken
// off the stored counter at once, so NextNr elsewhere (another window,
// another process) never hands out an id of the block; the unused rest is
// given back only when nobody drew past it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "lib/import/import_session.h"
#include "lib/import/own_address.h"
#include "tests/import/import_fixture.h"

namespace vm::test {
namespace {

using IdBlock = ImportFixture;

uint32_t nextNrNow() {
  OP_CLOSE(OpenShared, {8});
  uint32_t id = NextNr();
  OP_CLOSE(CloseCounted, {8});
  return id;
}

TEST_F(IdBlock, NextNrDuringARunNeverMeetsTheRunsIds) {
  uint32_t counter = 0;
  ASSERT_EQ(ImportSession(SessionReserve, counter), 1);
  ImportHousekeep(HousekeepReset);  // the staging files the write-back builds
  EXPECT_EQ(counter, 250000u);
  std::set<uint32_t> run;
  for (int i = 0; i < 1000; ++i) run.insert(counter++);
  uint32_t other = nextNrNow();
  EXPECT_EQ(run.count(other), 0u);
  EXPECT_GE(other, counter);
  // A larger file ahead: the block grows, past the id drawn meanwhile.
  ASSERT_TRUE(ReserveRunIds(counter, 200000));
  EXPECT_GT(counter, other);
  uint32_t first = counter;
  for (int i = 0; i < 200000; ++i) run.insert(counter++);
  uint32_t later = nextNrNow();
  EXPECT_EQ(run.count(later), 0u);
  EXPECT_GE(later, counter);
  EXPECT_GT(first, other);
  ASSERT_EQ(ImportSession(SessionFinish, counter), 1);
  EXPECT_GT(controlCounter(), later);
  EXPECT_TRUE(dir.boxes().shown.empty());
  OP_CLOSE(ForceClose, {10, 18, 19, 24});
}

// Near the counter's end the block is what is left, and no id wraps round
// to a small number while the run holds it.
TEST_F(IdBlock, NearTheCountersEndNoIdWraps) {
  setControlCounter(4294960000u);
  uint32_t counter = 0;
  ASSERT_EQ(ImportSession(SessionReserve, counter), 1);
  ImportHousekeep(HousekeepReset);
  EXPECT_EQ(counter, 4294960000u);
  EXPECT_EQ(controlCounter(), UINT32_MAX);
  EXPECT_EQ(nextNrNow(), 0u);  // none left: refused, never 58,240
  EXPECT_EQ(controlCounter(), UINT32_MAX);
  EXPECT_FALSE(ReserveRunIds(counter, 10000));  // more than is left
  EXPECT_TRUE(ReserveRunIds(counter, 7000));
  counter += 7000;
  ASSERT_EQ(ImportSession(SessionFinish, counter), 1);
  EXPECT_EQ(controlCounter(), 4294967000u);  // the rest given back
  EXPECT_EQ(nextNrNow(), 4294967000u);
  OP_CLOSE(ForceClose, {10, 18, 19, 24});
}

TEST_F(IdBlock, TheUnusedRestIsGivenBackWhenNobodyDrewPastIt) {
  uint32_t counter = 0;
  ASSERT_EQ(ImportSession(SessionReserve, counter), 1);
  ImportHousekeep(HousekeepReset);
  EXPECT_GT(controlCounter(), 250000u + 5u);  // taken at once
  counter += 5;
  ASSERT_EQ(ImportSession(SessionFinish, counter), 1);
  EXPECT_EQ(controlCounter(), 250005u);
  EXPECT_EQ(nextNrNow(), 250005u);
  OP_CLOSE(ForceClose, {10, 18, 19, 24});
}

// The storing holds the ids of its new persons ahead and gives back the
// rest: the persons get the ids that follow the run's mails, one each, and
// the counter ends just past the last of them, as when each is drawn alone.
TEST_F(IdBlock, StoringDrawsThePersonsIdsAheadAndGivesBackTheRest) {
  useMailbox();
  const uint32_t before = controlCounter();
  readers.stage = [](ReaderServices& s) {
    stageMails(
        s, "Box", 12, [](int i) { return "friend" + std::to_string(i % 5) + "@example.com"; },
        [](int i) { return "text " + std::to_string(i); });
  };
  run();
  EXPECT_EQ(figures.imported, 12);
  openDatabase(3, {5});
  std::set<uint32_t> persons;
  Person().set();
  while (Person().next() == 0) persons.insert(Person().rec().PERSONID);
  OP_CLOSE(CloseCounted, {5});
  // The owner and five senders, after the twelve mails' ids.
  ASSERT_EQ(persons.size(), 6u);
  EXPECT_EQ(*persons.begin(), before + 12);
  EXPECT_EQ(*persons.rbegin(), before + 17);
  EXPECT_EQ(controlCounter(), before + 18);
  EXPECT_TRUE(dir.boxes().shown.empty());
}

// A whole run in a child process converts while this process draws ids
// with NextNr; no id is issued twice.
TEST_F(IdBlock, ARunAndNextNrInAnotherProcessNeverShareAnId) {
  constexpr int kMails = 80;
  useMailbox();
  closeAllFiles();
  int halfway[2], go[2];
  ASSERT_EQ(pipe(halfway), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    readers.stage = [&](ReaderServices& s) {
      for (int i = 0; i < kMails; ++i) {
        if (i == kMails / 2) {
          char c = 1;
          if (write(halfway[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(2);
        }
        Staged m;
        m.number = m.ref = s.takeNumber();
        m.database = "Box";
        m.heading = "Mail " + std::to_string(i);
        m.fromAddress = "friend@example.com";
        m.toAddress = "me@example.com";
        m.mailType = 1;
        m.text = m.heading;
        stage(s, m, 2);
      }
    };
    run();
    _exit(figures.imported == kMails ? 0 : 1);
  }
  char c = 0;
  ASSERT_EQ(read(halfway[0], &c, 1), 1);
  std::vector<uint32_t> drawn;
  for (int i = 0; i < 3; ++i) drawn.push_back(nextNrNow());
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {halfway[0], halfway[1], go[0], go[1]}) close(fd);
  drawn.push_back(nextNrNow());

  std::vector<uint32_t> ids = drawn;
  openDatabase(3, {13, 5});
  Mail().set();
  int mails = 0;
  while (Mail().next() == 0) {
    ids.push_back(Mail().rec().MAILID);
    ++mails;
  }
  Person().set();
  while (Person().next() == 0) ids.push_back(Person().rec().PERSONID);
  OP_CLOSE(CloseCounted, {13, 5});
  EXPECT_EQ(mails, kMails);
  std::sort(ids.begin(), ids.end());
  auto twice = std::adjacent_find(ids.begin(), ids.end());
  EXPECT_EQ(twice, ids.end()) << "id " << (twice == ids.end() ? 0 : *twice) << " issued twice";
  EXPECT_GT(controlCounter(), ids.back());
}

}  // namespace
}  // namespace vm::test
