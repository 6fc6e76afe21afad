// Every system call of a whole run made to fail in turn, in-process through
// the driver: each kind of call, each call number up to what a clean run
// makes, each error. Whatever fails, the old statistics survive byte for
// byte, nothing stray is left, every fault that changed the outcome is told,
// and the report is whole or a prefix of the whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "testing/faulty_files.h"
#include "testing/recorded_diagnostics.h"
#include "testing/scratch_directory.h"
#include "testing/test_board.h"
#include "textio/diagnostics.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::CallKind;
using test::doorVisit;
using test::Fault;
using test::FaultyFiles;
using test::isWholeReport;
using test::readFile;
using test::writeFile;

const std::string kOldStatistics =
    "GAMES, 12 , 345 ,09-16-26,01-05-26\r\nMAIL, 3 , 30 ,09-10-26,02-01-26\r\n";
// The second record's count lies beyond 16 bits: the load stops there.
const std::string kDamagedStatistics =
    "GAMES, 12 , 345 ,09-16-26,01-05-26\r\nMAIL, 99999 , 30 ,09-10-26,02-01-26\r\n";

// More records than the table holds: the load reads them all, and a failure
// of the system at the end still counts, after the content's.
std::string crowdedStatistics() {
  std::string text = kOldStatistics;
  for (int i = 3; i <= 81; i++) text += "DOOR" + std::to_string(i) + ", 1 , 1 ,09-10-26,02-01-26\r\n";
  return text;
}

struct Board {
  const char* name;
  std::string statistics;
  bool linked;      // VENKALO.DAT a link to data/stats.dat
  bool keptAsCopy;  // the file does not load completely: VENKALO.BAK gets it
};

void PrintTo(const Board& board, std::ostream* out) { *out << board.name; }

const Board kBoards[] = {
    {"plain", kOldStatistics, false, false},
    {"linked", kOldStatistics, true, false},
    {"damaged", kDamagedStatistics, false, true},
    {"crowded", crowdedStatistics(), false, true},
};

// The logs lie in a directory named in another case than the configuration
// spells it, so the run lists directories to find them. They are written
// after VENKALO.DAT, as a board's logs grow after the last save.
void lay(const Board& board, const fs::path& dir) {
  writeFile(dir / "VENKALO.CFG", "11-01-26\r\nLOGS\\CALLER\r\n2\r\n");
  fs::path statistics = dir / "VENKALO.DAT";
  if (board.linked) {
    fs::create_directory(dir / "data");
    statistics = dir / "data" / "stats.dat";
    fs::create_symlink("data/stats.dat", dir / "VENKALO.DAT");
  }
  writeFile(statistics, board.statistics);
  fs::permissions(statistics, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir / "logs");
  writeFile(dir / "logs" / "CALLER1", doorVisit("12-02-26", "GAMES") + doorVisit("12-02-26", "CHESS"));
  writeFile(dir / "logs" / "caller2", doorVisit("12-03-26", "MAIL"));
}

std::set<std::string> entriesOf(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(entry.path().string().substr(dir.string().size() + 1));
  }
  return names;
}

struct Outcome {
  int status = -1;
  std::string report;
  std::string statistics;  // through the link, if any
  std::string backup;      // "" when there is none
  std::string positions;   // VENKALO.POS, "" when there is none
  bool stillLinked = false;
  std::set<std::string> entries;
  std::vector<Diagnostic> problems;

  bool toldOf(const std::string& text) const {
    for (const Diagnostic& d : problems) {
      if ((d.where + d.happened + d.done).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// How a run is made: its options, where its diagnostics go, and what the
// double is to do to the report's file once it is open.
struct RunSetting {
  Options options;
  bool toStandardError = false;  // else the diagnostics are kept
  long lockWait = RunDriver::kLockWaitMilliseconds;
  std::function<void(FaultyFiles&, FileHandle report)> onReport;
};

// One run in `dir`, its report into `reportPath`, with `files` in place.
Outcome runWith(const fs::path& dir, const fs::path& reportPath, FaultyFiles& files,
                const RunSetting& setting) {
  Outcome outcome;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (setting.onReport) setting.onReport(files, out);
  {
    RecordedDiagnostics diagnostics;
    useOsFiles(&files);
    {
      std::optional<RunDriver> driver;
      if (setting.toStandardError) {
        driver.emplace(out);
      } else {
        driver.emplace(out, diagnostics);
      }
      driver->setLockWait(setting.lockWait);
      outcome.status = driver->run(setting.options);
    }
    useOsFiles(nullptr);
    for (const Diagnostic& d : diagnostics.events) {
      if (d.kind == Diagnostic::Kind::kProblem) outcome.problems.push_back(d);
    }
  }
  ::close(out);
  fs::current_path(old);
  outcome.report = readFile(reportPath);
  outcome.statistics = readFile(dir / "VENKALO.DAT");
  outcome.backup = readFile(dir / "VENKALO.BAK");
  outcome.positions = readFile(dir / "VENKALO.POS");
  outcome.stillLinked = fs::is_symlink(fs::symlink_status(dir / "VENKALO.DAT"));
  outcome.entries = entriesOf(dir);
  return outcome;
}

// One run in `dir` with `options`, its report into `reportPath`, with
// `files` in place.
Outcome runWith(const fs::path& dir, const fs::path& reportPath, FaultyFiles& files,
                const Options& options, long lockWait = RunDriver::kLockWaitMilliseconds) {
  RunSetting setting;
  setting.options = options;
  setting.lockWait = lockWait;
  return runWith(dir, reportPath, files, setting);
}

Outcome runIn(const fs::path& dir, const fs::path& reportPath, FaultyFiles& files,
              bool strict, bool dryRun = false, long lockWait = RunDriver::kLockWaitMilliseconds) {
  Options options;
  options.strict = strict;
  options.dryRun = dryRun;
  return runWith(dir, reportPath, files, options, lockWait);
}

// The names of the records of a statistics file.
std::set<std::string> doorNames(const std::string& statistics) {
  std::set<std::string> names;
  for (std::size_t at = 0; at < statistics.size();) {
    std::size_t end = statistics.find("\r\n", at);
    if (end == std::string::npos) end = statistics.size();
    names.insert(statistics.substr(at, statistics.find(',', at) - at));
    at = end + 2;
  }
  return names;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

struct Totals {
  int cases = 0;
  int changed = 0;  // cases whose outcome differed from the clean run's
};

class FaultSweep : public ::testing::TestWithParam<Board> {
 protected:
  fs::path fresh() {
    fs::path dir = scratch_.path() / ("board" + std::to_string(++boards_));
    fs::create_directory(dir);
    lay(GetParam(), dir);
    return dir;
  }
  fs::path reportPath() const { return scratch_.path() / "REPORT"; }

  // A clean run on a fresh board without node `node`'s log: what a run
  // that passes over that log leaves.
  Outcome withoutLog(FaultyFiles& files, const char* log) {
    fs::path dir = fresh();
    fs::remove(dir / "logs" / log);
    files.arm({});
    return runIn(dir, reportPath(), files, false);
  }

  test::ScratchDirectory scratch_;
  int boards_ = 0;
};

// The errors tried on every call: a device fault, a full disk, a refusal, a
// server gone stale, a signal (made again), and for reads and writes a short
// count (continued).
const int kErrors[] = {EIO, ENOSPC, EACCES, ESTALE, EINTR, test::kShortCount};

bool changesNothing(int error) { return error == EINTR || error == test::kShortCount; }

TEST_P(FaultSweep, EverySingleFault) {
  const Board& board = GetParam();
  FaultyFiles files;
  files.arm({});
  fs::path cleanDir = fresh();
  // A file that does not load as it stands fails every --strict run, which
  // then saves nothing; those boards are swept without it.
  const bool strict = !board.keptAsCopy;
  Outcome clean = runIn(cleanDir, reportPath(), files, strict);
  std::vector<int> calls(test::kCallKinds);
  for (std::size_t kind = 0; kind < test::kCallKinds; ++kind) {
    calls[kind] = files.calls(static_cast<CallKind>(kind));
  }
  ASSERT_EQ(clean.status, 0);
  // A board whose file does not load completely is told of on every night;
  // a fault's problems are those beyond it.
  ASSERT_EQ(clean.problems.empty(), !board.keptAsCopy);
  for (const Diagnostic& d : clean.problems) ASSERT_EQ(d.where.rfind("VENKALO.DAT", 0), 0u) << d.happened;
  auto faultProblems = [&clean](const Outcome& night) {
    std::vector<Diagnostic> told;
    for (const Diagnostic& d : night.problems) {
      if (std::find(clean.problems.begin(), clean.problems.end(), d) == clean.problems.end()) told.push_back(d);
    }
    return told;
  };
  ASSERT_TRUE(isWholeReport(clean.report));
  ASSERT_NE(clean.statistics, board.statistics);
  ASSERT_EQ(clean.backup, board.keptAsCopy ? board.statistics : "");
  files.arm({});
  Outcome secondClean = runIn(cleanDir, reportPath(), files, strict);
  const std::set<std::string> laid = entriesOf(fresh());
  // A log that cannot be opened is passed over as a missing one is.
  const std::map<std::string, Outcome> passedOver = {
      {"logs/CALLER1", withoutLog(files, "CALLER1")},
      {"logs/caller2", withoutLog(files, "caller2")},
  };
  const std::string noConfiguration = "VENKALO.CFG file not found\r\n";

  Totals totals;
  for (std::size_t kind = 0; kind < test::kCallKinds; ++kind) {
    auto callKind = static_cast<CallKind>(kind);
    bool transfers = callKind == CallKind::kRead || callKind == CallKind::kWrite;
    for (int number = 1; number <= calls[kind]; ++number) {
      for (int error : kErrors) {
        if (error == test::kShortCount && !transfers) continue;
        const Fault fault{callKind, number, error};
        SCOPED_TRACE(std::string(board.name) + ", " + fault.text());
        fs::path dir = fresh();
        files.arm(fault);
        Outcome night = runIn(dir, reportPath(), files, strict);
        ++totals.cases;
        bool same = night.report == clean.report && night.statistics == clean.statistics &&
                    night.backup == clean.backup;
        totals.changed += same ? 0 : 1;
        // What the run would have left had the log it was told of been
        // missing, or else the clean run's.
        const Outcome* expected = &clean;
        for (const auto& [log, outcome] : passedOver) {
          if (night.toldOf(log) && night.toldOf("passed over")) expected = &outcome;
        }

        // The statistics: the old bytes or the new ones; a backup only ever
        // holds the old bytes; a link stays a link.
        EXPECT_TRUE(night.statistics == board.statistics ||
                    night.statistics == expected->statistics);
        EXPECT_TRUE(night.backup.empty() || night.backup == board.statistics);
        EXPECT_EQ(night.stillLinked, board.linked);
        // Nothing stray: only what the clean run leaves, or a new file that
        // a diagnostic names; nothing that was there is gone.
        for (const std::string& entry : night.entries) {
          EXPECT_TRUE(clean.entries.count(entry) || night.toldOf(entry)) << "stray " << entry;
        }
        for (const std::string& entry : laid) EXPECT_TRUE(night.entries.count(entry)) << entry;
        // The report: whole, a prefix, or whole of what the run had when it
        // saved nothing.
        bool saved = night.statistics == expected->statistics;
        bool configurationPassedOver = night.toldOf("VENKALO.CFG") && !saved;
        EXPECT_TRUE(night.report == expected->report ||
                    (isPrefix(night.report, expected->report) && !faultProblems(night).empty()) ||
                    (!saved && isWholeReport(night.report)) ||
                    (configurationPassedOver && night.report == noConfiguration))
            << night.report.size() << " of " << expected->report.size() << " bytes";
        // Every fault that changed the outcome is told, and --strict says so.
        std::vector<Diagnostic> told = faultProblems(night);
        if (!same) {
          EXPECT_FALSE(told.empty());
        }
        if (strict) {
          EXPECT_EQ(night.status, told.empty() ? 0 : 1);
        }
        if (changesNothing(error)) {
          EXPECT_TRUE(same);
          EXPECT_TRUE(told.empty()) << told.front().happened;
        }

        // The second night as the first: the history is still whole.
        files.arm(fault);
        Outcome next = runIn(dir, reportPath(), files, false);
        EXPECT_EQ(next.status, 0);
        if (expected == &clean && !next.toldOf("passed over")) {
          EXPECT_TRUE(next.statistics == board.statistics ||
                      next.statistics == clean.statistics ||
                      next.statistics == secondClean.statistics)
              << next.statistics;
        } else {
          // A log passed over: the doors of the first night stay.
          std::set<std::string> before = doorNames(night.statistics);
          std::set<std::string> after = doorNames(next.statistics);
          EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
              << next.statistics;
        }
        EXPECT_TRUE(next.backup.empty() || next.backup == board.statistics);
        if (HasFailure()) return;
      }
    }
  }
  std::printf("%s board: %d cases, %d changed the outcome\n", board.name, totals.cases,
              totals.changed);
  EXPECT_GT(totals.changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, FaultSweep, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory that runs out anywhere a file is read or written ends the run:
// told, nothing saved, no new file or lock file left, and --strict exits 1.
// The statistics are larger than a block, so that the save writes before
// its close.
TEST(OutOfMemoryTest, EndsTheRunAndSavesNothing) {
  test::ScratchDirectory scratch;
  FaultyFiles files;
  int board = 0;
  std::string old;
  for (int i = 1; i <= 80; ++i) old += std::string(1000, 'D') + std::to_string(i) + ", 1 , 2 ,d,e\r\n";
  auto fresh = [&] {
    fs::path dir = scratch.path() / ("board" + std::to_string(++board));
    fs::create_directory(dir);
    lay(kBoards[0], dir);
    writeFile(dir / "VENKALO.DAT", old);
    return dir;
  };
  const std::set<std::string> laid = entriesOf(fresh());
  files.arm({});
  ASSERT_EQ(runIn(fresh(), scratch.path() / "REPORT", files, true).status, 0);
  int cases = 0;
  for (CallKind kind : {CallKind::kOpenForReading, CallKind::kRead,
                        CallKind::kListDirectory, CallKind::kCreateNew, CallKind::kWrite,
                        CallKind::kRename}) {
    for (int number = 1; number <= files.calls(kind); ++number) {
      const Fault fault{kind, number, test::kOutOfMemory};
      SCOPED_TRACE(fault.text());
      FaultyFiles faulty;
      faulty.arm(fault);
      Outcome night = runIn(fresh(), scratch.path() / "REPORT", faulty, true);
      ASSERT_TRUE(faulty.struck());
      ++cases;
      EXPECT_EQ(night.status, 1);
      EXPECT_TRUE(night.toldOf("memory ran out"));
      EXPECT_TRUE(night.statistics == old) << night.statistics.size() << " bytes";
      EXPECT_EQ(night.entries, laid);
    }
  }
  EXPECT_GT(cases, 10);
}

// While another run holds the board, a run waits for it, then writes its
// report, saves nothing and says why; a dry run saves nothing anyway and
// takes no lock, so it does not wait.
TEST(BoardLockTest, ASecondRunWaitsThenSavesNothing) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  lay(kBoards[0], dir);
  FaultyFiles files;
  files.arm({});
  Outcome clean = runIn(dir, scratch.path() / "REPORT", files, true, true);
  ASSERT_EQ(clean.status, 0);

  FileHandle held = -1;
  ASSERT_TRUE(systemFiles().openForWriting((dir / "VENKALO.LCK").string(), held).done());
  ASSERT_TRUE(systemFiles().lockExclusive(held, 0).done());
  Outcome waiting = runIn(dir, scratch.path() / "REPORT", files, true, false, 100);
  Outcome dry = runIn(dir, scratch.path() / "REPORT", files, true, true, 100);
  systemFiles().close(held);
  fs::remove(dir / "VENKALO.LCK");
  Outcome after = runIn(dir, scratch.path() / "REPORT", files, true, false, 100);

  EXPECT_EQ(waiting.status, 1);
  EXPECT_EQ(waiting.report, clean.report);
  EXPECT_EQ(waiting.statistics, kOldStatistics);
  EXPECT_TRUE(waiting.toldOf("another run on this board still holds its lock"));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.report, clean.report);
  EXPECT_TRUE(dry.problems.empty());
  EXPECT_EQ(after.status, 0);
  EXPECT_NE(after.statistics, kOldStatistics);
  EXPECT_FALSE(fs::exists(dir / "VENKALO.LCK"));
}

// The lock that another run holds is waited for a minute, no more and no
// less, and the run says so. The fault double answers the lock as busy at
// once, so the test does not wait.
TEST(BoardLockTest, TheWaitIsOneMinuteAndToldSo) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  lay(kBoards[0], dir);
  FaultyFiles files;
  files.arm({CallKind::kLock, 1, EWOULDBLOCK});
  Outcome busy = runIn(dir, scratch.path() / "REPORT", files, true);
  EXPECT_EQ(files.lockWait(), 60 * 1000);
  ASSERT_EQ(busy.problems.size(), 1u);
  EXPECT_EQ(busy.problems[0].where, "VENKALO.LCK");
  EXPECT_EQ(busy.problems[0].happened, "another run on this board still holds its lock after 60 s");
  EXPECT_EQ(busy.problems[0].done, "the report is written, nothing is saved");
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.statistics, kOldStatistics);
}

// Another run takes the board the moment this one has removed its lock
// file, before it lets go of the lock: the other run's new file outlives
// this run, whose release happens once.
TEST(BoardLockTest, ARunRemovesNoLockFileButItsOwn) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  lay(kBoards[0], dir);
  FaultyFiles files;
  files.arm({});
  int lockFilesMade = 0;
  files.afterRemove([&](const std::string& path) {
    if (lockFilesMade == 0 && fs::path(path).filename() == "VENKALO.LCK") {
      writeFile(dir / "VENKALO.LCK", "the next run's");
      lockFilesMade++;
    }
  });
  Outcome outcome = runIn(dir, scratch.path() / "REPORT", files, true);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(lockFilesMade, 1);
  EXPECT_EQ(readFile(dir / "VENKALO.LCK"), "the next run's");
}

// Started with standard input closed, the run's lock file takes descriptor
// 0; a removal of it that fails is told all the same.
TEST(BoardLockTest, AFailedRemovalIsToldWhenTheLockIsOnDescriptorZero) {
  test::ScratchDirectory scratch;
  // Which removal is the lock file's, counted on a clean run.
  int lockRemoval = 0;
  {
    fs::path dir = scratch.path() / "counted";
    fs::create_directory(dir);
    lay(kBoards[0], dir);
    FaultyFiles files;
    files.arm({});
    files.afterRemove([&](const std::string& path) {
      if (fs::path(path).filename() == "VENKALO.LCK") lockRemoval = files.calls(CallKind::kRemove);
    });
    runIn(dir, scratch.path() / "REPORT", files, true);
  }
  ASSERT_GT(lockRemoval, 0);

  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  lay(kBoards[0], dir);
  FaultyFiles files;
  files.arm({CallKind::kRemove, lockRemoval, EIO});
  RecordedDiagnostics diagnostics;
  int status = -1;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  // The report's file and standard input as the test found it (-1 when
  // closed already) are kept above descriptor 2, so 0 is the first free.
  int opened = ::open((scratch.path() / "REPORT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int out = ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
  ::close(opened);
  int input = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ::close(0);
  useOsFiles(&files);
  {
    RunDriver driver(out, diagnostics);
    Options options;
    options.strict = true;
    status = driver.run(options);
  }
  useOsFiles(nullptr);
  if (input >= 0) {
    ::dup2(input, 0);
    ::close(input);
  }
  ::close(out);
  fs::current_path(old);

  ASSERT_EQ(files.lockedFile(), 0);
  EXPECT_TRUE(files.struck());
  EXPECT_EQ(status, 1);
  std::string told;
  for (const Diagnostic& d : diagnostics.events) {
    if (d.kind == Diagnostic::Kind::kProblem) told += diagnosticLine(d);
  }
  EXPECT_EQ(told,
            "venkalo: VENKALO.LCK: the lock file cannot be removed (input/output error); it is left; "
            "the next run takes the lock on it\n");
}

// A lock file the system refuses to remove (as in a directory that only
// takes appends) is told once, at the run's end, and left in place.
TEST(BoardLockTest, ALockFileThatStaysIsToldOnce) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  lay(kBoards[0], dir);
  FaultyFiles files;
  files.arm({CallKind::kRemove, 1, EPERM});  // a clean run's only removal is the lock file's
  Outcome night = runIn(dir, scratch.path() / "REPORT", files, true);
  EXPECT_TRUE(files.struck());
  std::string told;
  for (const Diagnostic& d : night.problems) told += diagnosticLine(d);
  EXPECT_EQ(told,
            "venkalo: VENKALO.LCK: the lock file cannot be removed (permission denied); it is left; the next "
            "run takes the lock on it\n");
  EXPECT_EQ(night.status, 1);
  EXPECT_TRUE(fs::exists(dir / "VENKALO.LCK"));
  EXPECT_NE(night.statistics, kOldStatistics);
}

// The words a failed read is told in, every line of them in order: which
// file, the line at which a log's read failed, and the error's number.
TEST(FaultWordsTest, AFailedReadIsToldInTheseWords) {
  // Node 1's log: 1,100 lines of 64 bytes, so its second block of 64 KiB
  // starts at line 1025; then a visit.
  std::string log;
  for (int i = 1; i <= 1100; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(62, '.');
    log += line + "\r\n";
  }
  log += doorVisit("12-02-26", "GAMES");
  struct Case {
    const char* what;
    Fault fault;
    bool newOnly;
    std::string told;  // standard error of the run, whole
  };
  const Case cases[] = {
      {"VENKALO.CFG (the run's first read)", {CallKind::kRead, 1, EIO}, false,
       "venkalo: VENKALO.CFG: reading failed (Device I/O error: input/output error); the report is "
       "written from what was read; nothing is saved\n"},
      {"the log's second block", {CallKind::kRead, 8, EIO}, false,
       "venkalo: CALLER1, line 1025: node 1: the log cannot be read (Device I/O error: input/output "
       "error); the rest of the node's log is passed over\n"
       "venkalo: CALLER1, line 1025: node 1: reading the log failed (Device I/O error: input/output "
       "error); the report is written from what was read; nothing is saved\n"},
      // An input never waits: a first read that would is the file's open
      // failing, a later one a failed read.
      {"VENKALO.CFG's first read would wait", {CallKind::kRead, 1, EAGAIN}, false,
       "venkalo: BOARD: VENKALO.CFG cannot be opened or looked up (Permission denied: a read would wait); "
       "nothing is read or written\n"},
      {"the log's first read would wait", {CallKind::kRead, 7, EAGAIN}, false,
       "venkalo: CALLER1: node 1: the log cannot be opened (Permission denied: a read would wait); the node is "
       "passed over\n"},
      {"the log's second block would wait", {CallKind::kRead, 8, EAGAIN}, false,
       "venkalo: CALLER1, line 1025: node 1: the log cannot be read (Permission denied: a read would wait); the "
       "rest of the node's log is passed over\n"
       "venkalo: CALLER1, line 1025: node 1: reading the log failed (Permission denied: a read would wait); the "
       "report is written from what was read; nothing is saved\n"},
      {"the log's first read would wait, counted once", {CallKind::kReadAt, 1, EAGAIN}, true,
       "venkalo: VENKALO.POS: not found: a first count; every caller log is counted from its start\n"
       "venkalo: CALLER1: node 1: the log cannot be opened (Permission denied: a read would wait); the node is "
       "passed over\n"},
      {"VENKALO.DAT before the count, a device fault", {CallKind::kRead, 4, EIO}, true,
       "venkalo: VENKALO.DAT: cannot be read (Device I/O error: input/output error), and what is counted "
       "depends on it; no log is counted and nothing is saved; the report shows the statistics as they stand\n"},
      {"VENKALO.DAT before the count, busy", {CallKind::kRead, 4, EBUSY}, true,
       "venkalo: VENKALO.DAT: cannot be read (Permission denied: in use by another program), and what is "
       "counted depends on it; no log is counted and nothing is saved; the report shows the statistics as they "
       "stand\n"},
  };
  test::ScratchDirectory scratch;
  int boards = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = scratch.path() / ("board" + std::to_string(++boards));
    fs::create_directory(dir);
    writeFile(dir / "VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
    writeFile(dir / "CALLER1", log);
    writeFile(dir / "VENKALO.DAT", kOldStatistics);
    FaultyFiles files;
    files.arm(c.fault);
    Options options;
    options.newOnly = c.newOnly;
    // VENKALO.DAT holds records: the first count is asked for.
    options.countFromStart = c.newOnly;
    Outcome night = runWith(dir, scratch.path() / "REPORT", files, options);
    EXPECT_TRUE(files.struck());
    std::string told;
    for (const Diagnostic& d : night.problems) told += diagnosticLine(d);
    if (std::size_t at = told.find(dir.string()); at != std::string::npos) {
      told.replace(at, dir.string().size(), "BOARD");
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(night.statistics, kOldStatistics);
  }
}

// A board with more than a block of everything: VENKALO.DAT over 64 KiB (its
// numbers padded, as a hand edit may leave them), logs over 4 KiB.
void layLarge(const fs::path& dir) {
  writeFile(dir / "VENKALO.CFG", "11-01-26\r\nCALLER\r\n2\r\n");
  std::string statistics;
  for (int i = 1; i <= 60; i++) {
    statistics += "DOOR" + std::to_string(i) + "," + std::string(600, ' ') + std::to_string(i) +
                  " ," + std::string(600, ' ') + std::to_string(10 * i) + " ,12-01-26,11-01-26\r\n";
  }
  ASSERT_GT(statistics.size(), 64u * 1024);
  writeFile(dir / "VENKALO.DAT", statistics);
  for (int node = 1; node <= 2; node++) {
    std::string log;
    for (int i = 0; i < 40; i++) log += doorVisit("12-02-26", "DOOR" + std::to_string(i % 7 + node));
    writeFile(dir / ("CALLER" + std::to_string(node)), log);
  }
}

// What a night adds to the logs before the next: whole visits, and on node 2
// a call still in progress.
void growLogs(const fs::path& dir) {
  for (int node = 1; node <= 2; node++) {
    std::string path = (dir / ("CALLER" + std::to_string(node))).string();
    writeFile(path, readFile(path) + doorVisit("12-03-26", "DOOR3") + doorVisit("12-03-26", "NEW"));
  }
  writeFile(dir / "CALLER2", readFile(dir / "CALLER2") + "12-03-26 (11:00) (1) A CALLER\r\n");
}

RunSetting night(bool newOnly, bool markCounted) {
  RunSetting setting;
  setting.options.strict = true;
  setting.options.newOnly = newOnly;
  setting.options.markCounted = markCounted;
  return setting;
}

// A failed read inside the part a count goes on from is told at the file's
// line, in the scan's words and the run's: the part begins after a first
// count of 1,106 lines, and its second block at its line 1025.
TEST(FaultWordsTest, AFailedReadInACountedPartIsToldAtTheFilesLine) {
  auto lines = [](int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) {
      std::string line = "line " + std::to_string(i) + " ";
      line.resize(62, '.');
      text += line + "\r\n";
    }
    return text;
  };
  const std::string counted = lines(1, 1100) + doorVisit("12-02-26", "GAMES");  // 1,106 lines
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directory(dir);
  writeFile(dir / "VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
  writeFile(dir / "CALLER1", counted);
  FaultyFiles files;
  files.arm({});
  ASSERT_EQ(runWith(dir, scratch.path() / "REPORT", files, night(false, true)).status, 0);
  writeFile(dir / "CALLER1", counted + lines(1107, 2300) + doorVisit("12-03-26", "GAMES"));
  const std::string positions = readFile(dir / "VENKALO.POS");
  // The part's reads: its glance and cut lines, then the scan's first
  // block and, the 17th read of the file, its second.
  files.arm({CallKind::kReadAt, 17, EIO});
  Outcome night2 = runWith(dir, scratch.path() / "REPORT", files, night(true, false));
  std::string told;
  for (const Diagnostic& d : night2.problems) told += diagnosticLine(d);
  EXPECT_EQ(told,
            "venkalo: CALLER1, line 2131: node 1: the log cannot be read (Device I/O error: input/output "
            "error); the rest of the node's log is passed over\n"
            "venkalo: CALLER1, line 2131: node 1: reading the log failed (Device I/O error: input/output "
            "error); the report is written from what was read; nothing is saved\n");
  EXPECT_TRUE(files.struck());
  EXPECT_EQ(readFile(dir / "VENKALO.POS"), positions);
}

// The first new-only night of a board whose VENKALO.DAT holds records: its
// logs are counted from their start, as the sysop asks.
RunSetting firstCount() {
  RunSetting setting = night(true, false);
  setting.options.countFromStart = true;
  return setting;
}

std::string withoutFileLines(const std::string& positions) {
  std::string kept;
  std::size_t at = 0;
  while (at < positions.size()) {
    std::size_t end = positions.find('\n', at);
    end = end == std::string::npos ? positions.size() : end + 1;
    bool file = positions.compare(at, 5, "file ") == 0 || positions.compare(at, 12, "before-file ") == 0;
    if (!file) kept += positions.substr(at, end - at);
    at = end;
  }
  return kept;
}

// Reads that always stop short, as on some network and FUSE file systems,
// change nothing a run does: every read and readAt of the run moves at most
// 1,000 bytes, and the report, the files and the diagnostics of each night
// are those of whole reads.
TEST(ShortReadsTest, ARunReadsOnUntilTheCountOrTheEnd) {
  struct Case {
    const char* name;
    std::vector<RunSetting> nights;  // the logs grow between two nights
  };
  const Case cases[] = {
      {"plain", {night(false, false), night(false, false)}},
      {"new only", {firstCount(), night(true, false)}},
      {"marked, then new only", {night(false, true), night(true, false)}},
  };
  test::ScratchDirectory scratch;
  FaultyFiles files;
  int boards = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path whole = scratch.path() / ("board" + std::to_string(++boards));
    fs::path shortened = scratch.path() / ("board" + std::to_string(++boards));
    for (const fs::path& dir : {whole, shortened}) {
      fs::create_directory(dir);
      layLarge(dir);
    }
    for (std::size_t night = 0; night < c.nights.size(); ++night) {
      SCOPED_TRACE("night " + std::to_string(night + 1));
      if (night > 0) {
        growLogs(whole);
        growLogs(shortened);
      }
      files.arm({});
      Outcome expected = runWith(whole, scratch.path() / "REPORT", files, c.nights[night]);
      int wholeReads = files.calls(CallKind::kRead) + files.calls(CallKind::kReadAt);
      files.arm({});
      files.limitReads(1000);
      Outcome got = runWith(shortened, scratch.path() / "REPORT", files, c.nights[night]);
      int shortReads = files.calls(CallKind::kRead) + files.calls(CallKind::kReadAt);
      ASSERT_TRUE(isWholeReport(expected.report));
      ASSERT_EQ(expected.status, 0);
      EXPECT_GT(shortReads, wholeReads);
      EXPECT_EQ(got.status, expected.status);
      EXPECT_EQ(got.report, expected.report);
      EXPECT_EQ(got.statistics, expected.statistics);
      EXPECT_EQ(got.backup, expected.backup);
      // The "file" lines hold each board's own log identities.
      EXPECT_EQ(withoutFileLines(got.positions), withoutFileLines(expected.positions));
      EXPECT_EQ(got.problems, expected.problems);
      if (HasFailure()) return;
    }
  }
}

// A write that stores nothing is a failed write, on either stream: the run
// gives it up at once (never makes it again for ever, the board's lock
// held), tells what it can, and ends.
TEST(EmptyWritesTest, AWriteThatStoresNothingIsGivenUp) {
  struct Case {
    const char* name;
    FileHandle stream;  // -1: the report's file
    bool reportWhole;
    int status;         // under --strict
    const char* told;   // of the failure, "" for none
  };
  const Case cases[] = {
      {"standard output", -1, false, 1, "a write of the report failed (no space left)"},
      {"standard error", test::kStandardError, true, 0, ""},
  };
  test::ScratchDirectory scratch;
  FaultyFiles files;
  int boards = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = scratch.path() / ("board" + std::to_string(++boards));
    fs::create_directory(dir);
    // With --verbose the run has lines for standard error.
    lay(kBoards[0], dir);
    RunSetting setting;
    setting.options.strict = true;
    setting.options.verbose = true;
    setting.toStandardError = c.stream == test::kStandardError;
    setting.onReport = [&c](FaultyFiles& f, FileHandle report) {
      f.storeNothingOn(c.stream < 0 ? report : c.stream);
    };
    files.arm({});
    Outcome night = runWith(dir, scratch.path() / "REPORT", files, setting);
    EXPECT_GE(files.emptyWrites(), 1);
    EXPECT_LT(files.emptyWrites(), test::kMostEmptyWrites / 2) << "the write was made again";
    EXPECT_EQ(isWholeReport(night.report), c.reportWhole) << night.report;
    EXPECT_EQ(night.status, c.status);
    if (*c.told != '\0') {
      EXPECT_TRUE(night.toldOf(c.told));
    }
    EXPECT_FALSE(night.entries.count("VENKALO.LCK"));
  }
}

// VENKALO.POS failing the run after its first night: a close of the file
// read, or the rename of its new version over it. The run tells it, names
// VENKALO.POS, exits 1 under --strict, and leaves it as it was.
TEST(PositionFileFaultsTest, AFailureAtVenkaloPosIsToldAndNamesIt) {
  struct Case {
    const char* name;
    CallKind kind;
    RunSetting second;
    Diagnostic told;
  };
  const Diagnostic unread{Diagnostic::Kind::kProblem, "VENKALO.POS",
                          "cannot be read (Device I/O error: input/output error), and what is counted depends on it",
                          "no log is counted and nothing is saved; the report shows the statistics as they stand"};
  const Diagnostic unsaved{Diagnostic::Kind::kProblem, "VENKALO.POS",
                           "the offsets cannot be saved (Device I/O error: input/output error)",
                           "VENKALO.POS and VENKALO.DAT are left as they were; "
                           "this run's visits are not saved"};
  const Case cases[] = {
      {"close after reading, new only", CallKind::kClose, night(true, false), unread},
      {"close after reading, marked", CallKind::kClose, night(false, true), unread},
      {"rename onto it, new only", CallKind::kRename, night(true, false), unsaved},
      {"rename onto it, marked", CallKind::kRename, night(false, true), unsaved},
  };
  test::ScratchDirectory scratch;
  FaultyFiles files;
  int boards = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = scratch.path() / ("board" + std::to_string(++boards));
    fs::create_directory(dir);
    lay(kBoards[0], dir);
    files.arm({});
    Outcome first = runWith(dir, scratch.path() / "REPORT", files, firstCount());
    ASSERT_EQ(first.status, 0);
    ASSERT_FALSE(first.positions.empty());
    writeFile(dir / "logs" / "CALLER1",
              readFile(dir / "logs" / "CALLER1") + doorVisit("12-03-26", "CHESS"));
    files.arm({});
    files.failEach(c.kind, "VENKALO.POS", EIO);
    Outcome second = runWith(dir, scratch.path() / "REPORT", files, c.second);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.problems, std::vector<Diagnostic>{c.told});
    EXPECT_TRUE(isWholeReport(second.report));
    EXPECT_EQ(second.positions, first.positions);
    EXPECT_EQ(second.statistics, first.statistics);
    EXPECT_EQ(second.entries, first.entries);
  }
}


// A save whose new file cannot be renamed into place, nor then removed,
// names the file it leaves behind; the old file stays as it was.
TEST(SaveFaultsTest, ANewFileThatCannotBeRemovedIsNamed) {
  const struct {
    const char* file;  // the file whose replacement fails
    bool newOnly;
  } cases[] = {{"VENKALO.DAT", false}, {"VENKALO.POS", true}};
  test::ScratchDirectory scratch;
  int boards = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A board as the night before left it, its log grown since.
    auto prepared = [&] {
      fs::path dir = scratch.path() / ("board" + std::to_string(++boards));
      fs::create_directory(dir);
      lay(kBoards[0], dir);
      if (c.newOnly) {
        FaultyFiles clean;
        clean.arm({});
        EXPECT_EQ(runWith(dir, scratch.path() / "REPORT", clean, firstCount()).status, 0);
        writeFile(dir / "logs" / "CALLER1",
                  readFile(dir / "logs" / "CALLER1") + doorVisit("12-03-26", "CHESS"));
      }
      return dir;
    };
    // Which removal is the new file's, counted on a run whose rename fails.
    int removal = 0;
    std::string leftover;
    {
      FaultyFiles files;
      files.arm({});
      files.failEach(CallKind::kRename, c.file, EIO);
      files.afterRemove([&](const std::string& path) {
        std::string name = fs::path(path).filename().string();
        if (removal == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".new") == 0) {
          removal = files.calls(CallKind::kRemove);
          leftover = name;
        }
      });
      runWith(prepared(), scratch.path() / "REPORT", files, night(c.newOnly, false));
    }
    ASSERT_GT(removal, 0);
    ASSERT_EQ(leftover.rfind(std::string(c.file) + ".", 0), 0u) << leftover;

    fs::path dir = prepared();
    const std::string statistics = readFile(dir / "VENKALO.DAT");
    const std::string positions = readFile(dir / "VENKALO.POS");
    FaultyFiles files;
    files.arm({CallKind::kRemove, removal, EIO});
    files.failEach(CallKind::kRename, c.file, EIO);
    Outcome outcome = runWith(dir, scratch.path() / "REPORT", files, night(c.newOnly, false));
    std::string told;
    for (const Diagnostic& d : outcome.problems) told += diagnosticLine(d);
    EXPECT_TRUE(files.struck());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(told.find("; the new file " + leftover + " could not be removed; this run's visits are not saved"),
              std::string::npos)
        << told;
    EXPECT_TRUE(fs::exists(dir / leftover));
    EXPECT_EQ(outcome.statistics, statistics);
    EXPECT_EQ(outcome.positions, positions);
  }
}


// A log cut short by another program while a --new-only run is inside it:
// the scan has stopped at a caller's broken line, and the log is cut inside
// that line just as the run reads on from it for the end of its call. No
// end is found: the node's offset and line are those of the part the run
// chose, as a run over the whole log saves them, and the visit before the
// stop counts.
TEST(CountOnceStopFaultsTest, ALogCutWhileTheStopIsExamined) {
  const std::string before = doorVisit("01-02-92", "A");
  const std::string brokenLine = "      Opened Door (C at 12:00\r\n";
  const std::string stopped = "01-02-92 (10:00) (1) C CALLER\r\n" + brokenLine +
                              doorVisit("01-02-92", "C").substr(std::string("01-02-92 (10:00) (1) A CALLER\r\n").size());
  const std::string log = before + stopped + doorVisit("01-02-92", "D");
  const uint64_t stopLine = before.size() + std::string("01-02-92 (10:00) (1) C CALLER\r\n").size();
  test::ScratchDirectory scratch;
  auto board = [&](const char* name) {
    fs::path dir = scratch.path() / name;
    fs::create_directory(dir);
    writeFile(dir / "VENKALO.CFG", "01-01-92\r\nCALLER\r\n1\r\n");
    writeFile(dir / "CALLER1", log);
    return dir;
  };
  // The node's line as a run over the whole log leaves it.
  FaultyFiles files;
  files.arm({});
  Outcome whole = runWith(board("whole"), scratch.path() / "REPORT", files, night(false, true));
  ASSERT_EQ(whole.status, 0);
  const std::string nodeLine = whole.positions.substr(whole.positions.find("node 1 "));
  ASSERT_EQ(nodeLine.rfind("node 1 offset " + std::to_string(log.size()) + " ", 0), 0u) << nodeLine;

  fs::path dir = board("cut");
  bool cut = false;
  files.arm({});
  files.beforeReadAt([&](const std::string& path, uint64_t offset) {
    if (!cut && fs::path(path).filename() == "CALLER1" && offset == stopLine) {
      fs::resize_file(dir / "CALLER1", stopLine + 10);
      cut = true;
    }
  });
  Outcome outcome = runWith(dir, scratch.path() / "REPORT", files, night(true, false));
  ASSERT_TRUE(cut);
  std::string told;
  for (const Diagnostic& d : outcome.problems) told += diagnosticLine(d);
  const auto lineOfStop = 1 + std::count(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(stopLine), '\n');
  EXPECT_NE(told.find("venkalo: CALLER1, line " + std::to_string(lineOfStop) +
                      ": node 1: the scan stopped early at an opening line without \")\"; the visits before byte " +
                      std::to_string(stopLine) + " are counted"),
            std::string::npos)
      << told;
  EXPECT_EQ(outcome.statistics, "A, 1 , 7 ,01-02-92,01-02-92\r\n");
  EXPECT_NE(outcome.positions.find("\r\n" + nodeLine.substr(0, nodeLine.find("\r\n") + 2)), std::string::npos)
      << outcome.positions << "\n" << nodeLine;
}

}  // namespace
}  // namespace venkalo

