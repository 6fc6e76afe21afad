// The report written into a file with -o, through the program: FILE holds the
// whole report of the run that saved, or stays byte for byte as it was; no
// new file is left beside it; standard output carries nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "testing/faulty_files.h"
#include "testing/recorded_diagnostics.h"
#include "testing/scratch_directory.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::doorVisit;
using test::readFile;
using test::writeFile;

constexpr uid_t kBoardUser = 65534;
constexpr gid_t kBoardGroup = 65534;
const std::string kOldBulletin = "the bulletin of the night before\r\n";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The program in `dir` with `args` (words for the shell); `prefix` goes in
// front of it (an environment, a wrapper).
Outcome runIn(const fs::path& dir, const std::string& args, const std::string& prefix = "") {
  fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
  fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  std::string command = "cd '" + dir.string() + "' || exit 99; " + prefix + " '" VENKALO_BINARY "' " + args +
                        " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  int status = std::system(command.c_str());
  Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  fs::remove(out);
  fs::remove(err);
  return run;
}

// A board of two nodes, its bulletin in GEN/BLT5.
void layBoard(const fs::path& dir) {
  fs::create_directories(dir / "GEN");
  writeFile(dir / "VENKALO.CFG", "11-01-26\r\nCALLER\r\n2\r\n");
  writeFile(dir / "CALLER1", doorVisit("12-02-26", "LORD") + doorVisit("12-02-26", "MAIL"));
  writeFile(dir / "CALLER2", doorVisit("12-03-26", "LORD"));
  writeFile(dir / "GEN" / "BLT5", kOldBulletin);
}

// The names in `dir`.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The report a plain run of the same board writes to standard output.
std::string plainReport(const std::function<void(const fs::path&)>& lay) {
  test::ScratchDirectory scratch;
  fs::path twin = scratch.path() / "twin";
  fs::create_directory(twin);
  lay(twin);
  Outcome run = runIn(twin, "");
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(BulletinTest, TheWholeReportGoesIntoTheFileAndNothingElseIsLeft) {
  const std::string expected = plainReport(layBoard);
  ASSERT_TRUE(test::isWholeReport(expected));
  for (const char* args : {"-o GEN/BLT5 --strict", "--output=GEN/BLT5", "-o GEN/NEWBLT --strict"}) {
    SCOPED_TRACE(args);
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    ASSERT_EQ(::chmod((board / "GEN" / "BLT5").c_str(), 0604), 0);
    Outcome run = runIn(board, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    bool named = std::string(args).find("NEWBLT") != std::string::npos;
    fs::path file = board / "GEN" / (named ? "NEWBLT" : "BLT5");
    EXPECT_EQ(readFile(file), expected);
    std::set<std::string> names = {"BLT5"};
    if (named) names.insert("NEWBLT");
    EXPECT_EQ(namesIn(board / "GEN"), names);
    EXPECT_NE(readFile(board / "VENKALO.DAT"), "");
    // The new file has the old one's mode, not the run's umask.
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    if (!named) EXPECT_EQ(info.st_mode & 07777, 0604u);
  }
}

// A run that saves nothing leaves FILE byte for byte and no new file; a
// dry run writes its report to standard output.
TEST(BulletinTest, ARunThatSavesNothingLeavesTheBulletinAsItWas) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string args;
    int status;
    bool reportOnStandardOutput = false;
  } cases[] = {
      {"no VENKALO.CFG, --strict", [](const fs::path& b) { fs::remove(b / "VENKALO.CFG"); }, "--strict", 1},
      {"no VENKALO.CFG", [](const fs::path& b) { fs::remove(b / "VENKALO.CFG"); }, "", 0},
      {"no log found, --strict",
       [](const fs::path& b) {
         fs::remove(b / "CALLER1");
         fs::remove(b / "CALLER2");
       },
       "--strict", 1},
      {"a first count on a board counted by plain runs, --strict",
       [](const fs::path& b) { EXPECT_EQ(runIn(b, "").status, 0); }, "--new-only --strict", 1},
      {"a dry run", [](const fs::path&) {}, "--dry-run --strict", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    c.change(board);
    std::string dat = readFile(board / "VENKALO.DAT");
    Outcome run = runIn(board, "-o GEN/BLT5 " + c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(readFile(board / "GEN" / "BLT5"), kOldBulletin);
    EXPECT_EQ(namesIn(board / "GEN"), std::set<std::string>{"BLT5"});
    EXPECT_EQ(readFile(board / "VENKALO.DAT"), dat);
    EXPECT_EQ(test::isWholeReport(run.out), c.reportOnStandardOutput) << run.out;
    if (!c.reportOnStandardOutput) EXPECT_EQ(run.out, "");
  }
}

// The new file cannot be written (its folder is missing): that is known
// before the save, so under --strict nothing is saved; without it the
// statistics are saved and the sysop told.
TEST(BulletinTest, ABulletinThatCannotBeWrittenIsKnownBeforeTheSave) {
  for (bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "--strict" : "plain");
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    Outcome run = runIn(board, std::string("-o NOWHERE/BLT5") + (strict ? " --strict" : ""));
    EXPECT_EQ(run.status, strict ? 1 : 0) << run.err;
    EXPECT_EQ(fs::exists(board / "VENKALO.DAT"), !strict);
    EXPECT_NE(run.err.find("NOWHERE/BLT5: the new bulletin cannot be written beside it"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A number that names no process now: a child's that has been waited for.
long endedProcessNumber() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return static_cast<long>(child);
}

// A run killed before its rename leaves its new file beside FILE. A later
// run that saves removes those of processes that have ended, and only
// those: a new file of a process that runs (another run, waiting for the
// lock) and every name of another form stay. A run that saves nothing
// removes nothing.
TEST(BulletinTest, ARunThatSavesRemovesTheNewFilesOfKilledRuns) {
  const std::string ended = std::to_string(endedProcessNumber());
  const std::string running = std::to_string(::getpid());
  const std::vector<std::string> leftovers = {"BLT5." + ended + "-0.new", "BLT5." + ended + "-7.new"};
  const std::vector<std::string> kept = {
      "BLT5." + running + "-0.new", "BLT5." + ended + ".new", "BLT5." + ended + "-0.new.bak",
      "BLT5.x" + ended + "-0.new", "BLT6." + ended + "-0.new", "BLT5.99999999999999999999999-0.new",
      "blt5." + ended + "-0.new"};
  const struct {
    const char* what;
    bool logs;
    std::string args;
    int status;
    bool saves;
  } cases[] = {
      {"a run that saves", true, "--strict", 0, true},
      {"a dry run", true, "--dry-run", 0, false},
      {"a run that finds no log, --strict", false, "--strict", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    if (!c.logs) {
      fs::remove(board / "CALLER1");
      fs::remove(board / "CALLER2");
    }
    for (const std::string& name : leftovers) writeFile(board / "GEN" / name, name);
    for (const std::string& name : kept) writeFile(board / "GEN" / name, name);
    Outcome run = runIn(board, "-o GEN/BLT5 " + c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(readFile(board / "GEN" / "BLT5") == kOldBulletin, !c.saves);
    for (const std::string& name : leftovers) {
      EXPECT_EQ(fs::exists(board / "GEN" / name), !c.saves) << name;
    }
    for (const std::string& name : kept) EXPECT_EQ(readFile(board / "GEN" / name), name);
  }
}

struct Faulted {
  int status = -1;
  std::string told;
};

Faulted runFaulted(const fs::path& board, test::FaultyFiles& files, bool strict) {
  fs::path old = fs::current_path();
  fs::current_path(board);
  int out = ::open((board.parent_path() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Faulted result;
  {
    RecordedDiagnostics diagnostics;
    useOsFiles(&files);
    {
      RunDriver driver(out, diagnostics);
      Options options;
      options.strict = strict;
      options.output = "GEN/BLT5";
      result.status = driver.run(options);
    }
    useOsFiles(nullptr);
    for (const Diagnostic& d : diagnostics.events) {
      if (d.kind == Diagnostic::Kind::kProblem) result.told += diagnosticLine(d);
    }
  }
  ::close(out);
  fs::current_path(old);
  EXPECT_EQ(readFile(board.parent_path() / "stdout"), "");
  return result;
}

// The rename over FILE fails after the save: the statistics are saved, and
// the sysop is told not to run again but to copy the new file, which is
// kept; --strict ends 1. A failed write or sync of the new file is known
// before the save: under --strict nothing is saved.
TEST(BulletinTest, AFailureOfTheBulletinIsToldForWhatItIs) {
  const std::string expected = plainReport(layBoard);
  for (bool strict : {true, false}) {
    SCOPED_TRACE(strict ? "--strict" : "plain");
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    test::FaultyFiles files;
    files.arm({});
    files.failEach(test::CallKind::kRename, "BLT5", EIO);
    Faulted run = runFaulted(board, files, strict);
    EXPECT_EQ(run.status, strict ? 1 : 0);
    EXPECT_NE(readFile(board / "VENKALO.DAT"), "");
    EXPECT_EQ(readFile(board / "GEN" / "BLT5"), kOldBulletin);
    std::set<std::string> names = namesIn(board / "GEN");
    ASSERT_EQ(names.size(), 2u);
    std::string kept = *std::next(names.begin(), names.begin()->starts_with("BLT5.") ? 0 : 1);
    EXPECT_EQ(readFile(board / "GEN" / kept), expected);
    EXPECT_NE(run.told.find("GEN/BLT5: statistics saved, bulletin not replaced: do not run again; copy GEN/" +
                            kept + " over GEN/BLT5"),
              std::string::npos)
        << run.told;
  }
  // The new file is the run's own: NAME.<process>-0.new beside FILE.
  const std::string newFile = "BLT5." + std::to_string(::getpid()) + "-0.new";
  const struct {
    const char* what;
    std::function<void(test::FaultyFiles&)> arm;
  } faults[] = {
      {"the report's first write", [](test::FaultyFiles& f) { f.arm({test::CallKind::kWrite, 1, ENOSPC}); }},
      {"the report's first sync", [](test::FaultyFiles& f) { f.arm({test::CallKind::kSync, 1, EIO}); }},
      {"the new file's close",
       [&](test::FaultyFiles& f) {
         f.arm({});
         f.failEach(test::CallKind::kClose, newFile, EIO);
       }},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    test::FaultyFiles files;
    fault.arm(files);
    Faulted run = runFaulted(board, files, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(board / "VENKALO.DAT")) << run.told;
    EXPECT_EQ(readFile(board / "GEN" / "BLT5"), kOldBulletin);
    EXPECT_EQ(namesIn(board / "GEN"), std::set<std::string>{"BLT5"});
  }
}

// Two runs started together: the second waits for the first's lock. FILE
// then holds the report of the run that saved last, whose totals are
// VENKALO.DAT's: a run after both that counts nothing new reports the same.
TEST(BulletinTest, TwoRunsAtOnceLeaveTheReportOfTheLastThatSaved) {
  if (std::system("command -v flock >/dev/null 2>&1") != 0) GTEST_SKIP() << "no flock(1)";
  for (const char* mode : {"--new-only", ""}) {
    SCOPED_TRACE(mode);
    test::ScratchDirectory scratch;
    fs::path board = scratch.path() / "board";
    layBoard(board);
    std::string args = std::string(mode) + " -o GEN/BLT5";
    // Both start while the lock is held, so that they run at once.
    std::string both = "flock VENKALO.LCK sleep 1 & sleep 0.2; "
                       "'" VENKALO_BINARY "' " + args + " 2>e1 & '" VENKALO_BINARY "' " + args +
                       " 2>e2 & wait; :";
    Outcome run = runIn(board, "--version >/dev/null", both);
    ASSERT_EQ(run.out, "");
    std::string bulletin = readFile(board / "GEN" / "BLT5");
    EXPECT_TRUE(test::isWholeReport(bulletin)) << bulletin;
    EXPECT_EQ(namesIn(board / "GEN"), std::set<std::string>{"BLT5"});
    // Counts nothing new, saves nothing: a report of VENKALO.DAT as it is.
    std::string again = *mode ? "--new-only --dry-run" : "--dry-run";
    if (!*mode) {
      fs::remove(board / "CALLER1");
      fs::remove(board / "CALLER2");
    }
    Outcome check = runIn(board, again);
    if (*mode) {
      EXPECT_EQ(check.out, bulletin);
    } else {
      // A plain run's report after its save: the same rows as a report of
      // the saved VENKALO.DAT alone.
      std::size_t rows = bulletin.find("\xb3LORD");
      ASSERT_NE(rows, std::string::npos);
      EXPECT_EQ(check.out.substr(check.out.find("\xb3LORD")), bulletin.substr(rows));
    }
  }
}

// As root in a board that another user owns: the run takes the owner's
// rights, so a bulletin linked to a file of root's is not replaced; one
// linked to a file the owner may write is replaced through the link, which
// stays. In a board of root's own, the run stays root and follows no link
// of another user's.
TEST(BulletinTest, AsRootALinkedBulletinIsReplacedOnlyWhereTheOwnerMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "the owner's rights are taken by a run as root";
  const struct {
    const char* what;
    bool ownersTarget;  // the link leads to the owner's file in the owner's folder
    bool rootsBoard;    // the board's directory is root's, the link the user's
    bool replaced;
  } cases[] = {
      {"linked to a root-owned file", false, false, false},
      {"linked to the owner's file", true, false, true},
      {"root's board, linked by the user to a root-owned file", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char name[] = "/tmp/venkalo-bulletin-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    fs::path place = name;
    ASSERT_EQ(::chmod(place.c_str(), 0755), 0);
    fs::path board = place / "board";
    fs::path web = place / "web";
    layBoard(board);
    fs::create_directory(web);
    writeFile(web / "index.bbs", kOldBulletin);
    ASSERT_EQ(::chmod((web / "index.bbs").c_str(), 0640), 0);
    if (c.ownersTarget) {
      ASSERT_EQ(::chown(web.c_str(), kBoardUser, kBoardGroup), 0);
      // The group the nodes read it through: one the owner is not in is
      // kept only where the run may give it; the owner's own is.
      ASSERT_EQ(::chown((web / "index.bbs").c_str(), kBoardUser, kBoardGroup), 0);
    }
    fs::remove(board / "GEN" / "BLT5");
    fs::create_symlink(web / "index.bbs", board / "GEN" / "BLT5");
    ASSERT_EQ(::lchown((board / "GEN" / "BLT5").c_str(), kBoardUser, kBoardGroup), 0);
    if (!c.rootsBoard) {
      for (const auto& entry : fs::recursive_directory_iterator(board)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), kBoardUser, kBoardGroup), 0);
      }
      ASSERT_EQ(::chown(board.c_str(), kBoardUser, kBoardGroup), 0);
    }
    Outcome run = runIn(board, "-o GEN/BLT5 --strict");
    EXPECT_EQ(run.status, c.replaced ? 0 : 1) << run.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(board / "GEN" / "BLT5")));
    std::string now = readFile(web / "index.bbs");
    EXPECT_EQ(test::isWholeReport(now), c.replaced) << now;
    if (!c.replaced) EXPECT_EQ(now, kOldBulletin);
    EXPECT_EQ(namesIn(web), std::set<std::string>{"index.bbs"});
    struct stat info;
    ASSERT_EQ(::stat((web / "index.bbs").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_gid, c.ownersTarget ? kBoardGroup : 0u);
    std::error_code ignored;
    fs::remove_all(place, ignored);
  }
}

// A run that is not root cannot give FILE's owner (another user's, the
// file writable through its group) to the new file, but gives its group,
// as it belongs to it: the nodes' users read the bulletin through it. A
// group the run is not in cannot be given. Run as the board's user, set up
// by root.
TEST(BulletinTest, TheNewBulletinKeepsTheGroupItsReadersReadItThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "the run's user and groups are set up by root";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv(1)";
  constexpr gid_t kNodesGroup = 4242;
  constexpr uid_t kSysop = 4243;
  const struct {
    const char* what;
    uid_t owner;
    unsigned mode;
    const char* groups;
    gid_t group;
  } cases[] = {
      {"another user's, the run in its group", kSysop, 0660, "--groups 4242", kNodesGroup},
      {"the run's own, in a group it is not in", kBoardUser, 0640, "--clear-groups", kBoardGroup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char name[] = "/tmp/venkalo-bulletin-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    fs::path place = name;
    ASSERT_EQ(::chmod(place.c_str(), 0755), 0);
    fs::path board = place / "board";
    layBoard(board);
    for (const auto& entry : fs::recursive_directory_iterator(board)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kBoardUser, kBoardGroup), 0);
    }
    ASSERT_EQ(::chown(board.c_str(), kBoardUser, kBoardGroup), 0);
    fs::path bulletin = board / "GEN" / "BLT5";
    ASSERT_EQ(::chown(bulletin.c_str(), c.owner, kNodesGroup), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), c.mode), 0);
    Outcome run = runIn(board, "-o GEN/BLT5 --strict",
                        "setpriv --reuid " + std::to_string(kBoardUser) + " --regid " +
                            std::to_string(kBoardGroup) + " " + c.groups);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(test::isWholeReport(readFile(bulletin)));
    struct stat info;
    ASSERT_EQ(::stat(bulletin.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kBoardUser);
    EXPECT_EQ(info.st_gid, c.group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(namesIn(board / "GEN"), std::set<std::string>{"BLT5"});
    std::error_code ignored;
    fs::remove_all(place, ignored);
  }
}

}  // namespace
}  // namespace venkalo
