// The program under an address-space limit (ulimit -v), its logs scanned on
// 16 threads: wherever memory runs out, the run ends by itself, never by an
// abort or a wait for ever, and its report is whole (when memory ran out
// during the scan, of the statistics as loaded) or, when memory ran out
// before the report's header, empty and told.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
  int asLoaded = 0;
  for (long kib = least + 100; kib <= least + 3100; kib += 50) {
    SCOPED_TRACE(kib);
    const std::string loaded = "LOADED, 3 , 33 ,12-01-26,12-01-26\r\n";
    board.write("VENKALO.DAT", loaded);
    fs::remove(board.dir() / "VENKALO.BAK");
    int status = runLimited(board.dir(), kib, "");
    std::string report = readFile(board.dir() / "report");
    std::string errors = readFile(board.dir() / "errors");
    ASSERT_EQ(status, 0) << errors;
    if (errors.find("memory ran out; the report is written from the statistics as loaded") !=
        std::string::npos) {
      // This run's visits are neither shown nor saved.
      EXPECT_TRUE(test::isWholeReport(report)) << report;
      EXPECT_NE(report.find("LOADED"), std::string::npos);
      EXPECT_EQ(report.find("DOOR"), std::string::npos);
      EXPECT_EQ(readFile(board.dir() / "VENKALO.DAT"), loaded);
      ++asLoaded;
    } else if (test::isWholeReport(report)) {
      ++whole;
    } else {
      EXPECT_EQ(report, "");
      EXPECT_NE(errors.find("memory ran out; it ends here; nothing is saved"), std::string::npos) << errors;
    }
  }
  EXPECT_GT(whole, 0);
  std::printf("%d runs reported the statistics as loaded\n", asLoaded);
}

}  // namespace
}  // namespace venkalo
