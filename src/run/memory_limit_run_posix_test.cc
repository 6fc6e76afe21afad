// The program under an address-space limit (ulimit -v), its logs scanned on
// 16 threads: wherever memory runs out, the run ends by itself, never by an
// abort or a wait for ever, and its report is whole (when memory ran out
// during the scan, of the statistics as loaded) or, when memory ran out
// before the report's header, empty, told and ended with status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/run_driver.h"
#include "testing/faulty_files.h"
#include "testing/recorded_diagnostics.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// One shell run of the program in `dir` under a limit of `kib` KiB of
// address space and 128 KiB stacks; gives the exit status (124: timed out,
// above 128: ended by a signal).
int runLimited(const fs::path& dir, long kib, const std::string& args) {
  std::string command = "cd '" + dir.string() + "' && (ulimit -s 128 && ulimit -v " +
                        std::to_string(kib) + " && VENKALO_THREADS=16 exec timeout -s KILL 20 '" +
                        VENKALO_BINARY "' " + args + " </dev/null >report 2>errors); echo $? >status";
  if (std::system(command.c_str()) != 0) return -1;
  return std::atoi(readFile(dir / "status").c_str());
}

TEST(MemoryLimitRunTest, SixteenThreadsUnderAnyLimitEndByThemselves) {
  test::TestBoard board;
  board.write("VENKALO.CFG", "12-01-26\r\nCALLER\r\n32\r\n");
  for (int node = 1; node <= 32; ++node) {
    std::string log;
    for (int visit = 0; visit < 800; ++visit) {
      log += test::doorVisit("12-02-26", "DOOR" + std::to_string((node * 7 + visit) % 60));
    }
    board.write("CALLER" + std::to_string(node), log);
  }
  // The least address space in which the program starts at all.
  long least = 0;
  for (long kib = 4000; kib <= 64000 && least == 0; kib += 50) {
    if (runLimited(board.dir(), kib, "--version") == 0) least = kib;
  }
  if (least == 0) GTEST_SKIP() << "the program does not start under any limit up to 64 MB (a sanitizer build)";
  int whole = 0;
  for (long kib = least + 100; kib <= least + 3100; kib += 50) {
    SCOPED_TRACE(kib);
    const std::string loaded = "LOADED, 3 , 33 ,12-01-26,12-01-26\r\n";
    board.write("VENKALO.DAT", loaded);
    fs::remove(board.dir() / "VENKALO.BAK");
    int status = runLimited(board.dir(), kib, "");
    std::string report = readFile(board.dir() / "report");
    std::string errors = readFile(board.dir() / "errors");
    if (errors.find("memory ran out; the report is written from the statistics as loaded") !=
        std::string::npos) {
      // This run's visits are neither shown nor saved.
      EXPECT_TRUE(test::isWholeReport(report)) << report;
      EXPECT_NE(report.find("LOADED"), std::string::npos);
      EXPECT_EQ(report.find("DOOR1"), std::string::npos);
      EXPECT_EQ(readFile(board.dir() / "VENKALO.DAT"), loaded);
      EXPECT_EQ(status, 0) << errors;
    } else if (test::isWholeReport(report)) {
      EXPECT_EQ(status, 0) << errors;
      ++whole;
    } else {
      // A plain run whose report memory left empty does not end as a success.
      EXPECT_EQ(status, 1) << errors;
      EXPECT_EQ(report, "");
      EXPECT_NE(errors.find("memory ran out; it ends here; nothing is saved"), std::string::npos) << errors;
    }
  }
  EXPECT_GT(whole, 0);
}

// Memory that runs out in any read of a run, on one thread and on four: a
// run whose memory ran out while it scanned still writes its report whole,
// from the statistics as loaded, saves nothing, and under --strict exits 1.
TEST(MemoryLimitRunTest, MemoryRunningOutInTheScanStillGivesTheReportAsLoaded) {
  test::TestBoard board;
  const std::string loaded = "LOADED, 3 , 33 ,12-01-26,12-01-26\r\n";
  fs::path report = board.dir().string() + ".report";
  int asLoaded = 0;
  for (int threads : {1, 4}) {
    for (bool strict : {false, true}) {
      for (int nth = 1; nth <= 16; ++nth) {
        SCOPED_TRACE(std::to_string(threads) + " threads, read " + std::to_string(nth) +
                     (strict ? ", --strict" : ""));
        board.write("VENKALO.CFG", "12-01-26\r\nCALLER\r\n4\r\n");
        board.write("VENKALO.DAT", loaded);
        for (int node = 1; node <= 4; ++node) {
          std::string log;
          for (int visit = 0; visit < 2000; ++visit) log += test::doorVisit("12-02-26", "DOOR" + std::to_string(node));
          board.write("CALLER" + std::to_string(node), log);
        }
        test::FaultyFiles files;
        files.arm({test::CallKind::kRead, nth, test::kOutOfMemory});
        RecordedDiagnostics diagnostics;
        int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int status = -1;
        {
          RunDriver driver(out, diagnostics, files);
          driver.setThreads(threads);
          Options options;
          options.directory = board.dir().string();
          options.strict = strict;
          status = driver.run(options);
        }
        ::close(out);
        std::string told;
        for (const Diagnostic& d : diagnostics.events) told += diagnosticLine(d);
        if (told.find("memory ran out; the report is written from the statistics as loaded; nothing "
                      "is saved") == std::string::npos) {
          continue;
        }
        ++asLoaded;
        std::string shown = readFile(report);
        EXPECT_TRUE(test::isWholeReport(shown)) << shown;
        EXPECT_NE(shown.find("LOADED"), std::string::npos);
        for (const char* door : {"DOOR1", "DOOR2", "DOOR3", "DOOR4"}) {
          EXPECT_EQ(shown.find(door), std::string::npos) << door;
        }
        EXPECT_EQ(board.read("VENKALO.DAT"), loaded);
        EXPECT_EQ(status, strict ? 1 : 0);
      }
    }
  }
  EXPECT_GT(asLoaded, 0);
}

// Memory that runs out before the report's header, in a read of VENKALO.CFG
// or VENKALO.DAT (loaded in more than one block): once VENKALO.CFG is read
// whole, the report is the one of the statistics as loaded, the same bytes
// as a run that finds no log; when memory runs out in VENKALO.CFG, or again
// when VENKALO.DAT is loaded once more, the report is empty and the run
// exits 1, also a plain run. Nothing is saved either way.
TEST(MemoryLimitRunTest, MemoryRunningOutBeforeTheHeaderWritesTheReportAsLoadedOrFails) {
  struct Row {
    const char* name;
    const char* file;
    int nth;     // the read of each opening of `file` that runs out of memory
    bool again;  // ... also at the next opening, not only at the first
    bool asLoaded;
  };
  const Row rows[] = {
      {"VENKALO.DAT's first read", "VENKALO.DAT", 1, false, true},
      {"VENKALO.DAT's second read, a block loaded", "VENKALO.DAT", 2, false, true},
      {"VENKALO.DAT's first read, again when loaded again", "VENKALO.DAT", 1, true, false},
      {"VENKALO.DAT's second read, again when loaded again", "VENKALO.DAT", 2, true, false},
      {"VENKALO.CFG's first read", "VENKALO.CFG", 1, false, false},
  };
  test::TestBoard board;
  std::string loaded;
  for (int i = 0; i < 2500; ++i) {
    loaded += "LOADED" + std::to_string(i) + ", " + std::to_string(1 + i % 97) + " , 33 ,12-01-26,12-01-26\r\n";
  }
  ASSERT_GT(loaded.size(), ChannelTable::kBlockSize);
  fs::path reportPath = board.dir().string() + ".report";
  auto runOnce = [&](test::FaultyFiles& files, bool strict, std::string& told) {
    RecordedDiagnostics diagnostics;
    int out = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int status = -1;
    {
      RunDriver driver(out, diagnostics, files);
      driver.setThreads(2);
      Options options;
      options.directory = board.dir().string();
      options.strict = strict;
      status = driver.run(options);
    }
    ::close(out);
    for (const Diagnostic& d : diagnostics.events) told += diagnosticLine(d);
    return status;
  };
  board.write("VENKALO.CFG", "12-01-26\r\nCALLER\r\n2\r\n");
  board.write("VENKALO.DAT", loaded);
  std::string expected;
  {
    test::FaultyFiles files;
    std::string told;
    ASSERT_EQ(runOnce(files, false, told), 0) << told;
    expected = readFile(reportPath);
    ASSERT_TRUE(test::isWholeReport(expected)) << expected;
    ASSERT_NE(expected.find("LOADED"), std::string::npos);
  }
  for (const Row& row : rows) {
    for (bool strict : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (strict ? ", --strict" : ""));
      board.write("VENKALO.DAT", loaded);
      fs::remove(board.dir() / "VENKALO.BAK");
      for (int node = 1; node <= 2; ++node) {
        board.write("CALLER" + std::to_string(node), test::doorVisit("12-02-26", "NEWDOOR"));
      }
      test::FaultyFiles files;
      files.failNthRead(row.file, row.nth, test::kOutOfMemory);
      int openings = 0;
      files.beforeOpening([&](const std::string& path) {
        if (!row.again && fs::path(path).filename() == row.file && ++openings == 2) files.arm({});
      });
      std::string told;
      int status = runOnce(files, strict, told);
      std::string shown = readFile(reportPath);
      EXPECT_EQ(board.read("VENKALO.DAT"), loaded);
      if (row.asLoaded) {
        EXPECT_NE(told.find("memory ran out; the report is written from the statistics as loaded; nothing "
                            "is saved"),
                  std::string::npos)
            << told;
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(status, strict ? 1 : 0);
      } else {
        EXPECT_NE(told.find("memory ran out; it ends here; nothing is saved"), std::string::npos) << told;
        EXPECT_EQ(shown, "");
        EXPECT_EQ(status, 1);
      }
    }
  }
}

}  // namespace
}  // namespace venkalo
