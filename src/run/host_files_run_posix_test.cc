// Whole runs through a shell (environment prefixes, POSIX paths): this host only.
// Files as a Linux host holds them, run as a process: LF line ends in the
// files a sysop edits, and drive letters mapped to the host's directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

using test::ProgramRun;
using test::runProgram;
using test::TestBoard;
namespace fs = std::filesystem;

// A CR is dropped only when an LF follows at once; a lone CR, or one that is the last byte, is
// kept. The size check comes before text[i + 1], so the last byte never looks past the end.
std::string withLf(std::string text) {
  std::string lf;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lf += text[i];
  }
  return lf;
}

const std::string kConfiguration = "12-01-26\r\nLOGS\\CALLER\r\n2\r\nEX:HIDDEN\r\n";
// The fields are name, times used, minutes used, last visit, first visit. Quotes keep the comma of
// "A,B" and the leading blank of " LEAD" inside the name. HIDDEN is the door that the EX: item
// above excludes.
const std::string kStatistics =
    "MAIL, 4 , 30 ,12-01-26,11-20-26\r\n"
    "\"A,B\", 2 , 9 ,12-01-26,11-25-26\r\n"
    "\" LEAD\", 1 , 3 ,11-30-26,11-30-26\r\n"
    "HIDDEN, 7 , 70 ,12-01-26,11-01-26\r\n";

// One call with one door visit. The minutes counted come from the two clock times, not from the
// Minutes Used figure: 10:00 to 10:20 gives 20, although the text says 9.
std::string log(const std::string& door, const std::string& at, const std::string& back) {
  return "12-02-26 (" + at + ") (1) A CALLER\r\n      Opened Door (" + door + ") at " + at +
         "\r\n      Back from DOS at " + back + "\r\n      Minutes Used: 9\r\n" +
         "12-02-26 (" + back + ") (1) A CALLER Off Normally\r\n" + std::string(62, '*') + "\r\n";
}

// The logs keep CR LF on both boards, so a difference between two runs can come only from the
// configuration or the statistics file. The lower-case log names also need a lookup that ignores
// case, since the configuration says LOGS\CALLER.
void writeBoard(TestBoard& board, bool lfOnly) {
  fs::create_directories(board.dir() / "logs");
  board.write("VENKALO.CFG", lfOnly ? withLf(kConfiguration) : kConfiguration);
  board.write("VENKALO.DAT", lfOnly ? withLf(kStatistics) : kStatistics);
  board.write("logs/caller1", log("MAIL", "10:00", "10:20") + log("A,B", "11:00", "11:05"));
  board.write("logs/caller2", log("HIDDEN", "09:00", "09:30") + log("NEW", "12:00", "12:01"));
}

TEST(HostFilesRunTest, LfLineEndsGiveTheSameReportAndStatistics) {
  TestBoard crlf;
  TestBoard lf;
  writeBoard(crlf, false);
  writeBoard(lf, true);
  ProgramRun a = runProgram(crlf);
  ProgramRun b = runProgram(lf, "--verbose");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  // MAIL had 4 uses and 30 minutes; the visit from 10:00 to 10:20 makes it 5 and 50, printed
  // without an hour figure.
  EXPECT_NE(a.out.find("\xB3MAIL            5     :50"), std::string::npos) << a.out;
  // LF input is saved with CR LF, so both files end up equal. The record of A,B becomes 2 + 1 = 3
  // uses and 9 + 5 = 14 minutes; its last visit moves to the log's day and its first stays.
  EXPECT_EQ(crlf.read("VENKALO.DAT"), lf.read("VENKALO.DAT"));
  EXPECT_NE(crlf.read("VENKALO.DAT").find("\"A,B\", 3 , 14 ,12-02-26,11-25-26\r\n"), std::string::npos);
  EXPECT_FALSE(crlf.exists("VENKALO.BAK"));
  EXPECT_FALSE(lf.exists("VENKALO.BAK"));
  EXPECT_EQ(a.err, "");
  EXPECT_NE(b.err.find("VENKALO.CFG: LF line ends; read with each LF as a line end"), std::string::npos)
      << b.err;
  EXPECT_NE(b.err.find("VENKALO.DAT: LF line ends"), std::string::npos) << b.err;
}

// The lines of a configuration whose line ends are mixed run together: the
// run says so.
TEST(HostFilesRunTest, MixedLineEndsAreTold) {
  TestBoard board;
  // The first CR stands after the 3, so date, path and node count form one item and EX:MAIL is the
  // second.
  board.write("VENKALO.CFG", "12-21-26\nMAIN\\CALLER\n3\r\nEX:MAIL\r\n");
  ProgramRun run = runProgram(board);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("VENKALO.CFG: line ends mixed: a CR in the first 64 KiB, and LFs "
                         "without a CR before them; those LFs end no line"),
            std::string::npos)
      << run.err;
}

// A board whose configuration names its logs as the board's DOS side does:
// C:\PCB\MAIN\CALLER, with C: the board's directory "dosc" on this host.
class DriveRunTest : public ::testing::Test {
 protected:
  // "Pcb/main" differs in case from the configured PCB\MAIN, so a plain lookup would miss it.
  // "wrong" stays empty: a run that takes its mapping from there finds no log.
  void SetUp() override {
    fs::create_directories(board_.dir() / "dosc/Pcb/main");
    fs::create_directories(board_.dir() / "wrong");
    board_.write("dosc/Pcb/main/caller1", log("MAIL", "10:00", "10:20"));
  }
  void configure(const std::string& basePath) {
    board_.write("VENKALO.CFG", "12-01-26\r\n" + basePath + "\r\n1\r\n");
  }
  // This holds only for a single count into a fresh file: one use, 20 minutes, both dates the
  // log's day. Counting the same log twice would give 2 and 40.
  bool visitCounted() { return board_.read("VENKALO.DAT") == "MAIL, 1 , 20 ,12-02-26,12-02-26\r\n"; }
  std::string root(const std::string& name) { return (board_.dir() / name).string(); }

  TestBoard board_;
};

TEST_F(DriveRunTest, TheLogsAreFoundUnderTheMappedDrive) {
  struct Case {
    const char* what;
    std::string basePath;
    std::string options;
    std::string prefix;
    bool logInTheBoard = false;  // the log also at pcb/main/CALLER1 in the board itself
  };
  // Where two directories are given, the unwanted one is "wrong", so choosing it shows up as a
  // visit not counted. The last case leaves its extra log in the shared board, which is why it
  // stands at the end.
  const Case cases[] = {
      {"by the option", "C:\\PCB\\MAIN\\CALLER", "--drive C:=" + root("dosc"), ""},
      {"by the option, a relative directory", "C:\\PCB\\MAIN\\CALLER", "--drive=c:=dosc", ""},
      {"by the environment", "C:\\PCB\\MAIN\\CALLER", "", "VENKALO_DRIVES='D:=" + root("wrong") + ";C:=" + root("dosc") + "'"},
      {"the option wins over the environment", "C:\\PCB\\MAIN\\CALLER", "--drive C:=dosc",
       "VENKALO_DRIVES='C:=" + root("wrong") + "'"},
      {"a path rooted without a letter lies on C:", "\\PCB\\MAIN\\CALLER", "--drive C:=dosc", ""},
      {"another letter's mapping leaves C: alone", "PCB\\MAIN\\CALLER", "--drive D:=dosc/pcb/..", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.basePath);
    if (c.logInTheBoard) {
      fs::create_directories(board_.dir() / "pcb/main");
      board_.write("pcb/main/CALLER1", log("MAIL", "10:00", "10:20"));
    }
    // Without this the visits of earlier cases would add up, and visitCounted() would fail from
    // the second case on.
    fs::remove(board_.dir() / "VENKALO.DAT");
    ProgramRun run = runProgram(board_, c.options, c.prefix);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(visitCounted()) << board_.read("VENKALO.DAT");
    EXPECT_EQ(run.err, "");
  }
}

// With --verbose, a drive that maps to a directory is told first, from
// where it was given, then the run as usual.
TEST_F(DriveRunTest, VerboseTellsEachMapping) {
  configure("C:\\PCB\\MAIN\\CALLER");
  const struct {
    std::string options;
    std::string prefix;
    std::string from;
  } cases[] = {
      {"-v --drive C:=dosc", "", "--drive"},
      {"-v", "VENKALO_DRIVES='C:=" + root("dosc") + "'", "VENKALO_DRIVES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    fs::remove(board_.dir() / "VENKALO.DAT");
    ProgramRun run = runProgram(board_, c.options, c.prefix);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "venkalo: " + c.from + ": C: = " + root("dosc") + "; paths on C: resolve under it\n"
                       "venkalo: VENKALO.DAT: not found; the statistics start empty\n"
                       "venkalo: " + root("dosc") + "/Pcb/main/caller1: node 1: 6 lines read, 1 visit "
                       "recorded, 20 minutes; read to its end\n"
                       "venkalo: VENKALO.DAT: 1 record saved; the new file is in place\n");
    EXPECT_TRUE(visitCounted());
  }
}

TEST_F(DriveRunTest, ARelativeDirectoryIsTakenFromTheRunsDirectory) {
  configure("C:\\PCB\\MAIN\\CALLER");
  // The program starts in / and -C brings it back to the board. "dosc" must therefore be resolved
  // after that change; taken from the starting directory it would mean /dosc.
  ProgramRun run = runProgram(board_, "-C '" + board_.dir().string() + "' --drive C:=dosc", "cd / &&");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(visitCounted()) << run.err;
}

TEST_F(DriveRunTest, WithoutAMappingTheDiagnosticSaysHowThePathWasResolved) {
  configure("C:\\PCB\\MAIN\\CALLER");
  const std::pair<std::string, std::string> cases[] = {
      {"", "/PCB/MAIN/CALLER1: the configured caller log is not found, resolved with C: dropped: "
           "no drive mapping for C:, which --drive C:=DIR gives; no visit is counted"},
      {"--drive C:=missing", "is not a directory; paths on C: resolve under it all the same"},
  };
  for (const auto& [options, told] : cases) {
    SCOPED_TRACE(options);
    ProgramRun run = runProgram(board_, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    EXPECT_FALSE(visitCounted());
  }
}

// A drive entry not of the form X:=DIR maps nothing, so the board's paths on
// that drive could lead to another board's logs: on the command line it is a
// usage error; in VENKALO_DRIVES it is told and fails --strict. Blanks
// around ";" and "=" are taken.
TEST_F(DriveRunTest, AMalformedDriveEntryIsNotPassedOver) {
  configure("C:\\PCB\\MAIN\\CALLER");
  const std::string good = "C:=" + root("dosc");
  const struct {
    std::string options;
    std::string prefix;
    int status;
    const char* told;  // standard error holds this
    bool counted;
  } cases[] = {
      {"--drive C=dosc", "", 2, "venkalo: option '--drive' takes X:=DIR, not 'C=dosc' (usage: ", false},
      {"--strict --drive " + good + " --drive D:", "", 2, "not 'D:' (usage: ", false},
      {"", "VENKALO_DRIVES='" + good + ";junk'", 0,
       "venkalo: VENKALO_DRIVES: drive entry 'junk' is not of the form X:=DIR; it maps no drive", true},
      {"--strict", "VENKALO_DRIVES='C=" + root("dosc") + "'", 1, "drive entry 'C=", false},
      {"--strict", "VENKALO_DRIVES='" + good + ";junk'", 1, "nothing is saved", false},
      {"--strict", "VENKALO_DRIVES=' C: = " + root("dosc") + " ;  D:=/ ; '", 0, "", true},
      // Empty entries, as a doubled or a last ';' leaves them, are no mistake.
      {"--strict", "VENKALO_DRIVES='" + good + ";;'", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix + " " + c.options);
    fs::remove(board_.dir() / "VENKALO.DAT");
    ProgramRun run = runProgram(board_, c.options, c.prefix);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    if (c.told[0] == '\0') EXPECT_EQ(run.err, "");
    EXPECT_EQ(visitCounted(), c.counted) << run.err;
  }
}


// What the scan tells of a log, and the log that VENKALO.POS names, are
// the files under the mapped drive.
TEST_F(DriveRunTest, TheLogIsNamedWhereTheMappedDriveHasIt) {
  configure("C:\\PCB\\MAIN\\CALLER");
  const std::string logPath = root("dosc") + "/Pcb/main/caller1";
  board_.write("dosc/Pcb/main/caller1", "      Opened Door (MAIL at 10:00\r\n");
  ProgramRun stopped = runProgram(board_, "--drive C:=dosc");
  EXPECT_NE(stopped.err.find("venkalo: " + logPath + ", line 1: node 1: the scan stopped early"), std::string::npos)
      << stopped.err;

  board_.write("dosc/Pcb/main/caller1", log("MAIL", "10:00", "10:20"));
  fs::remove(board_.dir() / "VENKALO.DAT");
  ProgramRun first = runProgram(board_, "--new-only --drive C:=dosc");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(visitCounted());
  EXPECT_NE(board_.read("VENKALO.POS").find(" log " + logPath + "\r\n"), std::string::npos)
      << board_.read("VENKALO.POS");
  // The log has gained nothing since the first run, so the count must stay at 1. If the name kept
  // in VENKALO.POS did not match the log, the visit would be counted again.
  ProgramRun second = runProgram(board_, "--new-only --drive C:=dosc");
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(visitCounted()) << board_.read("VENKALO.DAT");
}

// A log that grows faster than it can be read (a node writing, a sparse
// file made larger again and again) is read up to the size it had when the
// run opened it: the run ends, with the visits it had then.
TEST(HostFilesRunTest, ALogGrowingWhileItIsReadEndsItsRead) {
  TestBoard board;
  board.write("VENKALO.CFG", "12-01-26\r\nCALLER\r\n1\r\n");
  board.write("CALLER1", test::doorVisit("12-02-26", "DOOR1"));
  std::string dir = board.dir().string();
  std::string command =
      "cd '" + dir + "' && { ( while [ ! -e STOP ]; do truncate -s +64M CALLER1; sleep 0.01; done ) "
      ">/dev/null 2>&1 & timeout 30 '" VENKALO_BINARY "' </dev/null >report 2>errors; echo $? "
      ">status; touch STOP; wait; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(test::readFile(board.dir() / "status"), "0\n") << test::readFile(board.dir() / "errors");
  EXPECT_NE(test::readFile(board.dir() / "report").find("DOOR1"), std::string::npos);
  fs::remove(board.dir() / "CALLER1");
}

}  // namespace
}  // namespace venkalo
