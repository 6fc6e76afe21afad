// Whole runs on caller logs with Unix line ends: a board whose logs went
// through a Unix tool, or whose nodes run on a Unix host, counts what the
// same logs with CR LF count.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/test_board.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

using test::ProgramRun;
using test::runProgram;
using test::TestBoard;
namespace fs = std::filesystem;

const char* const kLogs[] = {"logs/CALLER1", "logs/CALLER2", "logs/CALLER3"};

std::string withLfLineEnds(const std::string& bytes) {
  std::string lf;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') lf += bytes[i];
  }
  return lf;
}

std::string exampleLog(const char* name) {
  return test::readFile(fs::path(VENKALO_SOURCE_DIR "/examples/board") / name);
}

// The example board's logs, given as `logOf` makes them.
template <class MakeLog>
void writeLogs(TestBoard& board, MakeLog logOf) {
  for (const char* name : kLogs) board.write(name, logOf(exampleLog(name)));
}

template <class MakeLog>
void writeBoard(TestBoard& board, MakeLog logOf) {
  // Entry by entry: the board's folder is there already, which a copy of the
  // whole folder into it refuses on Windows.
  for (const fs::directory_entry& entry : fs::directory_iterator(VENKALO_SOURCE_DIR "/examples/board")) {
    fs::copy(entry.path(), board.dir() / entry.path().filename(), fs::copy_options::recursive);
  }
  writeLogs(board, logOf);
}

TEST(LineEndsRunTest, LfLogsGiveTheExampleReportAndStatistics) {
  TestBoard board;
  writeBoard(board, withLfLineEnds);
  ASSERT_EQ(board.read("logs/CALLER1").find('\r'), std::string::npos);
  ProgramRun run = runProgram(board);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, test::readFile(VENKALO_SOURCE_DIR "/examples/expected/REPORT1.BBS"));
  EXPECT_EQ(board.read("VENKALO.DAT"), test::readFile(VENKALO_SOURCE_DIR "/examples/expected/VENKALO1.DAT"));
}

// A log read with Unix line ends is a detail; a log whose first 64 KiB
// hold a CR and also LFs without one is read as it stands and told.
TEST(LineEndsRunTest, TheLineEndsOfEachLogAreTold) {
  TestBoard board;
  writeBoard(board, withLfLineEnds);
  board.write("logs/CALLER2", "X\r\n" + withLfLineEnds(exampleLog("logs/CALLER2")));
  // The logs as the system names them: Windows takes the board's
  // LOGS\CALLER as it is; elsewhere it is found as logs/CALLER.
#ifdef _WIN32
  const std::string log1 = "LOGS\\CALLER1", log2 = "LOGS\\CALLER2";
#else
  const std::string log1 = "logs/CALLER1", log2 = "logs/CALLER2";
#endif
  const std::string lf =
      withSystemLineEnds("venkalo: " + log1 + ": LF line ends; read with each LF as a line end\n");
  const std::string mixed = "venkalo: " + log2 +
      ": line ends mixed: a CR in the first 64 KiB, and LFs without a CR before them; ";
  ProgramRun run = runProgram(board, "--dry-run");
  EXPECT_EQ(run.err.find(lf), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(mixed), std::string::npos) << run.err;
  ProgramRun told = runProgram(board, "--dry-run -v");
  EXPECT_NE(told.err.find(lf + "venkalo: " + log1 + ": node 1: 39 lines read"), std::string::npos) << told.err;
  EXPECT_NE(told.err.find(mixed), std::string::npos) << told.err;
}

// Two nights of --new-only: the first finds each log cut inside a call
// (its first half of lines), the second finds it whole. Each night the LF
// board's report and VENKALO.DAT are those of the CR LF board.
TEST(LineEndsRunTest, LfLogsCountAsCrLfLogsOverTwoNewOnlyNights) {
  auto firstHalf = [](const std::string& log) {
    std::size_t lines = 0;
    for (char c : log) lines += c == '\n' ? 1 : 0;
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < lines / 2; ++seen) at = log.find('\n', at) + 1;
    return log.substr(0, at);
  };
  TestBoard crlf, lf;
  writeBoard(crlf, firstHalf);
  writeBoard(lf, [&](const std::string& log) { return withLfLineEnds(firstHalf(log)); });
  std::string firstNight;
  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    if (night == 2) {
      writeLogs(crlf, [](const std::string& log) { return log; });
      writeLogs(lf, withLfLineEnds);
    }
    // The example board's VENKALO.DAT holds records: its first count is asked for.
    std::string options = night == 1 ? "--new-only --count-from-start" : "--new-only";
    ProgramRun expected = runProgram(crlf, options);
    ProgramRun run = runProgram(lf, options);
    EXPECT_EQ(expected.status, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(lf.read("VENKALO.DAT"), crlf.read("VENKALO.DAT"));
    EXPECT_EQ(lf.exists("VENKALO.BAK"), crlf.exists("VENKALO.BAK"));
    if (night == 1) {
      firstNight = crlf.read("VENKALO.DAT");
    } else {
      EXPECT_NE(crlf.read("VENKALO.DAT"), firstNight) << "the second night counted nothing";
    }
  }
}

}  // namespace
}  // namespace venkalo
