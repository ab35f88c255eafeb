// The conversion from before 3.00 killed at every call that changes the
// disk: after each kill every record file opens and the old mail, lists and
// persons are whole in the old files or in the converted ones; the next
// run finishes the conversion, and what it leaves is checked record by
// record against what the old installation held.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

#include "platform/store/fault_vfs.h"
#include "tests/support/kill_sweep.h"
#include "tests/upgrade/upgrade_fixture.h"

namespace vm::upg::test {
namespace {

using OldConversionKill = UpgradeTest;

// The records of the file at path in the layout of `number`; -1 when it
// does not open in that layout.
int64_t recordsIn(int number, const fs::path& path) {
  if (!fs::exists(path)) return -1;
  store::RecordFile f(declOf(number));
  f.setOwner(ownerPassword(ownerOf(number)));
  f.setName(path.string());
  if (int rc = f.open(store::Access::Shared); rc != 0 && rc != store::BadKeys) return -1;
  int64_t n = 0;
  f.set();
  while (f.next() == 0) ++n;
  f.close();
  return n;
}

// The layouts that may stand at a file's name during the conversion.
std::vector<int> layoutsOf(const std::string& name) {
  static const std::map<std::string, std::vector<int>> byName = {
      {"IDX001.TPS", {101, 1}},  {"IDX002.TPS", {102, 2}}, {"IDX003.TPS", {3}},
      {"IDX004.TPS", {104, 4}},  {"IDX005.TPS", {105, 5}}, {"IDX006.TPS", {6}},
      {"IDX007.TPS", {7}},       {"IDX008.TPS", {108, 8}}, {"IDX009.TPS", {9}},
      {"IDX013.TPS", {113, 13}}, {"IDX016.TPS", {16}},     {"IDX125.TPS", {113}},
      {"IDX126.TPS", {105}},     {"IDX127.TPS", {104}},    {"IDX128.TPS", {101}},
      {"IDX209.TPS", {9}},       {"SAV002.TPS", {102}},    {"SAV008.TPS", {108}},
      {"SAV016.TPS", {16}}};
  auto it = byName.find(name);
  return it == byName.end() ? std::vector<int>{} : it->second;
}

std::vector<uint32_t> mailIdsIn(const fs::path& path) {
  std::vector<uint32_t> ids;
  for (const MailRecord& m : readAll<MailRecord>(13, path)) ids.push_back(+m.MAILID);
  return ids;
}

// After a kill: every record file opens in a layout that may stand at its
// name; what the old installation held is whole in its old files (at their
// names or moved aside) or in the converted ones.
void expectNothingLost(const fs::path& prog) {
  for (const auto& e : fs::recursive_directory_iterator(prog)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 4 || name.substr(name.size() - 4) != ".TPS") continue;
    if (name == "IDX010.TPS" || name == "IDX015.TPS" || name == "IDX019.TPS") continue;  // scratch
    const std::vector<int> layouts = layoutsOf(name);
    EXPECT_FALSE(layouts.empty()) << e.path() << " is not a file of the conversion";
    bool opens = false;
    for (int n : layouts) opens = opens || recordsIn(n, e.path()) >= 0;
    EXPECT_TRUE(opens) << e.path() << " does not open";
  }
  auto oldAt = [&](int number, const fs::path& dir, const char* name, const char* kept) {
    return std::max(recordsIn(number, dir / name), recordsIn(number, dir / kept));
  };
  // Each of the old mail files whole as it was, or what it held whole in
  // the mailboxes.
  const fs::path f5 = prog / "F5";
  std::multiset<uint32_t> mails;
  int64_t texts = 0;
  std::set<uint32_t> persons;
  for (const char* d : {"F5", "F10", "F11"}) {
    if (recordsIn(13, prog / d / "IDX013.TPS") >= 0)
      for (uint32_t id : mailIdsIn(prog / d / "IDX013.TPS")) mails.insert(id);
    texts += std::max<int64_t>(0, recordsIn(4, prog / d / "IDX004.TPS"));
    if (recordsIn(5, prog / d / "IDX005.TPS") >= 0)
      for (const PersonRecord& p : readAll<PersonRecord>(5, prog / d / "IDX005.TPS"))
        persons.insert(+p.PERSONID);
  }
  EXPECT_TRUE(oldAt(113, f5, "IDX013.TPS", "IDX125.TPS") == 5 ||
              mails == std::multiset<uint32_t>({1, 2, 3, 4, 5}))
      << "the mail is whole nowhere";
  EXPECT_TRUE(oldAt(104, f5, "IDX004.TPS", "IDX127.TPS") == 4 || texts == 4)
      << "the mail texts are whole nowhere";
  EXPECT_TRUE(oldAt(105, f5, "IDX005.TPS", "IDX126.TPS") == 6 ||
              persons == std::set<uint32_t>({101, 102, 103, 201, 202}))
      << "the persons of the mail are whole nowhere";
  for (const char* d : {"F3", "F7", "F9"}) {
    const fs::path dir = prog / d;
    EXPECT_TRUE(oldAt(105, dir, "IDX005.TPS", "IDX126.TPS") == 2 ||
                recordsIn(5, dir / "IDX005.TPS") == 2)
        << d << ": the persons";
    EXPECT_TRUE(oldAt(101, dir, "IDX001.TPS", "IDX128.TPS") == 1 ||
                recordsIn(1, dir / "IDX001.TPS") == 1)
        << d << ": the key words";
  }
  EXPECT_TRUE(recordsIn(102, prog / "IDX002.TPS") == 4 || recordsIn(102, prog / "SAV002.TPS") == 4)
      << "the old database list";
  EXPECT_TRUE(recordsIn(16, prog / "IDX016.TPS") == 3 || recordsIn(16, prog / "SAV016.TPS") == 3)
      << "the mailboxes";
  EXPECT_TRUE(recordsIn(108, prog / "IDX008.TPS") >= 1 || recordsIn(108, prog / "SAV008.TPS") >= 1)
      << "the settings";
}

// Everything the converted installation must hold, written from the old
// installation of makeKind0 (three mailboxes, mail 1-3 of Anna and 4-5 of
// Bert, three forums) and the rules of the conversion.
void expectConverted(const fs::path& prog) {
  std::map<std::string, ForumsRecord> byName;
  std::set<uint32_t> ids;
  const auto forums = readAll<ForumsRecord>(2, prog / "CFG/IDX002.TPS");
  for (const ForumsRecord& f : forums) {
    byName[get(f.DESCRIPTION)] = f;
    ids.insert(+f.ID);
  }
  ASSERT_EQ(forums.size(), 6u);
  ASSERT_EQ(byName.size(), 6u);
  EXPECT_EQ(ids.size(), 6u);
  const std::map<std::string, std::pair<uint32_t, uint8_t>> dirAndType = {
      {"Anna Alpha", {5, 2}}, {"Bert Beta", {10, 2}}, {"Carl Gamma", {11, 2}},
      {"Hardware", {3, 1}},   {"Cooking", {7, 1}},    {"Software", {9, 1}}};
  for (const auto& [name, want] : dirAndType) {
    ASSERT_EQ(byName.count(name), 1u) << name;
    EXPECT_EQ(+byName.at(name).DIRNUMBER, want.first) << name;
    EXPECT_EQ(+byName.at(name).TYPE, want.second) << name;
  }
  EXPECT_EQ(+byName.at("Anna Alpha").MSGCOUNT, 3u);
  EXPECT_EQ(+byName.at("Bert Beta").MSGCOUNT, 2u);
  EXPECT_EQ(+byName.at("Carl Gamma").MSGCOUNT, 0u);
  EXPECT_EQ(+byName.at("Cooking").MSGCOUNT, 70u);

  // Every mail once, in its owner's mailbox, with its text and persons.
  const std::map<std::string, std::vector<uint32_t>> mails = {
      {"F5", {1, 2, 3}}, {"F10", {4, 5}}, {"F11", {}}};
  for (const auto& [d, want] : mails) {
    std::vector<uint32_t> got = mailIdsIn(prog / d / "IDX013.TPS");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << d;
  }
  std::map<uint32_t, std::string> texts;
  for (const char* d : {"F5", "F10", "F11"}) {
    std::vector<std::string> memos;
    auto t = readAll<MsgTextRecord>(4, prog / d / "IDX004.TPS", &memos);
    for (std::size_t i = 0; i < t.size(); ++i)
      EXPECT_TRUE(texts.emplace(+t[i].MSGNUMBER, memos[i]).second) << "text twice";
  }
  EXPECT_EQ(texts, (std::map<uint32_t, std::string>{{1, kCleanedText},
                                                    {2, "Text of mail 2\r\n"},
                                                    {3, "Text of mail 3\r\n"},
                                                    {4, "Text of mail 4\r\n"}}));
  const std::map<std::string, std::map<uint32_t, std::pair<uint32_t, uint32_t>>> persons = {
      {"F5", {{101, {1, 2}}, {201, {2, 1}}}},
      {"F10", {{102, {1, 1}}, {202, {1, 1}}}},
      {"F11", {{103, {0, 0}}}}};
  for (const auto& [d, want] : persons) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> got;
    for (const PersonRecord& p : readAll<PersonRecord>(5, prog / d / "IDX005.TPS"))
      EXPECT_TRUE(got.emplace(+p.PERSONID, std::make_pair(+p.FROMCOUNT, +p.TOCOUNT)).second);
    if (d == "F11") {
      EXPECT_EQ(got.size(), 1u);
      EXPECT_EQ(got.count(103), 1u);
    } else {
      EXPECT_EQ(got, want) << d;
    }
  }
  for (const char* d : {"F5", "F10", "F11"}) {
    std::set<std::string> words;
    for (const CodesRecord& c : readAll<CodesRecord>(1, prog / d / "IDX001.TPS")) {
      words.insert(get(c.INDEX));
      EXPECT_EQ(+c.TYPE, 1);
    }
    EXPECT_EQ(words, (std::set<std::string>{"LINUX", "MIPS"})) << d;
  }
  std::map<std::string, std::set<uint32_t>> links;
  for (const char* d : {"F5", "F10", "F11"})
    for (const SIndexRecord& s : readAll<SIndexRecord>(9, prog / d / "IDX009.TPS"))
      EXPECT_TRUE(links[d].insert(+s.MSGNUMBER).second);
  EXPECT_EQ(links["F5"], (std::set<uint32_t>{1}));
  EXPECT_EQ(links["F10"], (std::set<uint32_t>{4}));
  EXPECT_TRUE(links["F11"].empty());

  // The forums' persons and key words, once each.
  for (const char* d : {"F3", "F7", "F9"}) {
    std::multiset<uint32_t> got;
    for (const PersonRecord& p : readAll<PersonRecord>(5, prog / d / "IDX005.TPS"))
      got.insert(+p.PERSONID);
    EXPECT_EQ(got, (std::multiset<uint32_t>{501, 502})) << d;
    auto codes = readAll<CodesRecord>(1, prog / d / "IDX001.TPS");
    ASSERT_EQ(codes.size(), 1u) << d;
    EXPECT_EQ(get(codes[0].INDEX), "FORUMWORD");
  }

  // The arrangement: no old file, no marker, no part of a copy is left.
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(prog)) {
    const std::string rel = fs::relative(e.path(), prog).string();
    const std::string name = e.path().filename().string();
    if (name.rfind("IDX12", 0) == 0 || name.rfind("IDX209", 0) == 0 ||
        name.rfind("UPGRADE", 0) == 0 || name.find(".part") != std::string::npos ||
        name.find("-journal") != std::string::npos ||
        (rel.find('/') == std::string::npos && name.rfind("IDX", 0) == 0))
      left.push_back(rel);
  }
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_EQ(recordsIn(102, prog / "SAV002.TPS"), 4);
  EXPECT_EQ(recordsIn(16, prog / "SAV016.TPS"), 3);
  EXPECT_EQ(controlLong(108, prog / "SAV008.TPS", 1, 36), 250);
  EXPECT_TRUE(fs::is_directory(prog / "TEMP"));
  EXPECT_EQ(controlText(8, prog / "CFG/IDX008.TPS", 4, 0), (prog / "TEMP").string());
  EXPECT_EQ(controlLong(8, prog / "CFG/IDX008.TPS", 1, 36), 330);
}

TEST_F(OldConversionKill, KilledAtEveryCallTheOldInstallationStaysWholeAndTheNextRunFinishes) {
  const auto started = std::chrono::steady_clock::now();
  makeKind0(prog);
  const fs::path saved = vm::test::keepCopy(prog);
  auto child = [&](int64_t killAt, int fd) { vm::test::sweepChild(killAt, fd, runConversion); };
  std::string kinds;
  ASSERT_EQ(vm::test::runSweepChild(0, child, kinds), 0);
  // The whole run, checked as a rerun would be.
  expectConverted(prog);
  ASSERT_FALSE(HasFailure());

  // One kill point: the run killed there, the files checked, the next run
  // and the files checked again; `code` is the killed run's exit status.
  auto killAndRerun = [&](int64_t killAt, int& code) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt) + " of " + std::to_string(kinds.size()));
    vm::test::putBack(prog, saved);
    std::string unused;
    code = vm::test::runSweepChild(killAt, child, unused);
    ASSERT_TRUE(code == store::fault::kKilledStatus || code == 0) << code;
    expectNothingLost(prog);
    bool marked = false;
    for (const auto& e : fs::directory_iterator(prog))
      marked = marked || e.path().filename().string().rfind("UPGRADE", 0) == 0;

    // The next run finishes what the killed one began, or finds it done.
    Conversion again;
    ASSERT_TRUE(again.checkVersion()) << boxTexts();
    if (again.startOffered()) {
      EXPECT_EQ(again.explanation().find("was stopped before it was finished") != std::string::npos,
                marked);
      ASSERT_TRUE(again.runSteps()) << boxTexts();
    } else {
      EXPECT_EQ(code, 0);
    }
    closeAllFiles();
    for (const auto& b : boxes().shown) ADD_FAILURE() << b.title << ": " << b.text;
    expectConverted(prog);
  };

  // The points run in a few processes of their own at a time, each in a
  // folder of its own; a process answers 0 (killed before the end, every
  // check held), 1 (the run had ended) or 2 (a check failed, said above).
  constexpr std::size_t Workers = 3;
  std::map<std::string, int> outcomes;
  // Every sync, deletion and rename and every 50th write: some 500 points
  // that leave different files, several minutes of runs. By default every
  // n-th of them, spread over all the steps, and the last (the run ended);
  // VELLUMAR_FULL_SWEEP=1 runs them all.
  std::vector<int64_t> points = vm::test::distinctKillPoints(kinds, 50);
  const char* full = std::getenv("VELLUMAR_FULL_SWEEP");
  if (!full || std::string(full) != "1") {
    constexpr std::size_t Sampled = 60;
    std::vector<int64_t> some;
    const std::size_t stride = (points.size() + Sampled - 1) / Sampled;
    for (std::size_t i = 0; i < points.size(); i += stride) some.push_back(points[i]);
    if (some.back() != points.back()) some.push_back(points.back());
    points = some;
  }
  const fs::path base = prog.parent_path();
  std::map<pid_t, std::pair<int64_t, std::size_t>> running;  // point, folder
  std::vector<bool> busy(Workers, false);
  std::size_t next = 0;
  bool failed = false;
  closeAllFiles();
  std::cout.flush();
  std::fflush(stdout);
  while ((next < points.size() && !failed) || !running.empty()) {
    if (next < points.size() && !failed && running.size() < Workers) {
      std::size_t slot = 0;
      while (busy[slot]) ++slot;
      const int64_t killAt = points[next++];
      const pid_t pid = fork();
      if (pid == 0) {
        prog = base / ("w" + std::to_string(slot));
        fs::create_directories(prog);
        int code = -1;
        killAndRerun(killAt, code);
        std::cout.flush();
        std::fflush(stdout);
        _exit(HasFailure() ? 2 : code == 0 ? 1 : 0);
      }
      ASSERT_GT(pid, 0);
      busy[slot] = true;
      running[pid] = {killAt, slot};
      continue;
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    ASSERT_TRUE(running.count(pid));
    const int answer = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    if (answer > 1) {
      ADD_FAILURE() << "kill at call " << running[pid].first << ": a check failed";
      failed = true;
    } else {
      ++outcomes[answer == 1 ? "after" : "before"];
    }
    busy[running[pid].second] = false;
    running.erase(pid);
  }
  EXPECT_GT(outcomes["before"], 0);
  EXPECT_GT(outcomes["after"], 0);
  std::cout << "conversion from before 3.00: " << kinds.size() << " calls, " << points.size()
            << " kill points, " << outcomes["before"] << " before the end, " << outcomes["after"]
            << " after, "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                started)
                   .count()
            << " s\n";
}

// A run killed at the end of the header removal (its texts cleaned, the
// step not yet marked done) does the step again: a text is cleaned from
// the old text it was copied from, never twice. Mail 1's text here keeps a
// header line after its header block, which a second cleaning would take.
TEST_F(OldConversionKill, HeaderRemovalDoneAgainCleansNoTextTwice) {
  makeKind0(prog);
  const std::string text =
      "From: a@b.invalid\r\nSubject: s\r\n\r\nFrom: quoted@b.invalid\r\n\r\nbody";
  const std::string once = "From: quoted@b.invalid\r\n\r\nbody\r\n";
  {
    store::RecordFile f(declOf(104));
    f.setOwner(ownerPassword(ownerOf(104)));
    f.setName((prog / "F5/IDX004.TPS").string());
    ASSERT_EQ(f.open(store::Access::Exclusive), 0);
    f.set();
    while (f.next() == 0)
      if (reinterpret_cast<MsgTextRecord*>(f.buffer())->MSGNUMBER == 1) {
        f.memo(0) = text;
        ASSERT_EQ(f.put(), 0);
      }
    f.close();
  }
  const fs::path saved = vm::test::keepCopy(prog);
  // The calls made when the last step begins, counted in a whole run.
  auto child = [&](int64_t killAt, int fd) {
    vm::test::sweepChild(killAt, fd, [fd, killAt] {
      Conversion c;
      if (!c.checkVersion()) return 2;
      c.onChange = [&] {
        const std::string calls = std::to_string(store::fault::counts().calls) + "\n";
        if (killAt == 0 && c.status() == "Step 7 of 7" &&
            write(fd, calls.data(), calls.size()) != static_cast<ssize_t>(calls.size()))
          _exit(6);
      };
      return c.runSteps() ? 0 : 3;
    });
  };
  std::string written;
  ASSERT_EQ(vm::test::runSweepChild(0, child, written), 0);
  const int64_t lastStep = std::stoll(written);
  auto textOf1 = [&](const fs::path& dir) {
    std::vector<std::string> memos;
    auto texts = readAll<MsgTextRecord>(4, dir / "IDX004.TPS", &memos);
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i].MSGNUMBER == 1) return memos[i];
    return std::string("(none)");
  };
  EXPECT_EQ(textOf1(prog / "F5"), once);
  int cleanedNotDone = 0;
  for (int64_t killAt = lastStep - 12; killAt <= lastStep - 4; ++killAt) {
    SCOPED_TRACE("kill at call " + std::to_string(killAt));
    closeAllFiles();
    vm::test::putBack(prog, saved);
    std::string unused;
    ASSERT_EQ(vm::test::runSweepChild(killAt, child, unused), store::fault::kKilledStatus);
    if (fs::exists(prog / "UPGRADE6.RUN") && !fs::exists(prog / "UPGRADE6.END") &&
        textOf1(prog / "F5") == once)
      ++cleanedNotDone;
    Conversion again;
    ASSERT_TRUE(again.checkVersion()) << boxTexts();
    ASSERT_TRUE(again.runSteps()) << boxTexts();
    closeAllFiles();
    EXPECT_EQ(textOf1(prog / "F5"), once);
  }
  EXPECT_GT(cleanedNotDone, 0);  // the points reach a step cleaned but not marked done
}

}  // namespace
}  // namespace vm::upg::test
