// Kept logs that a sysop's tools change between nights, through the
// program over several runs: rewritten with the other line ends, restored
// from an older copy, written without cut lines, and a VENKALO.POS written
// by the version before this one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

using test::TestBoard;
namespace fs = std::filesystem;

// The times used that VENKALO.DAT holds for `door`, 0 when it has none.
int timesUsed(TestBoard& board, const std::string& door) {
  std::string dat = board.read("VENKALO.DAT");
  std::size_t at = dat.rfind(door + ", ", 0) == 0 ? 0 : dat.find("\n" + door + ", ");
  if (at == std::string::npos) return 0;
  if (at > 0) at++;
  return std::stoi(dat.substr(at + door.size() + 2));
}

std::string withLf(const std::string& bytes) {
  std::string lf;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') lf += bytes[i];
  }
  return lf;
}

// A call on `node` to `door`, of its own caller, ended by the cut line.
std::string call(int node, const std::string& caller, const std::string& door,
                 const std::string& lineEnd = "\r\n") {
  std::string n = std::to_string(node);
  return "01-05-27 (10:00) (" + n + ") " + caller + lineEnd + "      Opened Door (" + door +
         ") at 10:00" + lineEnd + "      Back from DOS at 10:07" + lineEnd +
         "      Minutes Used: 8" + lineEnd + "01-05-27 (10:08) (" + n + ") " + caller +
         " Off Normally" + lineEnd + std::string(62, '*') + lineEnd;
}

void copyExampleBoard(TestBoard& board) {
  for (const fs::directory_entry& entry : fs::directory_iterator(VENKALO_SOURCE_DIR "/examples/board")) {
    fs::copy(entry.path(), board.dir() / entry.path().filename(), fs::copy_options::recursive);
  }
  fs::remove(board.dir() / "VENKALO.DAT");
}

std::size_t timesFound(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
  return count;
}

TEST(KeptLogChangesRunTest, ALogRewrittenWithLfEndsThenWrittenOnCountsEachCallOnce) {
  TestBoard board;
  copyExampleBoard(board);
  ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  ASSERT_EQ(timesUsed(board, "LORD"), 3);
  ASSERT_EQ(timesUsed(board, "BRE"), 2);
  board.write("logs/CALLER2", withLf(board.read("logs/CALLER2")));  // sed -i 's/\r$//'
  ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  EXPECT_EQ(timesUsed(board, "LORD"), 3);
  EXPECT_EQ(timesUsed(board, "BRE"), 2);
  EXPECT_EQ(timesFound(board.out(), "CALLER2"), 1u) << board.out();
  EXPECT_NE(board.out().find("rewritten with the other line ends"), std::string::npos) << board.out();
  board.write("logs/CALLER2", board.read("logs/CALLER2") + call(2, "NEW CALLER", "LORD", "\n"));
  ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  EXPECT_EQ(timesUsed(board, "LORD"), 4);
  EXPECT_EQ(timesUsed(board, "BRE"), 2);
  EXPECT_EQ(board.out().find("CALLER2"), std::string::npos) << board.out();
}

// A CR inside a line survives the rewrite to LF: the log then reads with
// CR LF line ends, and its LF-ended separator lines are no cut lines. Its
// offset is not carried; VENKALO.POS stays readable night after night.
TEST(KeptLogChangesRunTest, ALogLeftWithMixedLineEndsIsNotCarriedOver) {
  TestBoard board;
  board.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n1\r\n");
  std::string log = call(1, "A\rCALLER", "A");
  for (int i = 0; i < 20; ++i) log += call(1, "CALLER " + std::to_string(i), "B");
  board.write("CALLER1", log);
  ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  board.write("CALLER1", withLf(board.read("CALLER1")) + call(1, "NEW CALLER", "C", "\n"));
  ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  EXPECT_EQ(board.out().find("rewritten with the other line ends"), std::string::npos) << board.out();
  board.write("CALLER1", board.read("CALLER1") + call(1, "LAST CALLER", "D"));
  ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  EXPECT_EQ(board.out().find("VENKALO.POS line"), std::string::npos) << board.out();
  EXPECT_LE(timesUsed(board, "B"), 20);
}

// Node 1's log put back as it was one run ago, the node then writing on:
// the call written after it counts once, those counted before not again.
// The copy was taken at the end of a call, or inside one in progress.
TEST(KeptLogChangesRunTest, ALogRestoredOneRunOldThenWrittenOnCountsTheNewCallOnce) {
  const std::string kInProgress = "01-05-27 (11:00) (1) LATE CALLER\r\n      Opened Door (LATE) at 11:00\r\n";
  const struct {
    const char* what;
    std::string inProgress;  // the part of a call the copy holds
  } cases[] = {{"copied at the end of a call", ""}, {"copied inside a call", kInProgress}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    board.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n1\r\n");
    std::string log;
    for (int i = 0; i < 30; ++i) log += call(1, "CALLER " + std::to_string(i), "A");
    board.write("CALLER1", log + c.inProgress);
    ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    const std::string copy = board.read("CALLER1");
    std::string rest = c.inProgress.empty() ? call(1, "LATE CALLER", "LATE")
                                            : "      Back from DOS at 11:05\r\n01-05-27 (11:06) (1) LATE CALLER Off Normally\r\n" +
                                                  std::string(62, '*') + "\r\n";
    board.write("CALLER1", copy + rest);
    ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    ASSERT_EQ(timesUsed(board, "LATE"), 1);
    board.write("CALLER1", copy + call(1, "NEXT CALLER", "NEXT"));
    EXPECT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    EXPECT_EQ(timesUsed(board, "NEXT"), 1);
    EXPECT_EQ(timesUsed(board, "LATE"), 1);
    EXPECT_EQ(timesUsed(board, "A"), 30);
    EXPECT_NE(board.out().find("are taken as counted"), std::string::npos) << board.out();
    if (!c.inProgress.empty()) {
      EXPECT_NE(board.out().find("the rest of a call counted before, are passed over"), std::string::npos)
          << board.out();
    }
    board.write("CALLER1", board.read("CALLER1") + call(1, "LAST CALLER", "LAST"));
    EXPECT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    EXPECT_EQ(timesUsed(board, "NEXT"), 1);
    EXPECT_EQ(timesUsed(board, "LAST"), 1);
  }
}

// A copy older than the calls VENKALO.POS keeps prints of: nothing in it is
// recognised. The node is passed over with the sysop's choices and their
// costs, and no door goes above its true count over the next two runs.
TEST(KeptLogChangesRunTest, ALogRestoredFromACopyTooOldIsPassedOverNeverCountedTwice) {
  TestBoard board;
  board.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n1\r\n");
  std::string log;
  for (int i = 0; i < 30; ++i) log += call(1, "CALLER " + std::to_string(i), "A");
  board.write("CALLER1", log);
  ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  const std::string copy = board.read("CALLER1");
  for (const char* door : {"B", "C", "D"}) {
    board.write("CALLER1", board.read("CALLER1") + call(1, std::string("CALLER ") + door, door));
    ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  }
  board.write("CALLER1", copy + call(1, "CALLER E", "E"));
  EXPECT_EQ(board.run("", "--new-only --strict"), 1) << board.out();
  EXPECT_NE(board.out().find("to take the log as counted from now, run venkalo --mark-counted=1 once"),
            std::string::npos)
      << board.out();
  EXPECT_NE(board.out().find("to count it from its start, run venkalo --new-only --count-from-start=1 "
                             "once (the calls in it counted before are then counted again)"),
            std::string::npos)
      << board.out();
  for (int night = 0; night < 2; ++night) {
    board.write("CALLER1", board.read("CALLER1") + call(1, "CALLER F" + std::to_string(night), "F"));
    board.run("", "--new-only");
    EXPECT_LE(timesUsed(board, "A"), 30);
    for (const char* door : {"B", "C", "D", "E"}) EXPECT_LE(timesUsed(board, door), 1) << door;
    EXPECT_LE(timesUsed(board, "F"), night + 1);
  }
  // The first choice taken: the log as it is now counted, the next call once.
  ASSERT_EQ(board.run("", "--mark-counted=1"), 0) << board.out();
  board.write("CALLER1", board.read("CALLER1") + call(1, "CALLER G", "G"));
  EXPECT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  EXPECT_EQ(timesUsed(board, "G"), 1);
  EXPECT_LE(timesUsed(board, "A"), 30);
}

// 1,200 lines of 64 bytes and no cut line: told without -v, naming the log,
// and a strict run fails. A night on which no log grew tells nothing of cut
// lines, with -v either.
TEST(KeptLogChangesRunTest, ALogWithoutCutLinesIsToldAndANightWithoutGrowthIsNot) {
  TestBoard board;
  board.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n2\r\n");
  std::string log;
  for (int i = 0; i < 1200; ++i) {
    std::string line = "19:05 [1] CALLER " + std::to_string(i) + " logged on node 1";
    log += line + std::string(62 - line.size(), ' ') + "\r\n";
  }
  ASSERT_EQ(log.size(), 1200u * 64);
  board.write("CALLER1", log);
  board.write("CALLER2", call(2, "A CALLER", "A") + "01-05-27 (12:00) (2) B CALLER\r\n");
  EXPECT_EQ(board.run("", "--new-only --strict"), 1) << board.out();
  EXPECT_NE(board.out().find("venkalo: CALLER1: node 1: no call in its 76800 bytes after byte 0 has ended "
                             "with the board's separator line"),
            std::string::npos)
      << board.out();
  EXPECT_NE(board.out().find("a plain run (without --new-only) counts it"), std::string::npos);
  EXPECT_EQ(board.out().find("CALLER2"), std::string::npos) << board.out();

  TestBoard quiet;
  quiet.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n1\r\n");
  quiet.write("CALLER1", call(1, "A CALLER", "A") + "01-05-27 (12:00) (1) B CALLER\r\n");
  ASSERT_EQ(quiet.run("", "--new-only"), 0) << quiet.out();
  EXPECT_EQ(quiet.run("", "--new-only --strict -v"), 0) << quiet.out();
  EXPECT_EQ(quiet.out().find("cut line"), std::string::npos) << quiet.out();
  EXPECT_EQ(quiet.out().find("separator"), std::string::npos) << quiet.out();
}

// VENKALO.POS as the version before this one wrote it (no counts of lines,
// no prints of calls): a CR LF and an LF log that grew are counted on once,
// none passed over.
TEST(KeptLogChangesRunTest, AnUpgradeNightCountsOnFromTheOlderFile) {
  TestBoard board;
  board.write("VENKALO.CFG", "01-01-27\r\nCALLER\r\n2\r\n");
  board.write("CALLER1", call(1, "A CALLER", "A") + call(1, "B CALLER", "B"));
  board.write("CALLER2", withLf(call(2, "C CALLER", "C")));
  ASSERT_EQ(board.run("", "--new-only"), 0) << board.out();
  std::string positions = board.read("VENKALO.POS");
  std::string older;
  for (std::size_t at = 0; at < positions.size();) {
    std::size_t end = positions.find("\r\n", at) + 2;
    std::string line = positions.substr(at, end - at);
    if (line.rfind("#lines ", 0) != 0 && line.rfind("#calls ", 0) != 0) older += line;
    at = end;
  }
  ASSERT_NE(older, positions);
  board.write("VENKALO.POS", older);
  board.write("CALLER1", board.read("CALLER1") + call(1, "D CALLER", "A"));
  board.write("CALLER2", board.read("CALLER2") + withLf(call(2, "E CALLER", "C")));
  EXPECT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  EXPECT_EQ(timesUsed(board, "A"), 2);
  EXPECT_EQ(timesUsed(board, "B"), 1);
  EXPECT_EQ(timesUsed(board, "C"), 2);
  EXPECT_EQ(board.out().find("passed over"), std::string::npos) << board.out();
  EXPECT_NE(board.read("VENKALO.POS").find("#lines 2 "), std::string::npos);
}

}  // namespace
}  // namespace venkalo
