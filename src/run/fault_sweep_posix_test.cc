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
#include <set>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "testing/faulty_files.h"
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
// spells it, so the run lists directories to find them.
void lay(const Board& board, const fs::path& dir) {
  writeFile(dir / "VENKALO.CFG", "11-01-26\r\nLOGS\\CALLER\r\n2\r\n");
  fs::create_directory(dir / "logs");
  writeFile(dir / "logs" / "CALLER1", doorVisit("12-02-26", "GAMES") + doorVisit("12-02-26", "CHESS"));
  writeFile(dir / "logs" / "caller2", doorVisit("12-03-26", "MAIL"));
  fs::path statistics = dir / "VENKALO.DAT";
  if (board.linked) {
    fs::create_directory(dir / "data");
    statistics = dir / "data" / "stats.dat";
    fs::create_symlink("data/stats.dat", dir / "VENKALO.DAT");
  }
  writeFile(statistics, board.statistics);
  fs::permissions(statistics, fs::perms::owner_read | fs::perms::owner_write);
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

// One run in `dir` with `options`, its report into `reportPath`, with
// `files` in place.
Outcome runWith(const fs::path& dir, const fs::path& reportPath, FaultyFiles& files,
                const Options& options, long lockWait = RunDriver::kLockWaitMilliseconds) {
  Outcome outcome;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  {
    RecordedDiagnostics diagnostics;
    useOsFiles(&files);
    {
      RunDriver driver(out, diagnostics);
      driver.setLockWait(lockWait);
      outcome.status = driver.run(options);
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
  outcome.stillLinked = fs::is_symlink(fs::symlink_status(dir / "VENKALO.DAT"));
  outcome.entries = entriesOf(dir);
  return outcome;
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
  Outcome clean = runIn(cleanDir, reportPath(), files, true);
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
  Outcome secondClean = runIn(cleanDir, reportPath(), files, true);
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
        Outcome night = runIn(dir, reportPath(), files, true);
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
        EXPECT_EQ(night.status, told.empty() ? 0 : 1);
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
            "venkalo: VENKALO.LCK: the lock file cannot be removed (refused); it is left; the next "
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
       "venkalo: BOARD: VENKALO.CFG cannot be opened or looked up (Permission denied: busy); "
       "nothing is read or written\n"},
      {"the log's first read would wait", {CallKind::kRead, 7, EAGAIN}, false,
       "venkalo: CALLER1: node 1: the log cannot be opened (Permission denied: busy); the node is "
       "passed over\n"},
      {"the log's second block would wait", {CallKind::kRead, 8, EAGAIN}, false,
       "venkalo: CALLER1, line 1025: node 1: the log cannot be read (Permission denied: busy); the "
       "rest of the node's log is passed over\n"
       "venkalo: CALLER1, line 1025: node 1: reading the log failed (Permission denied: busy); the "
       "report is written from what was read; nothing is saved\n"},
      {"the log's first read would wait, counted once", {CallKind::kReadAt, 1, EAGAIN}, true,
       "venkalo: CALLER1: node 1: the log cannot be opened (Permission denied: busy); the node is "
       "passed over\n"},
      {"VENKALO.DAT before the count, a device fault", {CallKind::kRead, 4, EIO}, true,
       "venkalo: VENKALO.DAT or VENKALO.POS: could not be read (error 57); no log is counted and "
       "nothing is saved\n"},
      {"VENKALO.DAT before the count, busy", {CallKind::kRead, 4, EBUSY}, true,
       "venkalo: VENKALO.DAT or VENKALO.POS: could not be read (error 70); no log is counted and "
       "nothing is saved\n"},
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

}  // namespace
}  // namespace venkalo
