// The whole program, run as a process in a scratch board directory.
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/test_board.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

using RunTest = test::ProgramTest;

// The bytes are in the report's own character set: \xB3 is the vertical bar of code page 437. A
// hex escape runs on over following hex digits, so the space after it is what ends it here.
const char kHeaderLines[] =
    "    VENKALO 1.3 \xB3 09/17/92\r\n"
    "    Latest Updates available at the VENKALO project\r\n";

TEST_F(RunTest, WithoutConfigurationOnlyTheMessage) {
  board_.write("VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  EXPECT_EQ(run(), 0);
  // An exact match, so not even the report's header may precede the message.
  EXPECT_EQ(out_, "VENKALO.CFG file not found\r\n");
  EXPECT_EQ(board_.read("VENKALO.DAT"), "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  // One directory entry means that VENKALO.DAT alone remains: no lock, backup or new file stays
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board_.dir()), std::filesystem::directory_iterator()), 1);
}

TEST_F(RunTest, EmptyConfigurationReportsAndSavesTheStatistics) {
  board_.write("VENKALO.CFG", "");
  board_.write("VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  EXPECT_EQ(run(), 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test. With an
  // empty configuration nothing follows "Node(s) ".
  EXPECT_EQ(out_.rfind(std::string("    PCBoard  DOOR  Statistics  Reporting for Node(s) \r\n") +
                           kHeaderLines, 0), 0u)
      << out_;
  // 345 minutes print as 5:45. The file holds the last date before the first; the report shows
  // them the other way round.
  EXPECT_NE(out_.find("\xB3GAMES          12    5:45   01-05-92   09-16-92   254"),
            std::string::npos)
      << out_;
  EXPECT_EQ(board_.read("VENKALO.DAT"), "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
}

// 40000 is above 32767, the largest int16_t. The header still prints the configured text, while
// the visit in CALLER1 must leave no row for X.
TEST_F(RunTest, NodeCountBeyondSixteenBitsReadsNoLog) {
  board_.write("VENKALO.CFG", "01-01-92\r\nCALLER\r\n40000\r\n");
  board_.write("CALLER1",
            "01-02-92 (10:00) (1) A B\r\n      Opened Door (X) at 10:00\r\n"
            "      Back from DOS at 10:05\r\nend\r\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.rfind("    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  40000\r\n", 0),
            0u);
  EXPECT_EQ(board_.read("VENKALO.DAT"), "");
}

// 2.5 becomes 2, so two of the three identical logs count: 2 visits of 5 minutes give "X, 2 , 10".
// Rounding up would give 3 and 15.
TEST_F(RunTest, NodeCountRoundsHalvesToEven) {
  board_.write("VENKALO.CFG", "01-01-92\r\nCALLER\r\n2.5\r\n");
  const char* log = "01-02-92 (10:00) (1) A B\r\n      Opened Door (X) at 10:00\r\n"
                    "      Back from DOS at 10:05\r\nend\r\n";
  for (const char* name : {"CALLER1", "CALLER2", "CALLER3"}) board_.write(name, log);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.rfind("    PCBoard  DOOR  Statistics  Reporting for Node(s) 1 -  2.5\r\n", 0),
            0u);
  EXPECT_EQ(board_.read("VENKALO.DAT"), "X, 2 , 10 ,01-02-92,01-02-92\r\n");
}

// The example board, run twice: the second run counts the same logs again,
// so the statistics accumulate. Report and statistics file byte for byte.
TEST_F(RunTest, ExampleBoardTwice) {
  const std::filesystem::path source = VENKALO_SOURCE_DIR "/examples";
  // Entry by entry: into an existing directory, a copy of the directory
  // itself fails on Windows.
  for (const auto& entry : std::filesystem::directory_iterator(source / "board")) {
    std::filesystem::copy(entry.path(), board_.dir() / entry.path().filename(),
                          std::filesystem::copy_options::recursive);
  }
  // The board is not reset between passes: pass 2 loads what pass 1 saved, so a wrong first save
  // can fail both.
  for (const char* pass : {"1", "2"}) {
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out_, test::readFile(source / "expected" / ("REPORT" + std::string(pass) + ".BBS")))
        << "run " << pass;
    EXPECT_EQ(board_.read("VENKALO.DAT"),
              test::readFile(source / "expected" / ("VENKALO" + std::string(pass) + ".DAT")))
        << "run " << pass;
  }
}

// A times used so small that it reads as 0 loads and is saved as 0; since
// it is not written as a count, it is told and the old file is kept.
TEST_F(RunTest, ATinyTimesUsedLoadsAsZero) {
  const std::string old = "LORD,.01E-999999,10,01-02-92,01-02-92\r\n";
  board_.write("VENKALO.CFG", "01-01-92\r\nCALLER\r\n1\r\n");
  board_.write("VENKALO.DAT", old);
  board_.write("CALLER1", "");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(board_.read("VENKALO.DAT"), "LORD, 0 , 10 ,01-02-92,01-02-92\r\n");
  EXPECT_EQ(board_.read("VENKALO.BAK"), old);
  EXPECT_EQ(err_,
            withSystemLineEnds("venkalo: VENKALO.DAT, record 1: the times used '.01E-999999' is not "
                               "written as a count: it is read as 0; the value stands; a copy of the "
                               "file is kept as VENKALO.BAK when the statistics are saved\n"));
}

// The save clears the new files that a run which died left beside
// VENKALO.DAT, named NAME.<digits>-<digits>.new, and no file named
// otherwise.
TEST_F(RunTest, TheSaveRemovesOnlyWhatARunLeft) {
  board_.write("VENKALO.CFG", "01-01-92\r\nCALLER\r\n1\r\n");
  board_.write("VENKALO.DAT", "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
  board_.write("VENKALO.DAT.4242-0.new", "left by a run");
  const char* others[] = {"VENKALO.DAT.-5.new", "VENKALO.DAT.5-.new", "VENKALO.DAT.12.new",
                          "VENKALO.DAT.-.new"};
  for (const char* name : others) board_.write(name, name);
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(board_.exists("VENKALO.DAT.4242-0.new"));
  for (const char* name : others) {
    EXPECT_EQ(board_.read(name), name);
  }
  EXPECT_EQ(board_.read("VENKALO.DAT"), "GAMES, 12 , 345 ,09-16-92,01-05-92\r\n");
}

}  // namespace
}  // namespace venkalo
