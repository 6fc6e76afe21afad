// The whole program against failing files and bad input: every run ends,
// exits 0, writes its whole report, and never loses the old statistics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>
#include <memory>
#include <string>

#include "testing/program_run.h"
#include "testing/test_board.h"
#include "textio/os_file.h"

namespace venkalo {
namespace {

using test::doorVisit;
using test::isWholeReport;
using test::ProgramRun;
using test::TestBoard;
namespace fs = std::filesystem;

// Runs every test program under a time limit, so a hang fails instead of
// blocking the suite; kUnprivileged also as a user that file permissions
// hold back, as they do not root.
const char kLimit[] = "timeout 60";
const std::string kUnprivileged = std::string(kLimit) + " " + test::unprivileged();

// Statistics of `doors` doors, more than a kilobyte for doors >= 40.
std::string statistics(int doors) {
  std::string text;
  for (int i = 1; i <= doors; i++) {
    text += "DOOR" + std::to_string(i) + ", " + std::to_string(i) + " , " +
            std::to_string(10 * i) + " ,12-01-26,11-01-26\r\n";
  }
  return text;
}

// Lets the unprivileged user into the board directory.
void openToEveryone(const TestBoard& board) {
  fs::permissions(board.dir(), fs::perms::all);
  for (const auto& entry : fs::directory_iterator(board.dir())) {
    if (!fs::is_symlink(entry.symlink_status())) {
      fs::permissions(entry.path(), fs::perms::all);
    }
  }
}

class FaultTest : public test::ProgramTest {
 protected:
  void SetUp() override {
    board_.write("VENKALO.CFG", "11-01-26\r\nCALLER\r\n3\r\n");
    board_.write("CALLER1", doorVisit("12-02-26", "DOOR1"));
  }
};

TEST_F(FaultTest, DiskFullWhileSavingKeepsTheOldStatistics) {
  const std::string old = statistics(60);
  board_.write("VENKALO.DAT", old);
  // Files may grow to 1 KiB only; the report goes through a pipe. The
  // program itself holds back the signal that the limit raises.
  EXPECT_EQ(run("ulimit -f 1;"), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_EQ(board_.read("VENKALO.DAT"), old);
  EXPECT_NE(err_.find("VENKALO.DAT: the statistics cannot be saved (Disk full: file too large); VENKALO.DAT is left as it was"),
            std::string::npos)
      << err_;
  EXPECT_EQ(std::distance(fs::directory_iterator(board_.dir()), fs::directory_iterator()), 3)
      << "a new file was left behind";
}

TEST_F(FaultTest, StatisticsOnADeviceAreLeftAlone) {
  fs::create_symlink("/dev/full", board_.dir() / "VENKALO.DAT");
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_TRUE(fs::exists(fs::status("/dev/full")));
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/full")));
}

TEST_F(FaultTest, ReadOnlyDirectoryKeepsTheOldStatistics) {
  const std::string old = statistics(3);
  board_.write("VENKALO.DAT", old);
  openToEveryone(board_);
  fs::permissions(board_.dir(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(run(kUnprivileged), 0);
  EXPECT_TRUE(isWholeReport(out_)) << out_;
  EXPECT_EQ(board_.read("VENKALO.DAT"), old);
  // The lock file cannot be made there: the run saves nothing.
  EXPECT_NE(err_.find("VENKALO.LCK: the board's lock cannot be taken (permission denied)"), std::string::npos)
      << err_;
}

// A file that is there but cannot be read is no "no file yet": the run
// reports what it has and saves nothing, so its history is never replaced.
TEST_F(FaultTest, UnreadableStatisticsAreLeftAsTheyWere) {
  const std::string old = statistics(3);
  board_.write("VENKALO.DAT", old);
  openToEveryone(board_);
  fs::permissions(board_.dir() / "VENKALO.DAT", fs::perms::none);
  EXPECT_EQ(run(kUnprivileged), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_FALSE(board_.exists("VENKALO.BAK"));
  fs::permissions(board_.dir() / "VENKALO.DAT", fs::perms::owner_read);
  EXPECT_EQ(board_.read("VENKALO.DAT"), old);
  EXPECT_NE(err_.find("VENKALO.DAT: cannot be opened or looked up (Path/File access error: permission denied); "
                      "the report is written from what was read; nothing is saved"),
            std::string::npos)
      << err_;
  fs::permissions(board_.dir() / "VENKALO.DAT", fs::perms::none);
  EXPECT_EQ(test::runProgram(board_, "--strict", kUnprivileged).status, 1);
}

TEST_F(FaultTest, DirectoryAndFifoWhereLogsShouldBe) {
  fs::remove(board_.dir() / "CALLER1");
  fs::create_directory(board_.dir() / "CALLER1");
  ASSERT_EQ(mkfifo((board_.dir() / "CALLER2").c_str(), 0644), 0);
  board_.write("CALLER3", doorVisit("12-02-26", "DOOR3"));
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_EQ(board_.read("VENKALO.DAT"), "DOOR3, 1 , 7 ,12-02-26,12-02-26\r\n");
  for (const char* log : {"CALLER1: node 1: the log cannot be opened", "CALLER2: node 2: the log cannot be opened"}) {
    EXPECT_NE(err_.find(log), std::string::npos) << err_;
  }
}

TEST_F(FaultTest, LogGrowingWhileItIsRead) {
  std::string log;
  for (int i = 0; i < 2000; i++) log += doorVisit("12-02-26", "GROW");
  board_.write("CALLER1", log);
  // A writer appends whole visits while the run reads the log.
  std::string writer = "( i=0; while [ $i -lt 400 ]; do printf '%s' '" + doorVisit("12-03-26", "GROW") +
                       "' >> CALLER1; i=$((i+1)); done ) & ";
  EXPECT_EQ(run(writer + kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  std::string saved = board_.read("VENKALO.DAT");
  ASSERT_EQ(saved.rfind("GROW, ", 0), 0u) << saved;
  int times = std::stoi(saved.substr(6));
  EXPECT_GE(times, 2000);
  EXPECT_LE(times, 2400);
}

TEST_F(FaultTest, HundredMegabyteLineWithoutLineEnd) {
  const std::size_t size = 100u << 20;
  board_.write("CALLER1", std::string(size, 'A'));
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_LT(TestBoard::peakChildKib() * 1024.0, 6.0 * size);
}

TEST_F(FaultTest, RandomBytes) {
  std::mt19937 random(7);
  std::string bytes(1 << 20, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  board_.write("CALLER1", bytes);
  board_.write("CALLER2", bytes.substr(0, 4096) + doorVisit("12-02-26", "DOOR2"));
  board_.write("VENKALO.DAT", bytes.substr(5000, 3000));
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  if (board_.exists("VENKALO.BAK")) {
    EXPECT_EQ(board_.read("VENKALO.BAK"), bytes.substr(5000, 3000));
  }
}

TEST_F(FaultTest, LargestNodeCountEnds) {
  board_.write("VENKALO.CFG", "11-01-26\r\nCALLER\r\n32767\r\n");
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_EQ(board_.read("VENKALO.DAT"), "DOOR1, 1 , 7 ,12-02-26,12-02-26\r\n");
}

// A board directory that only takes appends (chattr +a): nothing in it can
// be removed. VENKALO.DAT is a link into a directory that can change, so
// the save goes through and only the lock file stays; that is told once.
// The flag is taken off again however the test ends.
TEST_F(FaultTest, ALockFileThatCannotBeRemovedIsToldOnce) {
  fs::create_directory(board_.dir() / "data");
  test::writeFile(board_.dir() / "data" / "stats.dat", statistics(3));
  fs::create_symlink("data/stats.dat", board_.dir() / "VENKALO.DAT");
  // The log changed after the last save, as a night's log does.
  fs::last_write_time(board_.dir() / "CALLER1",
                      fs::last_write_time(board_.dir() / "data" / "stats.dat") + std::chrono::seconds(1));
  // (Built by appending: GCC 12 warns of overlap, wrongly, on "'" + path.)
  std::string dir = "'";
  dir += board_.dir().string() + "'";
  if (std::system(("chattr +a " + dir + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "chattr +a is refused here (it needs root and a file system that keeps the flag)";
  }
  struct TakeOff {
    std::string dir;
    ~TakeOff() { (void)std::system(("chattr -a " + dir).c_str()); }
  } takeOff{dir};
  EXPECT_EQ(run(kLimit), 0);
  EXPECT_TRUE(isWholeReport(out_));
  EXPECT_EQ(err_,
            "venkalo: VENKALO.LCK: the lock file cannot be removed (permission denied); it is left; the next run "
            "takes the lock on it\n");
  EXPECT_TRUE(board_.exists("VENKALO.LCK"));
  EXPECT_NE(board_.read("data/stats.dat").find("DOOR1, 2 , 17 ,12-02-26,11-01-26\r\n"), std::string::npos)
      << board_.read("data/stats.dat");
}

// Runs the program in the board with `arguments`, its report into `report`
// (a path, or a device), its standard error into ERRORS beside the board.
int runInto(const TestBoard& board, const std::string& report, const std::string& arguments,
            const std::string& prefix = "") {
  std::string command = "cd '" + board.dir().string() + "' && " + prefix + " '" VENKALO_BINARY
                        "' " + arguments + " </dev/null >" + report + " 2>'" +
                        board.dir().string() + ".err'";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A report onto a full disk loses its end, never its middle: what is stored
// is a prefix of the whole report. The statistics are saved all the same,
// but under --strict, which saves nothing when the report is not whole.
TEST_F(FaultTest, ReportOntoAFullDiskIsAPrefix) {
  board_.write("VENKALO.DAT", statistics(20));
  // (Built by appending: GCC 12 warns of overlap, wrongly, on "'" + path.)
  std::string report = "'";
  report += board_.dir().string() + ".report'";
  ASSERT_EQ(runInto(board_, report, "--dry-run"), 0);
  const std::string whole = test::readFile(board_.dir().string() + ".report");
  ASSERT_GT(whole.size(), 1024u);
  ASSERT_EQ(runInto(board_, report, "--strict", "ulimit -f 2;"), 1);
  std::string stored = test::readFile(board_.dir().string() + ".report");
  EXPECT_LT(stored.size(), whole.size());
  EXPECT_EQ(whole.compare(0, stored.size(), stored), 0) << "a report with a gap";
  EXPECT_NE(test::readFile(board_.dir().string() + ".err").find("prefix"), std::string::npos);
  EXPECT_EQ(board_.read("VENKALO.DAT"), statistics(20));

  board_.write("VENKALO.DAT", statistics(3));
  EXPECT_EQ(runInto(board_, "/dev/full", ""), 0);
  EXPECT_NE(test::readFile(board_.dir().string() + ".err").find("standard output"),
            std::string::npos);
  EXPECT_NE(board_.read("VENKALO.DAT").find("\r\nDOOR1, 2 , 17 ,12-02-26,11-01-26\r\n"),
            std::string::npos)
      << board_.read("VENKALO.DAT");
  EXPECT_EQ(runInto(board_, "/dev/full", "--strict"), 1);
}

// A run of the program in the background, with --strict, in `dir`; its
// files are named by `tag` beside the board.
class BackgroundRun {
 public:
  BackgroundRun(const fs::path& dir, const std::string& tag) : base_(dir.string() + "." + tag) {
    std::string start = "cd '" + dir.string() + "' && { sh -c 'echo $$ >\"$0\"; exec \"$1\" --strict' '" + base_ +
                        ".pid' '" VENKALO_BINARY "' >'" + base_ + ".out' 2>'" + base_ + ".err'; echo $? >'" +
                        base_ + ".done' && mv '" + base_ + ".done' '" + base_ + ".status'; } &";
    started_ = std::system(start.c_str()) == 0;
  }
  // Whether the run has opened `lock`, which it does once it has looked at
  // VENKALO.DAT; waits up to ten seconds.
  bool opened(const fs::path& lock) const {
    for (int tries = 0; started_ && tries < 2000; ++tries) {
      const std::string pid = test::readFile(base_ + ".pid");
      std::error_code ignored;
      for (const auto& fd : fs::directory_iterator("/proc/" + pid.substr(0, pid.find('\n')) + "/fd", ignored)) {
        if (fs::read_symlink(fd.path(), ignored) == lock) return true;
      }
      ::usleep(5000);
    }
    return false;
  }
  // The exit status once the run has ended (-1 after a minute without); the
  // status file appears whole, by a rename.
  int status() const {
    for (int tries = 0; started_ && tries < 12000 && !fs::exists(base_ + ".status"); ++tries) ::usleep(5000);
    std::string text = test::readFile(base_ + ".status");
    return text.empty() ? -1 : std::atoi(text.c_str());
  }
  std::string out() const { return test::readFile(base_ + ".out"); }
  std::string err() const { return test::readFile(base_ + ".err"); }

 private:
  std::string base_;
  bool started_ = false;
};

// Runs that wait for the board's lock while VENKALO.DAT is saved by another
// run, or changed by another program, save nothing: two runs started
// together count the logs once, and the one that saved nothing says why.
// A VENKALO.DAT that could not be looked at before the wait tells nothing
// either way: that run loads and saves what it finds once it holds the lock.
// The test holds the lock until every run waits for it.
TEST_F(FaultTest, ARunThatWaitedWhileVenkaloDatChangedSavesNothing) {
  const std::string told =
      "VENKALO.DAT: another run saved it while this run waited for the board's lock, so the "
      "logs were probably counted by that run; the report is written, nothing is saved\n";
  // What another program does to the board: before the runs start, and
  // while they wait.
  using Change = std::function<void(TestBoard&)>;
  const Change none = [](TestBoard&) {};
  struct Case {
    const char* name;
    int runs;
    Change before;
    Change duringWait;
    int savedNothing;  // the runs that tell it and save nothing
    std::string saved = "";  // VENKALO.DAT at the end; "" for the lone run's save
  };
  const Case cases[] = {
      {"two runs started together", 2, none, none, 1},
      {"another program changes VENKALO.DAT", 1, none,
       [](TestBoard& b) { b.write("VENKALO.DAT", statistics(4)); }, 1, statistics(4)},
      // Another file of the same size and time: only its identity differs.
      {"VENKALO.DAT replaced by a copy of itself", 1, none,
       [](TestBoard& b) {
         const std::string dir = "'" + b.dir().string() + "'";
         ASSERT_EQ(std::system(("cd " + dir + " && cp -p VENKALO.DAT COPY && mv COPY VENKALO.DAT").c_str()), 0);
       },
       1, statistics(3)},
      {"the first VENKALO.DAT written by another program",
       1, [](TestBoard& b) { fs::remove(b.dir() / "VENKALO.DAT"); },
       [](TestBoard& b) { b.write("VENKALO.DAT", statistics(3)); }, 1, statistics(3)},
      {"VENKALO.DAT a link to itself, mended during the wait", 1,
       [](TestBoard& b) {
         fs::remove(b.dir() / "VENKALO.DAT");
         fs::create_symlink("VENKALO.DAT", b.dir() / "VENKALO.DAT");
       },
       [](TestBoard& b) {
         fs::remove(b.dir() / "VENKALO.DAT");
         b.write("VENKALO.DAT", statistics(3));
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBoard board, alone;
    for (TestBoard* b : {&board, &alone}) {
      b->write("VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
      b->write("VENKALO.DAT", statistics(3));
      b->write("CALLER1", doorVisit("12-02-26", "DOOR1"));
    }
    ASSERT_EQ(runInto(alone, "/dev/null", ""), 0);
    c.before(board);
    const fs::path lock = board.dir() / "VENKALO.LCK";
    FileHandle held = -1;
    ASSERT_TRUE(systemFiles().openForWriting(lock.string(), held).done());
    ASSERT_TRUE(systemFiles().lockExclusive(held, 0).done());
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    bool waiting = true;
    for (int i = 0; i < c.runs; ++i) {
      runs.push_back(std::make_unique<BackgroundRun>(board.dir(), "run" + std::to_string(i)));
      waiting &= runs.back()->opened(lock);
    }
    c.duringWait(board);
    systemFiles().close(held);
    int savedNothing = 0;
    for (const auto& run : runs) {
      int status = run->status();
      EXPECT_TRUE(isWholeReport(run->out()));
      bool toldOf = run->err().find(told) != std::string::npos;
      EXPECT_EQ(status, toldOf ? 1 : 0) << run->err();
      savedNothing += toldOf ? 1 : 0;
    }
    ASSERT_TRUE(waiting) << "a run never opened the lock file";
    EXPECT_EQ(savedNothing, c.savedNothing);
    EXPECT_EQ(board.read("VENKALO.DAT"), c.saved.empty() ? alone.read("VENKALO.DAT") : c.saved);
  }
}

// A plain run that counts a log older than VENKALO.DAT warns that it was
// probably counted already, and counts it all the same.
TEST_F(FaultTest, ALogOlderThanVenkaloDatIsTold) {
  const std::string warning =
      "CALLER1: node 1: the log was last changed before VENKALO.DAT was last saved, so its visits were "
      "probably counted already; they are counted again; rotate the logs after each run, or use --new-only\n";
  struct Case {
    const char* name;
    int logAge;  // seconds the log was last changed before VENKALO.DAT
    bool told;
  };
  for (const Case& c : {Case{"a log newer than VENKALO.DAT", -60, false},
                        Case{"a log as old as VENKALO.DAT", 0, false},
                        Case{"a log older than VENKALO.DAT", 60, true}}) {
    TestBoard board;
    board.write("VENKALO.CFG", "11-01-26\r\nCALLER\r\n1\r\n");
    board.write("VENKALO.DAT", statistics(3));
    board.write("CALLER1", doorVisit("12-02-26", "DOOR1"));
    fs::last_write_time(board.dir() / "CALLER1",
                        fs::last_write_time(board.dir() / "VENKALO.DAT") - std::chrono::seconds(c.logAge));
    ProgramRun run = test::runProgram(board, "--strict");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err.find(warning) != std::string::npos, c.told) << c.name << "\n" << run.err;
    EXPECT_NE(board.read("VENKALO.DAT").find("DOOR1, 2 , 17 ,"), std::string::npos) << c.name;
    // The next night on the same log, not changed since the save: counted
    // by the run before (a log dated in the future stays newer).
    if (c.logAge < 0) continue;
    run = test::runProgram(board, "");
    EXPECT_NE(run.err.find(warning), std::string::npos) << c.name << "\n" << run.err;
  }
}

// A reader of the report that has gone does not end the run before its
// save: the failed write is told, and the statistics are saved.
TEST_F(FaultTest, AReaderThatHasGoneEndsNothing) {
  std::string status = board_.dir().string() + ".status";
  std::string command = "cd '" + board_.dir().string() + "' && ( sleep 0.2; '" VENKALO_BINARY
                        "' 2>'" + board_.dir().string() + ".err'; echo $? >'" + status +
                        "' ) | true";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(test::readFile(status), "0\n");
  EXPECT_EQ(board_.read("VENKALO.DAT"), "DOOR1, 1 , 7 ,12-02-26,12-02-26\r\n");
  EXPECT_NE(test::readFile(board_.dir().string() + ".err").find("the reader has gone"),
            std::string::npos);
}

}  // namespace
}  // namespace venkalo
