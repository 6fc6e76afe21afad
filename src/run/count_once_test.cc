// The count-once mode through the program: what the next run does with a
// log that grew, was rotated, edited or went missing, with a damaged line
// of VENKALO.POS, and after a save that stopped between its two files.
#include "run/count_once.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "run/run_driver.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/test_board.h"
#include "textio/os_file_wrapper.h"
#include "textio/system_line_ends.h"

namespace venkalo {
namespace {

using test::TestBoard;
namespace fs = std::filesystem;

const char kNewOnly[] = "--new-only";

// One door visit ended by the board's cut line; each call a caller of its
// own, as no two calls of a board are the same bytes.
std::string visit(const std::string& door) {
  static int calls = 0;
  std::string call = test::doorVisit("01-02-92", door);
  std::string name = "CALLER" + std::to_string(++calls);
  for (std::size_t at = call.find("CALLER"); at != std::string::npos; at = call.find("CALLER", at + name.size())) {
    call.replace(at, 6, name);
  }
  return call;
}

std::string visits(const std::string& door, int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += visit(door);
  return log;
}

// A call that has begun and not ended: no cut line after it yet.
const std::string kCallInProgress =
    "01-02-92 (11:00) (1) A CALLER\r\n      Opened Door (A) at 11:00\r\n";

// Where the first line of `text` that begins with `start` begins; npos
// when none does.
std::size_t lineBeginning(const std::string& text, const std::string& start) {
  if (text.rfind(start, 0) == 0) return 0;
  std::size_t at = text.find("\n" + start);
  return at == std::string::npos ? at : at + 1;
}

// The times used that VENKALO.DAT holds for `door`, -1 when it has none.
int timesUsed(const std::string& dat, const std::string& door) {
  std::size_t at = lineBeginning(dat, door + ", ");
  if (at == std::string::npos) return -1;
  return std::stoi(dat.substr(at + door.size() + 2));
}

// The line of VENKALO.POS for `node`, empty when it has none.
std::string nodeLine(const std::string& positions, int node) {
  std::size_t at = lineBeginning(positions, "node " + std::to_string(node) + " ");
  if (at == std::string::npos) return "";
  return positions.substr(at, positions.find("\r\n", at) - at);
}

// Two nodes in `dir`: node 1's log of forty visits to door A (more than the
// 4 KiB whose hash marks a log's start), node 2's of one to door B.
void layTwoNodes(const fs::path& dir) {
  test::writeFile(dir / "VENKALO.CFG", "01-01-92\r\nCALLER\r\n2\r\n");
  test::writeFile(dir / "CALLER1", visits("A", 40));
  test::writeFile(dir / "CALLER2", visit("B"));
}

class CountOnceTest : public ::testing::Test {
 protected:
  void SetUp() override { layTwoNodes(board_.dir()); }
  void append(const std::string& name, const std::string& bytes) {
    board_.write(name, board_.read(name) + bytes);
  }
  int times(const std::string& door) const { return timesUsed(board_.read("VENKALO.DAT"), door); }

  TestBoard board_;
};

TEST_F(CountOnceTest, EachVisitIsCountedOnceOverRuns) {
  append("CALLER2", kCallInProgress);
  ASSERT_EQ(board_.run("", kNewOnly), 0) << board_.out();
  EXPECT_EQ(times("A"), 40);
  EXPECT_EQ(times("B"), 1);
  EXPECT_NE(nodeLine(board_.read("VENKALO.POS"), 1), "");

  // Nothing new: nothing counted. Node 2's call in progress is still open.
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(times("A"), 40);
  EXPECT_EQ(times("B"), 1);

  // The call ends; node 1 gains a visit.
  append("CALLER2", "      Back from DOS at 11:05\r\n" + std::string(14, '*') + "\r\n");
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(times("A"), 42);  // the one in node 2's log, and node 1's
  EXPECT_EQ(times("B"), 1);
}

// What the run after the first does when, between them, node 1's log or
// its line changes; each log also gains one visit. Node 2 always goes on.
TEST_F(CountOnceTest, WhatTheNextRunDoesWithAChangedLogOrLine) {
  const struct {
    const char* what;
    std::function<void(TestBoard&)> change;
    int timesOfA;            // after the second run
    const char* told;        // a diagnostic holds this, or nullptr for none
    bool lineKept;           // node 1's line of VENKALO.POS as the change left it
  } cases[] = {
      {"the log only grew", [](TestBoard&) {}, 41, nullptr, false},
      {"rotated in place: a new log in the same file",
       [](TestBoard& b) { b.write("CALLER1", visits("A", 2)); }, 43, "emptied in place", false},
      {"rotated: a new file in its place",
       [](TestBoard& b) {
         b.write("CALLER1.NEW", visits("A", 2));
         fs::rename(b.dir() / "CALLER1.NEW", b.dir() / "CALLER1");
       },
       43, "rotated", false},
      {"edited: the last line counted changed",
       [](TestBoard& b) {
         std::string log = b.read("CALLER1");
         log[log.size() - 5] = '-';
         b.write("CALLER1", log);
       },
       40, "edited", true},
      // Inside its last call but one: the calls before it are recognised,
      // the rest of that call passed over, the call written after it counted.
      {"cut short, then written on",
       [](TestBoard& b) {
         std::string log = b.read("CALLER1");
         b.write("CALLER1", log.substr(0, log.size() - 300));
       },
       41, "the rest of a call counted before, are passed over", false},
      {"its line damaged",
       [](TestBoard& b) {
         std::string positions = b.read("VENKALO.POS");
         std::size_t at = positions.find("node 1 offset ");
         ASSERT_NE(at, std::string::npos) << positions;
         positions.insert(at + 14, 1, 'x');
         b.write("VENKALO.POS", positions);
       },
       40, "VENKALO.POS line", true},
      {"its log missing", [](TestBoard& b) { fs::remove(b.dir() / "CALLER1"); }, 40, nullptr,
       true},
#ifndef _WIN32
      // Only node 1 is passed over: node 2 is counted and saved.
      {"its log a link loop: it cannot be opened",
       [](TestBoard& b) {
         fs::remove(b.dir() / "CALLER1");
         fs::create_symlink("CALLER1", b.dir() / "CALLER1");
       },
       40, "CALLER1: node 1: the log cannot be opened", true},
#endif
  };
  for (const auto& c : cases) {
    TestBoard board;
    layTwoNodes(board.dir());
    ASSERT_EQ(board.run("", kNewOnly), 0) << c.what;
    c.change(board);
    std::string before = nodeLine(board.read("VENKALO.POS"), 1);
    ASSERT_NE(before, "") << c.what;
    if (fs::is_regular_file(fs::symlink_status(board.dir() / "CALLER1"))) {
      board.write("CALLER1", board.read("CALLER1") + visit("A"));
    }
    board.write("CALLER2", board.read("CALLER2") + visit("B"));
    ASSERT_EQ(board.run("", kNewOnly), 0) << c.what;
    std::string dat = board.read("VENKALO.DAT");
    EXPECT_EQ(timesUsed(dat, "A"), c.timesOfA) << c.what;
    EXPECT_EQ(timesUsed(dat, "B"), 2) << c.what;
    std::string after = board.read("VENKALO.POS");
    if (c.lineKept) {
      EXPECT_NE(after.find(before), std::string::npos) << c.what << ":\n" << after;
    } else {
      EXPECT_NE(nodeLine(after, 1), before) << c.what;
    }
    if (c.told) {
      EXPECT_NE(board.out().find(c.told), std::string::npos) << c.what << ":\n" << board.out();
    } else {
      EXPECT_EQ(board.out().find("venkalo: "), std::string::npos) << c.what << ":\n" << board.out();
    }
  }
}

const char kFirstCount[] =
    "venkalo: VENKALO.POS: not found: a first count; every caller log is counted from its "
    "start\n";

// A log rewritten with the other line ends, each way, is the log counted:
// the count goes on from the same line, and the change is told once. One
// whose last call counted also changed is a new log, counted from its start.
TEST_F(CountOnceTest, ALogRewrittenWithOtherLineEndsGoesOnFromTheSameLine) {
  auto lf = [](std::string log) {
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at)) {
      log.erase(at, 1);
    }
    return log;
  };
  auto crLf = [](std::string log) {
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 2)) {
      log.insert(at, 1, '\r');
    }
    return log;
  };
  auto toldOfCaller1 = [](const std::string& out) {
    std::size_t lines = 0;
    for (std::size_t at = out.find("venkalo: CALLER1"); at != std::string::npos;
         at = out.find("venkalo: CALLER1", at + 1)) {
      lines++;
    }
    return lines;
  };
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("CALLER1", lf(board_.read("CALLER1") + visit("A")));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_NE(board_.out().find("CALLER1: node 1: rewritten with the other line ends since the last run"),
            std::string::npos)
      << board_.out();
  EXPECT_EQ(toldOfCaller1(board_.out()), 1u) << board_.out();
  EXPECT_EQ(times("A"), 41);
  ASSERT_EQ(board_.run("", kNewOnly), 0);  // nothing new: nothing told, nothing counted
  EXPECT_EQ(toldOfCaller1(board_.out()), 0u) << board_.out();
  EXPECT_EQ(times("A"), 41);
  board_.write("CALLER1", crLf(board_.read("CALLER1")) + visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(toldOfCaller1(board_.out()), 1u) << board_.out();
  EXPECT_EQ(times("A"), 42);
  // The last call counted edited as well: not the log counted.
  TestBoard edited;
  layTwoNodes(edited.dir());
  ASSERT_EQ(edited.run("", kNewOnly), 0);
  std::string log = lf(edited.read("CALLER1"));
  log[log.size() - 40] = 'Z';
  edited.write("CALLER1", log + lf(visit("A")));
  ASSERT_EQ(edited.run("", kNewOnly), 0);
  EXPECT_NE(edited.out().find("node 1: its line ends changed from CR LF to LF"), std::string::npos)
      << edited.out();
  EXPECT_EQ(timesUsed(edited.read("VENKALO.DAT"), "A"), 40 + 41);
}

// What a run tells of ten lines of VENKALO.POS that name no node, from
// line `first` on.
std::string tenJunkLinesFrom(int first) {
  std::string told;
  for (int line = first; line < first + 10; ++line) {
    told += "venkalo: VENKALO.POS line " + std::to_string(line) +
            ": not a line of this file; it names no node: every node without a line is passed over\n";
  }
  return told;
}

// Every line on standard error of a --new-only run, in order: after a
// first run when `countedBefore`, and what `change` did to the board.
TEST(CountOnceWordsTest, EachBoardTellsExactlyTheseLines) {
  const struct {
    const char* what;
    bool countedBefore;
    std::function<void(TestBoard&)> change;
    std::string err;
    bool needsLinks = false;
  } cases[] = {
      {"no VENKALO.POS: a first count", false, [](TestBoard&) {}, kFirstCount},
      {"a shorter log in node 1's place, by a new file", true,
       [](TestBoard& b) {
         b.write("CALLER1.NEW", test::doorVisit("01-03-92", "A"));
         fs::rename(b.dir() / "CALLER1.NEW", b.dir() / "CALLER1");
       },
       "venkalo: CALLER1: node 1: shorter than its start was when it was counted (rotated or "
       "replaced); counted from its start\n"},
      {"node 1's log emptied in place and written again", true,
       [](TestBoard& b) { b.write("CALLER1", test::doorVisit("01-03-92", "A")); },
       "venkalo: CALLER1: node 1: emptied in place and written again (the same file, without "
       "the calls counted before); counted from its start; what it held between the last run "
       "and its emptying cannot be known and is not counted\n"},
      {"a record added to VENKALO.DAT by hand", true,
       [](TestBoard& b) {
         b.write("VENKALO.DAT", b.read("VENKALO.DAT") + "Z, 1 , 1 ,01-02-92,01-02-92\r\n");
         b.write("CALLER1", b.read("CALLER1") + visit("A"));
       },
       "venkalo: VENKALO.POS: VENKALO.DAT is neither the file its last save wrote nor the one "
       "before it (edited or restored); the offsets of the last save hold\n"},
      {"VENKALO.POS a directory", false,
       [](TestBoard& b) { fs::create_directory(b.dir() / "VENKALO.POS"); },
       "venkalo: VENKALO.POS: cannot be read (Path/File access error: is a directory), and what is counted "
       "depends on it; no log is counted and nothing is saved; the report shows the statistics as they stand\n"},
      // VENKALO.POS is never reached through a link, dangling or not.
      {"VENKALO.POS a dangling link", false,
       [](TestBoard& b) { fs::create_symlink("nowhere/offsets", b.dir() / "VENKALO.POS"); },
       "venkalo: VENKALO.POS: cannot be read (Path/File access error: a symbolic link, which is not followed), "
       "and what is counted depends on it; no log is counted and nothing is saved; the report shows the "
       "statistics as they stand\n",
       true},
      {"twelve lines of junk: ten are named, the rest counted", true,
       [](TestBoard& b) {
         std::string junk;
         for (int i = 1; i <= 12; ++i) junk += "junk " + std::to_string(i) + "\r\n";
         b.write("VENKALO.POS", junk + b.read("VENKALO.POS"));
       },
       tenJunkLinesFrom(1) + "venkalo: VENKALO.POS: 2 more damaged lines, not named one by one; each is taken "
                             "as those named are\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (c.needsLinks) continue;  // a link needs a privilege there
#endif
    TestBoard board;
    layTwoNodes(board.dir());
    if (c.countedBefore) {
      test::ProgramRun first = test::runProgram(board, kNewOnly);
      ASSERT_EQ(first.err, withSystemLineEnds(kFirstCount));
    }
    c.change(board);
    test::ProgramRun run = test::runProgram(board, kNewOnly);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, withSystemLineEnds(c.err));  // CR LF on Windows
  }
}

// A caller's bytes that stop the scan inside a call of node 1's log: the
// visit before it counts once, the rest of that call never, and the call
// after it at the next run. Not a --strict failure.
TEST(CountOnceStopTest, AStopInsideACallPassesOverThatCallOnly) {
  const std::string kBrokenOpening = "      Opened Door (BROKEN at 10:00\r\n";
  const struct {
    const char* what;
    std::string stop;   // put into the call
    std::string after;  // the text of the call that the stop goes right after
    std::string marks;  // the stop's first bytes: where it is told to be
    int timesOfC;       // the call's own visit, to door C, comes before the stop or not
  } cases[] = {
      {"a 0x1A byte in the caller's name", "\x1a", "01-02-92 (10:00) (1) A CA", "\x1a", -1},
      {"an opening line without its \")\", on the call's second line", "\r\n" + kBrokenOpening,
       "01-02-92 (10:00) (1) A CA", kBrokenOpening, -1},
      {"an opening line without its \")\", on the call's sixth line", "      Opened Door (C at 12:00\r\n",
       "Off Normally\r\n", "      Opened Door (C at 12:00\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    layTwoNodes(board.dir());
    std::string stopped = visit("C");
    stopped.insert(stopped.find(c.after) + c.after.size(), c.stop);
    std::string log = visit("A") + stopped + visit("D");
    board.write("CALLER1", log);
    ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    std::string dat = board.read("VENKALO.DAT");
    EXPECT_EQ(timesUsed(dat, "A"), 1);
    EXPECT_EQ(timesUsed(dat, "B"), 1);
    EXPECT_EQ(timesUsed(dat, "C"), c.timesOfC);
    EXPECT_EQ(timesUsed(dat, "D"), -1);
    // Told once: at the file's line that holds the stop, with the byte the
    // count ends before and the end of the call passed over.
    const std::size_t stopAt = log.find(c.marks, visit("A").size());
    const long stopLine = 1 + static_cast<long>(std::count(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(stopAt), '\n'));
    const std::string why = c.stop == "\x1a" ? "a 0x1A byte (a DOS end of file) with more of the log behind it"
                                             : "an opening line without \")\"";
    std::size_t callEnd = visit("A").size() + stopped.size();
    EXPECT_NE(board.out().find(withSystemLineEnds(
                  "venkalo: CALLER1, line " + std::to_string(stopLine) + ": node 1: the scan stopped early at " +
                  why + "; the visits before byte " + std::to_string(stopAt) +
                  " are counted; the rest of the call it is in, up to byte " + std::to_string(callEnd) +
                  " (the end of the next cut line), is never counted, and the next run counts on from the call "
                  "after it\n")),
              std::string::npos)
        << board.out();
    EXPECT_EQ(board.out().find("stopped early"), board.out().rfind("stopped early")) << board.out();
    EXPECT_EQ(nodeLine(board.read("VENKALO.POS"), 1).rfind(
                  "node 1 offset " + std::to_string(callEnd) + " ", 0),
              0u);

    ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    dat = board.read("VENKALO.DAT");
    EXPECT_EQ(timesUsed(dat, "A"), 1);
    EXPECT_EQ(timesUsed(dat, "C"), c.timesOfC);
    EXPECT_EQ(timesUsed(dat, "D"), 1);
    EXPECT_EQ(board.out().find("venkalo: "), std::string::npos) << board.out();
  }
}

// VENKALO.POS as a binary from before the last calls were kept wrote it:
// the lines "call", "file", "before-call" and "before-file" taken out.
std::string withoutNewLines(const std::string& positions) {
  std::string kept;
  std::size_t at = 0;
  while (at < positions.size()) {
    std::size_t end = positions.find('\n', at) + 1;
    std::string line = positions.substr(at, end - at);
    if (line.rfind("call ", 0) != 0 && line.rfind("file ", 0) != 0 &&
        line.rfind("before-", 0) != 0) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

// A VENKALO.POS written before is read as it stands: nothing counted
// again, nothing told; the next save adds the new lines.
TEST_F(CountOnceTest, AnOlderPositionFileRecountsNothing) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string old = withoutNewLines(board_.read("VENKALO.POS"));
  ASSERT_EQ(old.find("call "), std::string::npos);
  ASSERT_NE(nodeLine(old, 1), "");
  board_.write("VENKALO.POS", old);
  std::string dat = board_.read("VENKALO.DAT");
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  EXPECT_EQ(board_.out().find("venkalo: "), std::string::npos) << board_.out();
  EXPECT_EQ(board_.read("VENKALO.DAT"), dat);
  append("CALLER1", test::doorVisit("01-03-92", "A"));
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  EXPECT_EQ(times("A"), 41);
  EXPECT_NE(board_.read("VENKALO.POS").find("\r\ncall 1 "), std::string::npos);
  EXPECT_NE(board_.read("VENKALO.POS").find("\r\nfile 1 "), std::string::npos);
}

// The oldest calls deleted from node 1's log, in place or by a new file
// (as an editor saves it): the count goes on after the last call counted.
TEST(CountOnceTrimTest, ATrimmedStartIsCountedOnAfterTheLastCall) {
  for (bool newFile : {false, true}) {
    SCOPED_TRACE(newFile ? "by a new file" : "in place");
    TestBoard board;
    layTwoNodes(board.dir());
    std::string log;
    for (int day = 1; day <= 40; ++day) {
      log += test::doorVisit("01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-92", "A");
    }
    board.write("CALLER1", log);
    ASSERT_EQ(board.run("", kNewOnly), 0);
    std::string trimmed = log.substr(log.size() / 2);
    trimmed = trimmed.substr(trimmed.find(std::string(62, '*') + "\r\n") + 64);
    trimmed += test::doorVisit("02-01-92", "A");
    if (newFile) {
      board.write("CALLER1.NEW", trimmed);
      fs::rename(board.dir() / "CALLER1.NEW", board.dir() / "CALLER1");
    } else {
      board.write("CALLER1", trimmed);
    }
    ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
    EXPECT_EQ(timesUsed(board.read("VENKALO.DAT"), "A"), 41);
    EXPECT_NE(board.out().find("venkalo: CALLER1: node 1: the last call counted is no longer where "
                               "it was, but found once at another place"),
              std::string::npos)
        << board.out();
  }
}

// Node 1's log rotated by a rename while a call was in progress: the node
// ends that call in the renamed file and starts a new log (at once, or a
// run later). The end of the call is counted once, from the renamed file,
// then the new log from its start.
TEST(CountOnceRenameTest, ARenamedLogIsFollowedToItsEnd) {
  const std::string kCallEnd = "      Back from DOS at 11:20\r\n      Minutes Used: 21\r\n" +
                               std::string(62, '*') + "\r\n";
  for (bool newLogAtOnce : {true, false}) {
    for (const char* folder : {"", "old/"}) {
      SCOPED_TRACE(std::string(newLogAtOnce ? "a new log at once" : "a new log a run later") +
                   ", renamed into '" + folder + "'");
      TestBoard board;
      layTwoNodes(board.dir());
      board.write("CALLER1", board.read("CALLER1") + kCallInProgress);
      ASSERT_EQ(board.run("", kNewOnly), 0);
      fs::create_directories(board.dir() / "old");
      fs::path renamed = board.dir() / (std::string(folder) + "CALLER1.1");
      fs::rename(board.dir() / "CALLER1", renamed);
      std::ofstream(renamed, std::ios::binary | std::ios::app) << kCallEnd;
      if (newLogAtOnce) board.write("CALLER1", test::doorVisit("01-03-92", "D"));
      ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
      EXPECT_NE(board.out().find("node 1: the log it counted, renamed to this name (found by its "
                                 "identity, its last call counted in place); counted from byte"),
                std::string::npos)
          << board.out();
      if (!newLogAtOnce) {
        board.write("CALLER1", test::doorVisit("01-03-92", "D"));
        ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
      }
      ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
      std::string dat = board.read("VENKALO.DAT");
      EXPECT_EQ(timesUsed(dat, "A"), 41);  // the call in progress, once
      EXPECT_EQ(timesUsed(dat, "D"), 1);
    }
  }
}

// Which files the next run takes for node 1's log, renamed away: the file
// the log became (by its identity, holding the last call counted), even when
// it has not grown since; not a copy of it, nor a file deeper than one
// folder down. A log taken is told and its end counted from it; otherwise
// node 1 starts its new log, and the end of the call in progress is lost.
TEST(CountOnceRenameTest, OnlyTheFileTheLogBecameIsTaken) {
  const std::string kCallEnd = "      Back from DOS at 11:20\r\n" + std::string(62, '*') + "\r\n";
  const struct {
    const char* what;
    bool inProgress;  // the log ends in a call in progress, which ends in the file it became
    std::function<void(const fs::path& dir)> move;
    bool taken;
  } cases[] = {
      {"renamed before it grew", false,
       [](const fs::path& dir) { fs::rename(dir / "CALLER1", dir / "CALLER1.1"); }, true},
      {"moved one folder down", true,
       [](const fs::path& dir) {
         fs::create_directories(dir / "old");
         fs::rename(dir / "CALLER1", dir / "old" / "CALLER1.1");
       },
       true},
      {"moved two folders down", true,
       [](const fs::path& dir) {
         fs::create_directories(dir / "old" / "older");
         fs::rename(dir / "CALLER1", dir / "old" / "older" / "CALLER1.1");
       },
       false},
      // The copy holds the same bytes, the last call among them, but is
      // another file; it is alone in its folder.
      {"copied, then replaced", true,
       [](const fs::path& dir) {
         fs::create_directories(dir / "old");
         fs::copy_file(dir / "CALLER1", dir / "old" / "CALLER1.1");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    layTwoNodes(board.dir());
    if (c.inProgress) board.write("CALLER1", board.read("CALLER1") + kCallInProgress);
    ASSERT_EQ(board.run("", kNewOnly), 0);
    c.move(board.dir());
    for (const auto& entry : fs::recursive_directory_iterator(board.dir())) {
      if (c.inProgress && entry.path().filename() == "CALLER1.1") {
        std::ofstream(entry.path(), std::ios::binary | std::ios::app) << kCallEnd;
      }
    }
    // A new file under the old name, made before the old one goes: it
    // cannot take the old one's identity.
    board.write("CALLER1.NEW", test::doorVisit("01-03-92", "D"));
    fs::rename(board.dir() / "CALLER1.NEW", board.dir() / "CALLER1");
    test::ProgramRun run = test::runProgram(board, "--new-only");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("the log it counted, renamed to this name") != std::string::npos, c.taken)
        << run.err;
    std::string dat = board.read("VENKALO.DAT");
    EXPECT_EQ(timesUsed(dat, "A"), c.taken && c.inProgress ? 41 : 40);
    EXPECT_EQ(timesUsed(dat, "D"), 1);
  }
}

// A board of one node whose log was renamed away and not started again:
// the renamed log is the log found, so --strict saves its count.
TEST(CountOnceRenameTest, TheRenamedLogIsALogFound) {
  TestBoard board;
  test::writeFile(board.dir() / "VENKALO.CFG", "01-01-92\r\nCALLER\r\n1\r\n");
  board.write("CALLER1", visits("A", 40) + kCallInProgress);
  ASSERT_EQ(board.run("", kNewOnly), 0);
  fs::rename(board.dir() / "CALLER1", board.dir() / "CALLER1.OLD");
  std::ofstream(board.dir() / "CALLER1.OLD", std::ios::binary | std::ios::app)
      << "      Back from DOS at 11:20\r\n" << std::string(62, '*') << "\r\n";
  ASSERT_EQ(board.run("", "--new-only --strict"), 0) << board.out();
  EXPECT_EQ(timesUsed(board.read("VENKALO.DAT"), "A"), 41);
}

// A log emptied in place (the same file) and written again: counted from
// its start, told with what cannot be known.
TEST_F(CountOnceTest, ALogEmptiedInPlaceIsCountedFromItsStart) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("CALLER1", test::doorVisit("01-03-92", "D"));
  test::ProgramRun run = test::runProgram(board_, "--new-only --strict");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("venkalo: CALLER1: node 1: emptied in place and written again (the same "
                         "file, without the calls counted before); counted from its start; what "
                         "it held between the last run and its emptying cannot be known and is "
                         "not counted"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(times("D"), 1);
  EXPECT_EQ(times("A"), 40);
}

// The missing log comes back grown: its count goes on from its offset.
TEST_F(CountOnceTest, AMissingLogIsCountedOnWhenItReturns) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string log = board_.read("CALLER1");
  fs::remove(board_.dir() / "CALLER1");
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("CALLER1", log + visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(times("A"), 41);
}

// A save that wrote VENKALO.POS and stopped before replacing VENKALO.DAT:
// the next run counts that save's visits once, as if it had finished.
TEST_F(CountOnceTest, ACrashBetweenTheTwoReplacements) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  append("CALLER1", visit("A"));
  append("CALLER2", visit("B") + kCallInProgress);
  std::string oldDat = board_.read("VENKALO.DAT");
  TestBoard finished;
  // Entry by entry: into an existing directory, a copy of the directory
  // itself fails on Windows.
  for (const auto& entry : fs::directory_iterator(board_.dir())) {
    fs::copy(entry.path(), finished.dir() / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  ASSERT_EQ(finished.run("", kNewOnly), 0);
  // The crash: the new VENKALO.POS in place, VENKALO.DAT still the old one.
  board_.write("VENKALO.POS", finished.read("VENKALO.POS"));
  ASSERT_EQ(board_.read("VENKALO.DAT"), oldDat);

  for (TestBoard* board : {&board_, &finished}) {
    board->write("CALLER1", board->read("CALLER1") + visit("A"));
  }
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_NE(board_.out().find("stopped before VENKALO.DAT was replaced"), std::string::npos)
      << board_.out();
  ASSERT_EQ(finished.run("", kNewOnly), 0);
  EXPECT_EQ(board_.read("VENKALO.DAT"), finished.read("VENKALO.DAT"));
  EXPECT_EQ(times("A"), 42);
  EXPECT_EQ(times("B"), 2);
}

// VENKALO.DAT restored from a backup: the offsets of the last save hold, so
// the visits it counted are not counted again.
TEST_F(CountOnceTest, ARestoredStatisticsFileKeepsTheLastOffsets) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("VENKALO.DAT", "A, 30 , 300 ,01-02-92,01-02-92\r\n");
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_NE(board_.out().find("neither the file its last save wrote"), std::string::npos)
      << board_.out();
  EXPECT_EQ(times("A"), 31);
}

// VENKALO.DAT restored from before the last run, then --recount-last: that
// run's statistics come back byte for byte, and a second recount counts
// nothing again; logs that grew since add what they gained.
TEST_F(CountOnceTest, RecountLastGivesTheLastRunBack) {
  const char kRecount[] = "--new-only --recount-last --strict";
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string before = board_.read("VENKALO.DAT");
  append("CALLER1", visit("A"));
  append("CALLER2", visit("B") + kCallInProgress);
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string lastRun = board_.read("VENKALO.DAT");

  board_.write("VENKALO.DAT", before);
  test::ProgramRun recount = test::runProgram(board_, kRecount);
  EXPECT_EQ(recount.status, 0);
  EXPECT_EQ(recount.err,
            withSystemLineEnds("venkalo: VENKALO.POS: VENKALO.DAT is not what the last save wrote (restored); "
            "each log is counted again from where the last run started counting it\n"));
  EXPECT_EQ(board_.read("VENKALO.DAT"), lastRun);

  recount = test::runProgram(board_, kRecount);
  EXPECT_EQ(recount.status, 0);
  EXPECT_EQ(recount.err,
            withSystemLineEnds("venkalo: VENKALO.POS: VENKALO.DAT is what the last save wrote: the last run's part "
            "is counted in it; nothing is counted again; only what the logs gained since is "
            "counted\n"));
  EXPECT_EQ(board_.read("VENKALO.DAT"), lastRun);

}

// The same restore when each log gained a visit since the last run: the
// recount gives that run's visits and the new ones, each once.
TEST_F(CountOnceTest, RecountLastAlsoCountsWhatCameSince) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string before = board_.read("VENKALO.DAT");
  append("CALLER1", visit("A"));
  append("CALLER2", visit("B") + kCallInProgress);
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("VENKALO.DAT", before);
  append("CALLER1", visit("A"));
  append("CALLER2", "      Back from DOS at 11:05\r\n" + std::string(14, '*') + "\r\n");
  ASSERT_EQ(board_.run("", "--new-only --recount-last --strict"), 0) << board_.out();
  EXPECT_EQ(times("A"), 43);  // 40, the last run's, node 1's new one, node 2's call
  EXPECT_EQ(times("B"), 2);
}

// Nothing to count again: no VENKALO.POS, or one without the record of a
// save. Nothing is counted or saved, and --strict fails.
TEST_F(CountOnceTest, RecountLastWithoutARecordSavesNothing) {
  const struct {
    const char* what;
    const char* positions;  // nullptr: no VENKALO.POS
    const char* err;
  } cases[] = {
      {"no VENKALO.POS", nullptr,
       "venkalo: VENKALO.POS: not found: no count of a last run to count again; with "
       "--recount-last no log is counted and nothing is saved\n"},
      {"no record of a save", "# nothing\r\n",
       "venkalo: VENKALO.POS: holds no readable record of its last save: no count to count "
       "again; with --recount-last no log is counted and nothing is saved\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    layTwoNodes(board.dir());
    board.write("VENKALO.DAT", "A, 3 , 30 ,01-02-92,01-02-92\r\n");
    if (c.positions) board.write("VENKALO.POS", c.positions);
    test::ProgramRun run = test::runProgram(board, "--new-only --recount-last --strict");
    EXPECT_EQ(run.status, 1);
    std::string err = withSystemLineEnds(c.err);
    EXPECT_EQ(run.err.substr(0, err.size()), err);
    EXPECT_EQ(board.read("VENKALO.DAT"), "A, 3 , 30 ,01-02-92,01-02-92\r\n");
    EXPECT_EQ(fs::exists(board.dir() / "VENKALO.POS"), c.positions != nullptr);
    EXPECT_FALSE(fs::exists(board.dir() / "VENKALO.BAK"));
  }
}

// VENKALO.DAT restored with the VENKALO.POS saved beside it: the count goes
// on from that copy's offsets, each visit since then counted once.
TEST_F(CountOnceTest, BothFilesRestoredTogetherCountWhatCameSince) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string dat = board_.read("VENKALO.DAT");
  std::string positions = board_.read("VENKALO.POS");
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  board_.write("VENKALO.DAT", dat);
  board_.write("VENKALO.POS", positions);
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(board_.out().find("venkalo: "), std::string::npos) << board_.out();
  EXPECT_EQ(times("A"), 42);
}

// Boards whose plain runs counted the logs already switch without a recount.
// Its report shows the statistics as loaded, as the plain run left them.
TEST_F(CountOnceTest, MarkCountedCountsNothingAndTheNextRunOnlyWhatIsNew) {
  ASSERT_EQ(board_.run(), 0);
  std::string dat = board_.read("VENKALO.DAT");
  std::string report = board_.out();
  append("CALLER2", kCallInProgress);
  ASSERT_EQ(board_.run("", "--mark-counted --strict"), 0) << board_.out();
  EXPECT_EQ(board_.out().find("venkalo: "), std::string::npos) << board_.out();
  EXPECT_EQ(board_.out(), report);
  EXPECT_EQ(board_.read("VENKALO.DAT"), dat);
  EXPECT_NE(nodeLine(board_.read("VENKALO.POS"), 2), "");
  append("CALLER1", visit("A"));
  append("CALLER2", "      Back from DOS at 11:05\r\n" + std::string(14, '*') + "\r\n");
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(times("A"), 42);
  EXPECT_EQ(times("B"), 1);
}

// Without the options the file is only noticed: every log counts whole.
TEST_F(CountOnceTest, APlainRunTellsOfTheFileAndLeavesIt) {
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string positions = board_.read("VENKALO.POS");
  ASSERT_EQ(board_.run(), 0);
  EXPECT_NE(board_.out().find("venkalo: VENKALO.POS: found"), std::string::npos) << board_.out();
  EXPECT_EQ(times("A"), 80);
  EXPECT_EQ(board_.read("VENKALO.POS"), positions);
}

// VENKALO.POS cannot be read: no log is counted and nothing saved.
TEST_F(CountOnceTest, APositionFileThatCannotBeReadSavesNothing) {
  board_.write("VENKALO.DAT", "A, 3 , 30 ,01-02-92,01-02-92\r\n");
  fs::create_directory(board_.dir() / "VENKALO.POS");
  EXPECT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_NE(board_.out().find("venkalo: VENKALO.POS: cannot be read (Path/File access error: is a directory)"),
            std::string::npos)
      << board_.out();
  EXPECT_EQ(board_.read("VENKALO.DAT"), "A, 3 , 30 ,01-02-92,01-02-92\r\n");
  EXPECT_TRUE(fs::is_directory(board_.dir() / "VENKALO.POS"));
}

// VENKALO.POS padded with lines that are not its own to `size` bytes.
std::string paddedPositions(const std::string& positions, std::size_t size) {
  std::string padded = positions;
  while (padded.size() + 64 <= size) padded += "junk that no run wrote, nor a sysop kept " + std::string(20, 'x') + "\r\n";
  padded += std::string(size - padded.size() - 2, 'y') + "\r\n";
  return padded;
}

// A board of two nodes reads a VENKALO.POS of up to 1 MiB and 512 bytes;
// one larger is not read, by any mode that reads it: nothing is counted or
// saved, --strict exits 1. Within the bound the file is read, its damaged
// lines kept, and what the run writes is under half the bound.
TEST_F(CountOnceTest, APositionFileOverItsBoundIsNotRead) {
  constexpr std::size_t kBound = 1024 * 1024 + 2 * 256;
  ASSERT_EQ(board_.run("", kNewOnly), 0) << board_.out();
  const std::string positions = board_.read("VENKALO.POS");
  const char* modes[] = {"--new-only --strict", "--mark-counted --strict",
                         "--new-only --recount-last --strict"};
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    board_.write("VENKALO.POS", paddedPositions(positions, kBound + 1));
    std::string dat = board_.read("VENKALO.DAT");
    std::string before = board_.read("VENKALO.POS");
    append("CALLER1", visit("A"));
    EXPECT_EQ(board_.run("", mode), 1);
    EXPECT_NE(board_.out().find("VENKALO.POS: holds at least 1049089 bytes, more than the 1049088 a "
                                "board of 2 nodes keeps in it"),
              std::string::npos)
        << board_.out().substr(0, 2000);
    EXPECT_EQ(board_.read("VENKALO.DAT"), dat);
    EXPECT_EQ(board_.read("VENKALO.POS"), before);
  }
  board_.write("VENKALO.POS", paddedPositions(positions, kBound));
  int a = times("A");
  EXPECT_EQ(board_.run("", kNewOnly), 0) << board_.out().substr(0, 2000);
  EXPECT_EQ(times("A"), a + 3);  // the three visits the refused runs left
  std::string written = board_.read("VENKALO.POS");
  EXPECT_LT(written.size(), kBound / 2);
  EXPECT_NE(board_.out().find(" more damaged lines than the run keeps in memory; they are taken as "
                              "those kept, and left out when the file is written"),
            std::string::npos);
  EXPECT_NE(written.find("junk that no run wrote"), std::string::npos);
  EXPECT_NE(nodeLine(written, 1), "");
}

// A dry run decides as a real one would and writes neither file.
TEST_F(CountOnceTest, ADryRunWritesNeitherFile) {
  ASSERT_EQ(board_.run("", "--new-only --dry-run"), 0);
  EXPECT_FALSE(board_.exists("VENKALO.POS"));
  EXPECT_FALSE(board_.exists("VENKALO.DAT"));
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  std::string positions = board_.read("VENKALO.POS");
  std::string dat = board_.read("VENKALO.DAT");
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", "--new-only -n"), 0);
  EXPECT_EQ(board_.read("VENKALO.POS"), positions);
  EXPECT_EQ(board_.read("VENKALO.DAT"), dat);
  ASSERT_EQ(board_.run("", kNewOnly), 0);
  EXPECT_EQ(times("A"), 41);
}

// A node passed over for the sysop to resolve fails a strict run, which
// then saves nothing, the other nodes' visits included; a log rotated,
// counted from its start, does not.
TEST_F(CountOnceTest, StrictFailsOnlyForANodePassedOver) {
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  board_.write("CALLER2", visits("B", 2));
  EXPECT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  std::string log = board_.read("CALLER1");
  log[log.size() - 5] = '-';  // the last line counted edited
  board_.write("CALLER1", log);
  board_.write("CALLER2", board_.read("CALLER2") + visits("B", 1));
  const std::string dat = board_.read("VENKALO.DAT");
  const std::string positions = board_.read("VENKALO.POS");
  EXPECT_EQ(board_.run("", "--new-only --strict"), 1) << board_.out();
  EXPECT_EQ(board_.read("VENKALO.DAT"), dat);
  EXPECT_EQ(board_.read("VENKALO.POS"), positions);
  EXPECT_FALSE(board_.exists("VENKALO.BAK"));
  EXPECT_NE(board_.out().find("nothing is saved: VENKALO.DAT and VENKALO.POS are left as they were"),
            std::string::npos)
      << board_.out();
}

// The system's side, but for the calls that change files: the nth of them
// fails, and with `crash` every one after it too, as if the program had
// stopped there (nothing more reaches the disk). A remove is no change here:
// the clean-up of a failed save's new file happens in either case.
class FailingFiles : public OsFilesWrapper {
 public:
  FailingFiles(int failAt, bool crash)
      : OsFilesWrapper(systemFiles()), failAt_(failAt), crash_(crash) {}
  int changes() const { return changes_; }

  OsAnswer openForWriting(const std::string& p, FileHandle& f) override {
    return change() ? target().openForWriting(p, f) : failure();
  }
  OsAnswer createNew(const std::string& p, unsigned m, FileHandle& f) override {
    return change() ? target().createNew(p, m, f) : failure();
  }
  OsAnswer write(FileHandle f, const char* d, std::size_t s, std::size_t& c) override {
    return change() ? target().write(f, d, s, c) : failure();
  }
  OsAnswer truncate(FileHandle f) override { return change() ? target().truncate(f) : failure(); }
  OsAnswer setPermissions(FileHandle f, unsigned m) override {
    return change() ? target().setPermissions(f, m) : failure();
  }
  OsAnswer setOwner(FileHandle f, const FileStatus& like) override {
    return change() ? target().setOwner(f, like) : failure();
  }
  OsAnswer sync(FileHandle f) override { return change() ? target().sync(f) : failure(); }
  OsAnswer rename(const std::string& a, const std::string& b) override {
    return change() ? target().rename(a, b) : failure();
  }
  OsAnswer syncDirectory(const std::string& p) override {
    return change() ? target().syncDirectory(p) : failure();
  }
  OsAnswer openForWritingHere(const std::string& p, FileHandle& f) override {
    return change() ? target().openForWritingHere(p, f) : failure();
  }
  void reserveStandardHandles() override {}
  void ignoreWriteSignals() override {}
  bool screenIsTerminal() override { return false; }
  void writeToScreen(std::string_view) override {}

 private:
  static OsAnswer failure() { return OsAnswer::failed(OsReason::kDeviceFault); }
  bool change() {
    ++changes_;
    return crash_ ? changes_ < failAt_ : changes_ != failAt_;
  }

  int failAt_;
  bool crash_;
  int changes_ = 0;
};

// One --new-only run in this process, on the board in the working directory.
void runNewOnly() {
  FileHandle out = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(out, 0);
  Options options;
  options.newOnly = true;
  RunDriver(out).run(options);
  ::close(out);
}

// Whichever call of a save fails, or wherever the program stops in it, the
// run after it leaves every visit counted once.
TEST(CountOnceFaultTest, NoFaultInTheSaveLosesOrDoublesAVisit) {
  for (bool crash : {false, true}) {
    for (int failAt = 1;; ++failAt) {
      test::ScratchDirectory scratch;
      layTwoNodes(scratch.path());
      runNewOnly();
      test::writeFile("CALLER1", test::readFile("CALLER1") + visit("A"));
      test::writeFile("CALLER2", test::readFile("CALLER2") + visit("B") + kCallInProgress);
      FailingFiles failing(failAt, crash);
      {
        UseOsFiles useFailing(failing);
        runNewOnly();
      }
      runNewOnly();
      std::string dat = test::readFile("VENKALO.DAT");
      EXPECT_EQ(timesUsed(dat, "A"), 41) << "crash " << crash << ", call " << failAt << ":\n" << dat;
      EXPECT_EQ(timesUsed(dat, "B"), 2) << "crash " << crash << ", call " << failAt;
      if (failing.changes() < failAt) break;  // the save made fewer calls: all were tried
    }
  }
}


// The first count-once run on a board whose VENKALO.DAT plain runs have
// filled: with no node line to go on from, counting every log from its start
// would count their visits again. The run counts and saves nothing, fails
// --strict, and names both ways on; each way then does what it says.
TEST(FirstCountTest, ABoardCountedByPlainRunsIsNotCountedAgain) {
  const struct {
    const char* what;
    std::function<void(TestBoard&)> before;  // after the plain run
  } boards[] = {
      {"no VENKALO.POS", [](TestBoard&) {}},
      {"a VENKALO.POS of damaged lines only", [](TestBoard& b) { b.write("VENKALO.POS", "node 1 junk\r\n"); }},
  };
  for (const auto& c : boards) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    layTwoNodes(board.dir());
    ASSERT_EQ(test::runProgram(board).status, 0);
    ASSERT_EQ(timesUsed(board.read("VENKALO.DAT"), "A"), 40);
    c.before(board);
    std::string dat = board.read("VENKALO.DAT");
    bool positions = board.exists("VENKALO.POS");
    std::string pos = positions ? board.read("VENKALO.POS") : "";
    test::ProgramRun refused = test::runProgram(board, "--new-only --strict");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(board.read("VENKALO.DAT"), dat);
    EXPECT_EQ(board.exists("VENKALO.BAK"), false);
    EXPECT_EQ(board.exists("VENKALO.POS"), positions);
    if (positions) EXPECT_EQ(board.read("VENKALO.POS"), pos);
    for (const char* told : {"counting them from their start would count those visits again",
                             "nothing is counted or saved", "venkalo --mark-counted",
                             "venkalo --new-only --count-from-start", "a list of nodes"}) {
      EXPECT_NE(refused.err.find(told), std::string::npos) << told << "\n" << refused.err;
    }
    EXPECT_EQ(refused.err.find("VENKALO.BAK"), std::string::npos) << refused.err;
    // Without --strict the run ends 0, and still changes nothing.
    EXPECT_EQ(test::runProgram(board, "--new-only").status, 0);
    EXPECT_EQ(board.read("VENKALO.DAT"), dat);
  }

  // Marked: what the logs hold is taken as counted; only later visits count.
  TestBoard marked;
  layTwoNodes(marked.dir());
  ASSERT_EQ(test::runProgram(marked).status, 0);
  ASSERT_EQ(test::runProgram(marked, "--mark-counted --strict").status, 0);
  marked.write("CALLER1", marked.read("CALLER1") + visit("A"));
  ASSERT_EQ(test::runProgram(marked, "--new-only --strict").status, 0);
  EXPECT_EQ(timesUsed(marked.read("VENKALO.DAT"), "A"), 41);
  EXPECT_EQ(timesUsed(marked.read("VENKALO.DAT"), "B"), 1);

  // Counted from the start: the visits the plain run counted count again,
  // as the sysop was told.
  TestBoard recounted;
  layTwoNodes(recounted.dir());
  ASSERT_EQ(test::runProgram(recounted).status, 0);
  ASSERT_EQ(test::runProgram(recounted, "--new-only --count-from-start --strict").status, 0);
  EXPECT_EQ(timesUsed(recounted.read("VENKALO.DAT"), "A"), 80);
  EXPECT_EQ(timesUsed(recounted.read("VENKALO.DAT"), "B"), 2);
  // Only some nodes named: the others would still be counted from their
  // start unasked, so the run still refuses.
  TestBoard partly;
  layTwoNodes(partly.dir());
  ASSERT_EQ(test::runProgram(partly).status, 0);
  std::string dat = partly.read("VENKALO.DAT");
  EXPECT_EQ(test::runProgram(partly, "--new-only --count-from-start=1 --strict").status, 1);
  EXPECT_EQ(partly.read("VENKALO.DAT"), dat);
  EXPECT_EQ(test::runProgram(partly, "--new-only --count-from-start=1-2 --strict").status, 0);
  EXPECT_EQ(timesUsed(partly.read("VENKALO.DAT"), "A"), 80);
}

// Logs all emptied between two count-once runs leave VENKALO.POS without a
// node line, but with the record of its last save: the next run is no first
// count, and counts what the logs gained.
TEST_F(CountOnceTest, EmptiedLogsAreNoFirstCount) {
  ASSERT_EQ(board_.run("", kNewOnly), 0) << board_.out();
  board_.write("CALLER1", "");
  board_.write("CALLER2", "");
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  ASSERT_EQ(nodeLine(board_.read("VENKALO.POS"), 1), "");
  append("CALLER1", visit("A"));
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  EXPECT_EQ(times("A"), 41);
  EXPECT_EQ(times("B"), 1);
}

// A list of nodes takes one node as counted, or counts one from its start;
// every other node goes on from its own line.
TEST_F(CountOnceTest, ANodeListTouchesOnlyItsNodes) {
  ASSERT_EQ(board_.run("", kNewOnly), 0) << board_.out();
  std::string node2 = nodeLine(board_.read("VENKALO.POS"), 2);
  append("CALLER1", visit("A"));
  append("CALLER2", visit("B"));
  // Node 1 taken as counted: its new visit is never counted; node 2 keeps
  // its line, so its new visit is counted by the next run.
  ASSERT_EQ(board_.run("", "--mark-counted=1 --strict"), 0) << board_.out();
  EXPECT_EQ(nodeLine(board_.read("VENKALO.POS"), 2), node2);
  EXPECT_EQ(times("A"), 40);
  ASSERT_EQ(board_.run("", "--new-only --strict"), 0) << board_.out();
  EXPECT_EQ(times("A"), 40);
  EXPECT_EQ(times("B"), 2);
  // Node 2 counted from its start: its two visits again; node 1 nothing new.
  ASSERT_EQ(board_.run("", "--new-only --count-from-start=2 --strict"), 0) << board_.out();
  EXPECT_EQ(times("A"), 40);
  EXPECT_EQ(times("B"), 4);
  EXPECT_NE(board_.out().find("node 2: counted from its start"), std::string::npos) << board_.out();
}

}  // namespace
}  // namespace venkalo
