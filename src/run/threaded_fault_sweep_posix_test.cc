// Faults of the system by file and operation, in-process through the
// driver, with the logs scanned on several threads and on one: whichever
// file's open or read fails, the runs leave the same report, files and
// diagnostics and exit alike. Faults are chosen by file and by the read of
// each opening, not by call number, since the threads' calls come in no
// fixed order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/run_driver.h"
#include "testing/faulty_files.h"
#include "testing/recorded_diagnostics.h"
#include "testing/scratch_directory.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::CallKind;
using test::FaultyFiles;

constexpr int kNodes = 6;

// Logs of a few hundred KiB, so that a log takes several reads.
std::string logOf(int node) {
  std::string text;
  for (int call = 0; call < 1200 + 300 * node; ++call) {
    std::string door = "DOOR" + std::to_string((call + node) % 7);
    text += "09-" + std::to_string(10 + call % 18) + "-26 (10:00) (1) A CALLER\r\n";
    text += "      Opened Door (" + door + ") at 10:00\r\n";
    text += "      Minutes Used: " + std::to_string(call % 40) + "\r\n";
    text += "      Back from DOS at 10:" + std::to_string(10 + call % 40) + "\r\n";
    text += "**************\r\n";
  }
  // Node 3's log ends inside a visit, which node 4's first lines close.
  if (node == 3) text += "      Opened Door (LATE) at 23:00\r\n";
  return text;
}

struct Outcome {
  int status = -1;
  std::string report, statistics, backup;
  std::vector<Diagnostic> told;
};

struct Injection {
  CallKind kind;
  std::string file;
  int nth;  // for kRead: that read of each opening; 0: each
};

Outcome runWith(const fs::path& dir, int threads, const Injection& injection, bool strict) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  test::writeFile(dir / "VENKALO.CFG", "09-01-26\r\nCALLER\r\n" + std::to_string(kNodes) + "\r\n");
  test::writeFile(dir / "VENKALO.DAT", "DOOR1, 12 , 345 ,09-16-26,01-05-26\r\n");
  auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
  for (int node = 1; node <= kNodes; ++node) {
    fs::path log = dir / ("CALLER" + std::to_string(node));
    test::writeFile(log, logOf(node));
    fs::last_write_time(log, later);
  }
  Outcome outcome;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  fs::path reportPath = dir.string() + ".report";
  int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  {
    FaultyFiles files;
    files.arm({});
    if (injection.kind == CallKind::kRead && injection.nth > 0) {
      files.failNthRead(injection.file, injection.nth, EIO);
    } else {
      files.failEach(injection.kind, injection.file, injection.kind == CallKind::kRead ? EIO : EACCES);
    }
    RecordedDiagnostics diagnostics;
    {
      RunDriver driver(out, diagnostics, files);
      driver.setThreads(threads);
      Options options;
      options.strict = strict;
      options.verbose = true;
      outcome.status = driver.run(options);
    }
    outcome.told = diagnostics.events;
  }
  ::close(out);
  fs::current_path(old);
  outcome.report = test::readFile(reportPath);
  outcome.statistics = test::readFile(dir / "VENKALO.DAT");
  outcome.backup = test::readFile(dir / "VENKALO.BAK");
  return outcome;
}

TEST(ThreadedFaultSweepTest, EachFileAndOperationFailsAlikeOnSeveralThreads) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directories(dir);
  std::vector<std::string> names = {"VENKALO.CFG", "VENKALO.DAT"};
  for (int node = 1; node <= kNodes; ++node) names.push_back("CALLER" + std::to_string(node));
  const Injection none{CallKind::kClose, "NO SUCH FILE", 0};
  const std::vector<Diagnostic> toldClean[2] = {runWith(dir, 1, none, false).told, runWith(dir, 1, none, true).told};
  for (const std::string& name : names) {
    for (const Injection& injection : {Injection{CallKind::kOpenForReading, name, 0},
                                       Injection{CallKind::kRead, name, 0}, Injection{CallKind::kRead, name, 1},
                                       Injection{CallKind::kRead, name, 3}, Injection{CallKind::kClose, name, 0}}) {
      for (bool strict : {false, true}) {
        SCOPED_TRACE(name + ": " + test::callKindName(injection.kind) + " #" + std::to_string(injection.nth) +
                     (strict ? ", --strict" : ""));
        Outcome one = runWith(dir, 1, injection, strict);
        Outcome many = runWith(dir, 4, injection, strict);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.report, one.report);
        EXPECT_EQ(many.statistics, one.statistics);
        EXPECT_EQ(many.backup, one.backup);
        EXPECT_EQ(many.told, one.told);
        // A file that cannot be opened or read at all is always told.
        if (injection.nth == 0 && injection.kind != CallKind::kClose) {
          EXPECT_NE(one.told, toldClean[strict ? 1 : 0]);
        }
      }
    }
  }
}

// Node 2's log with every door after its first calls renamed: the same
// size, the same first lines (where a scan ahead fixes its state), other
// visits.
std::string rewrittenLog() {
  std::string text = logOf(2);
  for (std::size_t at = text.find("DOOR", 2000); at != std::string::npos; at = text.find("DOOR", at)) {
    text.replace(at, 4, "ROOD");
  }
  return text;
}

// A run of `threads` on the board in `dir`; `rewrite` rewrites node 2's log
// in place with the same size just before its second open, which on
// several threads is the run's own, after the scan ahead.
// Lays the board, node 2's log `secondLog`, and runs it on `threads` through
// the fault double, given its hooks first by `arrange`.
Outcome runBoard(const fs::path& dir, int threads, const std::string& secondLog,
                 const std::function<void(FaultyFiles&)>& arrange) {
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  test::writeFile(dir / "VENKALO.CFG", "09-01-26\r\nCALLER\r\n" + std::to_string(kNodes) + "\r\n");
  for (int node = 1; node <= kNodes; ++node) {
    test::writeFile(dir / ("CALLER" + std::to_string(node)), node == 2 ? secondLog : logOf(node));
  }
  Outcome outcome;
  fs::path old = fs::current_path();
  fs::current_path(dir);
  fs::path reportPath = dir.string() + ".report";
  int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  {
    FaultyFiles files;
    files.arm({});
    arrange(files);
    RecordedDiagnostics diagnostics;
    RunDriver driver(out, diagnostics, files);
    driver.setThreads(threads);
    outcome.status = driver.run(Options{});
  }
  ::close(out);
  fs::current_path(old);
  outcome.report = test::readFile(reportPath);
  outcome.statistics = test::readFile(dir / "VENKALO.DAT");
  return outcome;
}

Outcome runRewriting(const fs::path& dir, int threads, bool rewrite) {
  std::mutex mutex;
  int opens = 0;
  Outcome outcome = runBoard(dir, threads, rewrite ? logOf(2) : rewrittenLog(), [&](FaultyFiles& files) {
    if (!rewrite) return;
    files.beforeOpening([&](const std::string& path) {
      if (!path.ends_with("CALLER2")) return;
      std::lock_guard<std::mutex> lock(mutex);
      if (++opens != 2) return;
      std::FILE* log = std::fopen(path.c_str(), "r+b");
      std::string bytes = rewrittenLog();
      std::fwrite(bytes.data(), 1, bytes.size(), log);
      std::fclose(log);
    });
  });
  if (rewrite) EXPECT_EQ(opens, threads > 1 ? 2 : 1);
  return outcome;
}

// A log rewritten in place with the same size between its scan ahead and
// the run's own open is scanned by the run: the result is that of one
// thread on the rewritten log, never half of each.
TEST(ThreadedFaultSweepTest, ALogRewrittenAfterItsScanAheadGivesTheOneThreadResult) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directories(dir);
  Outcome one = runRewriting(dir, 1, false);
  ASSERT_NE(one.statistics.find("ROOD"), std::string::npos);
  for (int threads : {2, 16}) {
    SCOPED_TRACE(threads);
    Outcome many = runRewriting(dir, threads, true);
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.statistics, one.statistics);
    EXPECT_EQ(many.status, one.status);
  }
}

// Node 2's log with calls of a door of its own added at its end; with
// `probe`, the doors of its middle (after its first block, before its last
// 4 KiB) are also renamed, in place, the same size.
std::string grownLog(bool probe) {
  std::string text = logOf(2);
  if (probe) {
    for (std::size_t at = text.find("DOOR", 100000); at != std::string::npos && at < 150000;
         at = text.find("DOOR", at)) {
      text.replace(at, 4, "ROOD");
    }
  }
  for (int call = 0; call < 40; ++call) {
    text += "09-28-26 (10:00) (1) A CALLER\r\n      Opened Door (ADDED) at 10:00\r\n      Minutes Used: 3\r\n"
            "      Back from DOS at 10:" + std::to_string(10 + call) + "\r\n**************\r\n";
  }
  return text;
}

// A run of `threads` on the board in `dir` whose node 2's log grows: on one
// thread it is grown from the start; on more, it is written over with
// grownLog(probe) just before the run's own open, once its scan ahead on
// another thread has read to its end (its last bytes read on their own).
Outcome runGrowing(const fs::path& dir, int threads, bool probe) {
  const std::thread::id driverThread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable scannedAhead;
  bool aheadAtEnd = false;
  bool grown = false;
  Outcome outcome = runBoard(dir, threads, threads == 1 ? grownLog(false) : logOf(2), [&](FaultyFiles& files) {
    if (threads == 1) return;
    files.beforeReadAt([&](const std::string& path, uint64_t) {
      if (!path.ends_with("CALLER2") || std::this_thread::get_id() == driverThread) return;
      std::lock_guard<std::mutex> lock(mutex);
      aheadAtEnd = true;
      scannedAhead.notify_all();
    });
    files.beforeOpening([&](const std::string& path) {
      if (!path.ends_with("CALLER2") || std::this_thread::get_id() != driverThread) return;
      std::unique_lock<std::mutex> lock(mutex);
      ASSERT_TRUE(scannedAhead.wait_for(lock, std::chrono::seconds(20), [&] { return aheadAtEnd; }));
      std::FILE* log = std::fopen(path.c_str(), "r+b");
      std::string bytes = grownLog(probe);
      std::fwrite(bytes.data(), 1, bytes.size(), log);
      std::fclose(log);
      grown = true;
    });
  });
  EXPECT_EQ(grown, threads > 1);
  return outcome;
}

// A log that only grew between its scan ahead and the run's own open gives
// the result of one thread on the grown log. The bytes scanned ahead are
// taken from the scan ahead, not read again: a rename made in the log's
// middle at that open (where neither its first lines nor its last 4 KiB
// show it) leaves the result as it was.
TEST(ThreadedFaultSweepTest, ALogGrownAfterItsScanAheadGivesTheOneThreadResult) {
  test::ScratchDirectory scratch;
  fs::path dir = scratch.path() / "board";
  fs::create_directories(dir);
  Outcome one = runGrowing(dir, 1, false);
  ASSERT_NE(one.statistics.find("ADDED"), std::string::npos);
  for (int threads : {2, 16}) {
    for (bool probe : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + (probe ? " threads, its middle renamed" : " threads"));
      Outcome many = runGrowing(dir, threads, probe);
      EXPECT_EQ(many.report, one.report);
      EXPECT_EQ(many.statistics, one.statistics);
      EXPECT_EQ(many.status, one.status);
    }
  }
}

}  // namespace
}  // namespace venkalo
