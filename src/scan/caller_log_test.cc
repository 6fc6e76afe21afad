/*
 * Checks the caller-log scanner by writing small logs into a scratch directory, scanning them node
 * by node and comparing the resulting door table with hand-worked visits. One table of cases goes
 * through two node loops, a plain one and one that scans the logs ahead first, and both must give
 * the same doors. A second table scans node 2's log ahead, changes the file, and then scans both
 * nodes in turn to see whether the earlier result was used. The remaining tests look at log names,
 * how a scan ends, the memory budget, and the window of last lines, which lives on between logs.
 */
#include "scan/caller_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "testing/caller_log_scan.h"
#include "testing/recorded_diagnostics.h"
#include "testing/table_expectations.h"
#include "testing/test_board.h"
#include "textio/diagnostics.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

using test::expectTable;
using test::scanCallerLog;

namespace fs = std::filesystem;

// The base path goes in front of the digits unchanged, with its backslashes or empty, so `name` is
// a plain joining of the two.
struct NameCase {
  std::string basePath;
  int16_t node;
  std::string name;
};

// The digits are the end of the node number's decimal text, so a leading zero appears only when a
// number of three or more digits is cut: 7 gives "7", but 105 gives "05" and 100 gives "00". Nodes
// whose last two digits agree therefore share a name: 12 and 112 would both read CALLER12.
const NameCase kNameCases[] = {
    {"CALLER", 1, "CALLER1"},     {"CALLER", 7, "CALLER7"},
    {"CALLER", 12, "CALLER12"},   {"CALLER", 99, "CALLER99"},
    {"CALLER", 100, "CALLER00"},  {"CALLER", 105, "CALLER05"},
    {"CALLER", 110, "CALLER10"},  {"CALLER", 32767, "CALLER67"},
    {"C:\\PCB\\LOGS\\CALLER", 3, "C:\\PCB\\LOGS\\CALLER3"},
    {"", 4, "4"},
};

TEST(CallerLogTest, NameIsBasePathAndLastTwoDigits) {
  for (const NameCase& c : kNameCases) {
    EXPECT_EQ(callerLogName(c.basePath, c.node), c.name) << c.node;
  }
}

// A scratch directory that holds the logs CALLER1, CALLER2, ...
class LogDir {
 public:
  const fs::path& dir() const { return board_.dir(); }
  void write(int node, const std::string& bytes) const {
    // The number is written out in full, which agrees with callerLogName only for nodes 1 to 99.
    // For node 105 this would write CALLER105 while the scan looks for CALLER05, so cases that
    // need larger nodes must write the file another way.
    board_.write("CALLER" + std::to_string(node), bytes);
  }

 private:
  test::TestBoard board_;
};

// The node loop as the run drives it: each log's scan ends, channel 1 is
// closed and the next node follows; the scan state lives on throughout.
DoorTable scanNodes(std::string_view basePath, int nodes) {
  ChannelTable channels;
  ScanState scan;
  DoorTable table;
  for (int16_t node = 1; node <= nodes; ++node) {
    scanCallerLog(channels, basePath, node, scan, table);
    // Reached for a missing log too. The close must come before the next round, since each node's
    // log is opened on this same channel.
    channels.closeChannel(1);
  }
  // A visit still open here is not in the table. A return is recorded only at the line after it,
  // and after the last node there is no such line; the case with a return ending the last log
  // expects an empty table for this reason.
  return table;
}

using test::boardLog;

// Its third and sixth characters are "-", so as well as standing for a caller's log-on it sets the
// current date to 09-06-93. Most cases begin with it for that date; without it a visit would be
// recorded with an empty date.
const std::string kLogOn = "09-06-93 (10:00) (3) JOHN DOE (14400E) (G) SPRINGFIELD, IL";
// Also a dated line, with the same date as kLogOn. Put after a return it does two things: it is
// the next line, at which the visit is closed, and it leaves the date at 09-06-93.
const std::string kLogOff = "09-06-93 (11:00) (3) JOHN DOE Off Normally";
// More than the fourteen "*" a separator needs. With CR LF the line takes 64 bytes, the line
// length on which the block cases count.
const std::string kStars(62, '*');

// `count` lines that no step of the scan acts on.
std::string fillerLines(int count) {
  std::string bytes;
  // Each line is 64 bytes with its line end, and still moves the window on by one. The case of the
  // minutes line in an earlier block counts on the size: 2 lines, 1020 of these and 2 more make
  // 1024 lines, or 65536 bytes, so kStars is the first line of the second block. Changing the text
  // is harmless only while the length stays and no step matches it.
  for (int i = 0; i < count; ++i) bytes += boardLog({"      Caller Number: 1,061,432"});
  return bytes;
}

// A door visited once: its count is 1 and both dates are the same. The default date is the one
// kLogOn sets. A door with several visits is spelled out in the table instead, as SAY 'HI' is,
// with 2 visits and 2 + 3 = 5 minutes.
DoorRecord door(const std::string& name, int16_t minutes, const std::string& date = "09-06-93") {
  return {name, 1, minutes, date, date};
}

// One run over nodes 1 to logs.size(), with the table expected after the last of them. A nullopt
// leaves the file out, while an empty string writes a log of no bytes; the two differ, because an
// empty log moves the window and a missing one does not.
struct ScanCase {
  const char* what;
  std::vector<std::optional<std::string>> logs;  // nodes 1, 2, ...; none: missing
  std::vector<DoorRecord> doors;
};

// Both scan tests run these cases, so the doors must hold with and without a scan ahead. A back
// time earlier than the open time counts as past midnight: 23:50 to 00:10 is 20 minutes. The same
// rule gives NEXT its 1430: the return at 10:30 is noted first, the opening on that line then sets
// the open time to 10:40, and 10:30 less 10:40 is -10, plus 1440. A return without a time counts
// as 00:00, so GAMES opened at 23:00 gets 60.
const ScanCase kScanCases[] = {
    {"a return line closes the visit at the next line",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 12:46", "      Back from DOS at 12:47",
                "      Minutes Used: 15", kLogOff, kStars})},
     {door("MAIL", 1)}},
    {"a separator closes the visit with the minutes two lines before it",
     {boardLog({kLogOn, "      Opened Door (TRADEWAR) at 13:05", "      Minutes Used: 27",
                "09-06-93 (13:31) (3) JOHN DOE Carrier Lost", kStars})},
     {door("TRADEWAR", 27)}},
    // Lines of 64 bytes fill a 64 KiB block with 1024 lines: the separator
    // starts the second block, the minutes line stays in the first.
    {"the minutes line two before a separator lies in the block before it",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00"}) + fillerLines(1020) +
      boardLog({"      Minutes Used: 15", kLogOff, kStars}) + fillerLines(1100)},
     {door("MAIL", 15)}},
    {"a separator right after the return closes the visit by its times",
     {boardLog({kLogOn, "      Minutes Used: 50", "      Opened Door (MAIL) at 10:00",
                "      Back from DOS at 10:05", kStars})},
     {door("MAIL", 5)}},
    {"a visit across midnight is dated by the line after its return",
     {boardLog({kLogOn, "      Opened Door (GAMES) at 23:50", "      Back from DOS at 00:10",
                "09-07-93 (00:10) (3) JOHN DOE Off Normally", kStars})},
     {door("GAMES", 20, "09-07-93")}},
    {"a return ending one log is recorded and dated by the next log's first line",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:05", "      Back from DOS at 10:15"}),
      boardLog({"09-08-93 (08:00) (2) JANE ROE (2400) (G) SHELBYVILLE, IL", kStars})},
     {door("MAIL", 10, "09-08-93")}},
    {"a return ending the last log is never recorded",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:05", "      Back from DOS at 10:15"})},
     {}},
    {"a door open at the end of one log is closed in the next",
     {boardLog({kLogOn, "      Opened Door (GAMES) at 22:00"}),
      boardLog({"      Back from DOS at 22:30", "      Minutes Used: 31"})},
     {door("GAMES", 30)}},
    {"a separator first in a log takes the minutes of the last line before",
     {boardLog({kLogOn, "      Opened Door (GAMES) at 22:00", "      Minutes Used: 12"}),
      boardLog({kStars})},
     {door("GAMES", 12)}},
    {"a separator second in a log still takes the last line of the log before",
     {boardLog({kLogOn, "      Opened Door (GAMES) at 22:00", "      Minutes Used: 12"}),
      boardLog({"09-07-93 (00:01) (2) JANE ROE", kStars})},
     {door("GAMES", 12, "09-07-93")}},
    {"a reopened door replaces the earlier one, which is never recorded",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Opened Door (GAMES) at 10:05",
                "      Back from DOS at 10:20", "      Minutes Used: 20"})},
     {door("GAMES", 15)}},
    {"an opening after a return records the earlier visit first",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Back from DOS at 10:30",
                "      Opened Door (GAMES) at 10:31", "      Back from DOS at 10:41",
                "      Minutes Used: 41"})},
     {door("MAIL", 30), door("GAMES", 10)}},
    {"a return and an opening on one line: the new door takes the visit",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00",
                "      Back from DOS at 10:30, Opened Door (NEXT) at 10:40",
                "      Minutes Used: 40"})},
     {door("NEXT", 1430)}},
    {"a lower-case log is read as upper case",
     {boardLog({"09-06-93 (10:00) (3) a caller", "      opened door (caf\x82 bar) at 10:00",
                "      back from dos at 10:04", "      minutes used: 5",
                "      opened door (mail) at 10:05", "      minutes used: 6",
                "09-06-93 (10:12) (3) a caller off normally", kStars})},
     {door("CAF\x82 BAR", 4), door("MAIL", 6)}},
    {"the name is in the line's first brackets; no \") AT \": time at 5 to 9",
     {boardLog({kLogOn, "(3) Opened Door (MAIL) at 10:00", "      Back from DOS at 10:10",
                "ab  10:20 Opened Door (MAIL)", "      Back from DOS at 10:25",
                "      Opened Door (GAMES) at 23:00", "      Back from DOS",
                "      Minutes Used: 1"})},
     {door("3", 10), door("MAIL", 5), door("GAMES", 60)}},
    {"times follow the line's first \") AT \" and first \"FROM DOS AT\", wherever they are",
     {boardLog({kLogOn, "      Opened Door (MAIL) x) at 10:00",
                "from dos at 10:05 back from dos at 10:50", "      Minutes Used: 1",
                "      Opened Door (GAMES) at 11:00", "      Back from DOS; from DOS at 11:30",
                "      Minutes Used: 2"})},
     {door("MAIL", 5), door("GAMES", 30)}},
    {"an opening without \")\" ends the log and changes nothing",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Opened Door (BROKEN at 10:05",
                "      Back from DOS at 10:30", "      Minutes Used: 30"}),
      boardLog({"      Back from DOS at 10:20", "      Minutes Used: 20"})},
     {door("MAIL", 20)}},
    {"an opening whose first \")\" stands before its \"(\" ends the log",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "  ) Opened Door (GAMES) at 10:05",
                "      Back from DOS at 10:30", "      Minutes Used: 30"}),
      boardLog({"      Back from DOS at 10:20", "      Minutes Used: 20"})},
     {door("MAIL", 20)}},
    {"a missing log is skipped",
     {std::nullopt,
      boardLog({kLogOn, "      Opened Door (MAIL) at 12:46", "      Back from DOS at 12:47",
                kLogOff})},
     {door("MAIL", 1)}},
    // After a failed line the current line differs from the previous one:
    // an empty log then moves the window by one, a missing log does not.
    {"an empty log moves the window once",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Minutes Used: 12",
                "1234567890123456 Opened Door (BROKEN"}),
      std::string(), boardLog({kStars})},
     {door("MAIL", 456)}},
    {"a missing log does not move the window",
     {boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Minutes Used: 12",
                "1234567890123456 Opened Door (BROKEN"}),
      std::nullopt, boardLog({kStars})},
     {door("MAIL", 12)}},
    {"LF-only line ends end the lines of that log",
     {kLogOn + "\n      Opened Door (MAIL) at 12:46\n      Back from DOS at 12:47\n" + kStars +
          "\n",
      boardLog({"      Back from DOS at 13:00", "      Minutes Used: 1"})},
     {door("MAIL", 1)}},
    {"LF line ends with a CR in the first 64 KiB make one line of the rest",
     {kLogOn + "\r\n      Opened Door (MAIL) at 12:46\n      Back from DOS at 12:47\n" + kStars +
          "\n",
      boardLog({"      Back from DOS at 13:00", "      Minutes Used: 1"})},
     {door("MAIL", 14)}},
    {"brackets enclosing nothing close the visit without recording it",
     {boardLog({kLogOn, "      Opened Door () at 10:00", "      Back from DOS at 10:05",
                "      Minutes Used: 5", "      Back from DOS at 10:09", "      Minutes Used: 9",
                "      Opened Door (MAIL) at 11:00", "      Back from DOS at 11:05",
                "      Minutes Used: 5"})},
     {door("MAIL", 5)}},
    {"a figure beyond 16 bits ends the log and leaves the door open",
     {boardLog({kLogOn, "      Opened Door (GAMES) at 10:00", "      Minutes Used: 1E5", kLogOff,
                kStars, kLogOn, "      Opened Door (MAIL) at 11:01",
                "      Back from DOS at 11:02", "      Minutes Used: 2"}),
      boardLog({"      Minutes Used: 9", kLogOff, kStars})},
     {door("GAMES", 9)}},
    {"the last of several dated lines before an opening dates its visit",
     {boardLog({"01-01-90 (10:00) (3) A CALLER", "      Caller Number: 1", kLogOn,
                "      Caller Number: 2", "      Opened Door (A) at 10:00",
                "      Back from DOS at 10:01", "      Caller Number: 3",
                "02-02-91 (11:00) (3) A CALLER", "      Opened Door (B) at 11:00",
                "      Back from DOS at 11:02", "      Minutes Used: 1"})},
     {door("A", 1), door("B", 2, "02-02-91")}},
    {"a separator right after an opening takes the line before the opening",
     {boardLog({kLogOn, "      Caller Number: 9", "      Minutes Used: 33",
                "      Opened Door (MAIL) at 10:00", kStars})},
     {door("MAIL", 33)}},
    // 1024 lines of 64 bytes fill the first block: the opening starts the
    // second, the dated line stays in the first.
    {"an opening first in a block is dated by a line of the block before",
     {boardLog({kLogOn}) + fillerLines(1023) +
      boardLog({"      Opened Door (MAIL) at 10:00", "      Back from DOS at 10:07",
                "      Caller Number: 7"})},
     {door("MAIL", 7)}},
    {"a visit before any dated line has an empty date",
     {boardLog({"      Opened Door (MAIL) at 10:00", "      Back from DOS at 10:01",
                "      Minutes Used: 1"})},
     {door("MAIL", 1, "")}},
    {"any line with \"-\" third and sixth is dated, one shorter than six is not",
     {boardLog({kLogOn, "      Opened Door (A) at 10:00", "      Back from DOS at 10:01",
                "ab-cd-efgh", "      Opened Door (B) at 10:02", "      Back from DOS at 10:04"}) +
          "12-45\r\n" +
          boardLog({"      Opened Door (C) at 10:05", "      Back from DOS at 10:08"}) +
          "01-02-9\r\n"},
     {door("A", 1, "AB-CD-EF"), door("B", 2, "AB-CD-EF"), door("C", 3, "01-02-9")}},
    {"a double quote in a door name is recorded as an apostrophe, both names one door",
     {boardLog({kLogOn, "      Opened Door (Say \"Hi\") at 10:00", "      Back from DOS at 10:02",
                "      Opened Door (SAY 'HI') at 10:05", "      Back from DOS at 10:08",
                "      Opened Door (\"\") at 10:10", "      Back from DOS at 10:11", kLogOff})},
     {{"SAY 'HI'", 2, 5, "09-06-93", "09-06-93"}, door("''", 1)}},
    {"colour codes, macros and control bytes in a name are recorded as question marks",
     {boardLog({kLogOn, "      Opened Door (@X8F@X07) at 10:00", "      Back from DOS at 10:02",
                "      Opened Door (?x8f?X07) at 10:03", "      Back from DOS at 10:04",
                "      Opened Door (@hangup@) at 10:05", "      Back from DOS at 10:06",
                "      Opened Door (\x1b[2J\a\b\x7f) at 10:07", "      Back from DOS at 10:09",
                "      Opened Door (L\nF\t\"X) at 10:10", "      Back from DOS at 10:11", kLogOff})},
     {{"?X8F?X07", 2, 3, "09-06-93", "09-06-93"}, door("?HANGUP?", 1), door("?[2J???", 2),
      door("L?F?'X", 1)}},
};

TEST(CallerLogTest, ScanRecordsTheVisitsOfAllLogs) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case: a CALLER1 left by an earlier case would turn a missing log into one
    // that is there.
    LogDir logs;
    for (std::size_t i = 0; i < c.logs.size(); ++i) {
      // Index i is node i + 1. Only nullopt is skipped; an empty string still creates its file.
      if (c.logs[i]) logs.write(static_cast<int>(i) + 1, *c.logs[i]);
    }
    DoorTable table = scanNodes((logs.dir() / "CALLER").string(), static_cast<int>(c.logs.size()));
    expectTable(table, c.doors);
  }
}

// The same node loop with every log scanned ahead first, each from the
// scan's start state, as worker threads scan them.
DoorTable scanNodesAhead(std::string_view basePath, int nodes, RecordedDiagnostics& told) {
  // One entry per node, also for a log that is missing or whose state is never fixed, so that node
  // n is found at index n - 1 below.
  std::vector<LogPrescan> ahead;
  // Kept apart from the channels of the run, so nothing the scans ahead leave in their channels
  // can reach the scan in turn.
  ChannelTable aheadChannels;
  for (int16_t node = 1; node <= nodes; ++node) {
    ahead.push_back(prescanCallerLog(aheadChannels, callerLogName(basePath, node), node, 1 << 20, true));
  }
  ChannelTable channels;
  ScanState scan;
  DoorTable table;
  for (int16_t node = 1; node <= nodes; ++node) {
    std::string name = callerLogName(basePath, node);
    // openCallerLog gives a result only when the log did not open, so an empty optional means go
    // on. A missing log skips the scan and leaves the visit and the window as the previous node
    // left them.
    if (!openCallerLog(channels, name, node, scan, told)) {
      scanOpenLog(channels, name, node, scan, table, told, &ahead[static_cast<std::size_t>(node - 1)]);
    }
    channels.closeChannel(1);
  }
  return table;
}

// The expected doors are those of the plain scan, whether or not a log can be scanned ahead. A
// second log of just a return and a minutes line, for instance, has neither a date nor an opening,
// so its state is never fixed and the run reads it all itself; a log with both can hand over its
// rest after the fix.
TEST(CallerLogTest, LogsScannedAheadRecordTheSameVisits) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.what);
    LogDir logs;
    for (std::size_t i = 0; i < c.logs.size(); ++i) {
      if (c.logs[i]) logs.write(static_cast<int>(i) + 1, *c.logs[i]);
    }
    RecordedDiagnostics told;
    expectTable(scanNodesAhead((logs.dir() / "CALLER").string(), static_cast<int>(c.logs.size()), told),
                c.doors);
  }
}

// A log scanned ahead, then changed or not before its turn. The rest of its
// scan comes from the scan ahead only for the same file with the same bytes
// (its size, last change and last 4 KiB, or a log grown after those bytes)
// and the same state at the fix; the
// scan ahead is marked with a door of its own, so that its use shows.
struct AheadCase {
  // `before` decides the state in which the run reaches node 2, and `change` what it finds in the
  // file there. `change` must leave a log at the path, since the test requires it to open.
  const char* what;
  std::string before;        // node 1's log, scanned in turn
  std::string scannedAhead;  // node 2's log as scanned ahead
  std::function<void(const fs::path& log)> change;  // node 2's log before its turn
  std::vector<DoorRecord> doors;
};

// Three lines that fix the state whatever came before: a date, an opening that sets the door and
// its open time, and a third line that fills the window with the log's own lines. The return is
// the last of them, so MAIL is closed only by the first line of whatever follows.
const std::string kAheadStart = boardLog({kLogOn, "      Opened Door (MAIL) at 10:00", "      Back from DOS at 10:05"});
const std::string kOpenAndBack = boardLog({kLogOn, "      Opened Door (MAIL) at 10:00 Back from DOS at 10:05", "      x"});
// Ends in a dated line so that the visit is closed and no door is open at the end.
const std::string kRestA = boardLog({"      Opened Door (AAAA) at 11:00", "      Back from DOS at 11:10", kLogOff});
// Differs from kRestA in the four letters of the name alone, so swapping one for the other keeps
// the log's size and line count.
const std::string kRestB = boardLog({"      Opened Door (BBBB) at 11:00", "      Back from DOS at 11:10", kLogOff});

// More than 4 KiB of lines without a visit.
const std::string kFiller = boardLog(std::vector<std::string>(80, "      Caller Number: 1"));

// `text` with each CR LF made LF.
std::string unixLines(std::string text) {
  // Erasing the CR puts the LF at `at`, so the search can go on from the same place without
  // passing over a line end: "a\r\nb" becomes "a\nb" with `at` still 1.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

void rewriteKeepingItsTime(const fs::path& log, const std::string& bytes) {
  // Read before the write, which sets a new time. With the time put back and bytes of the same
  // length, size and last change both match the scan ahead, and only the hash of the log's tail
  // can show the new door name.
  const fs::file_time_type changed = fs::last_write_time(log);
  test::writeFile(log, bytes);
  fs::last_write_time(log, changed);
}

// What each case leaves unchanged tells which check it is for. With kFiller behind it the changed
// name lies outside the last 4096 bytes, as 80 lines of 64 bytes are 5120, so the tail hash
// matches and the last change has to show it. In the case with the last bytes rewritten the log
// has grown, but where kRestA ended as scanned ahead kRestB now ends, so the tail hash differs and
// the whole log is read in turn. AHEAD is expected just where the rest may be taken over.
const AheadCase kAheadCases[] = {
    {"unchanged, the same state at the fix: the rest is the scan ahead's",
     boardLog({kLogOn}), kAheadStart + kRestA, [](const fs::path&) {},
     {door("MAIL", 5), door("AAAA", 10), door("AHEAD", 1)}},
    {"rewritten in place with the same size",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) { test::writeFile(log, kAheadStart + kRestB); },
     {door("MAIL", 5), door("BBBB", 10)}},
    {"rewritten in place with the same size, its last change put back",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) { rewriteKeepingItsTime(log, kAheadStart + kRestB); },
     {door("MAIL", 5), door("BBBB", 10)}},
    {"replaced by another file of the same bytes and last change",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) {
       // Written under another name first, so that it is a file of its own with its own identity.
       fs::path copy = log.string() + ".copy";
       test::writeFile(copy, kAheadStart + kRestA);
       // Done while the old log is still there to give its time. After this, size, bytes and last
       // change agree, and the file's identity is the one difference left.
       fs::last_write_time(copy, fs::last_write_time(log));
       // Takes the place of the old log under its name, so the run opens the copy.
       fs::rename(copy, log);
     },
     {door("MAIL", 5), door("AAAA", 10)}},
    // Its last 4 KiB alone would not show it: the change comes before them.
    {"rewritten in place with the same size, its end unchanged",
     boardLog({kLogOn}), kAheadStart + kRestA + kFiller,
     [](const fs::path& log) { test::writeFile(log, kAheadStart + kRestB + kFiller); },
     {door("MAIL", 5), door("BBBB", 10)}},
    {"grown since its scan ahead: the rest as scanned is the scan ahead's, the lines added are read",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) { test::writeFile(log, kAheadStart + kRestA + kRestB); },
     {door("MAIL", 5), door("AAAA", 10), door("AHEAD", 1), door("BBBB", 10)}},
    // The stars close the visit by the minutes two lines before them, both
    // among the lines scanned ahead.
    {"grown by the stars that close a visit left open at the scan ahead's end",
     boardLog({kLogOn}),
     kAheadStart + kRestA +
         boardLog({kLogOn, "      Opened Door (CCCC) at 13:05", "      Minutes Used: 27",
                   "09-06-93 (13:31) (3) JOHN DOE Carrier Lost"}),
     [](const fs::path& log) {
       // The first part repeats the bytes scanned ahead exactly, since a grown log is taken over
       // only when the bytes before the old end still match. The stars are the one line added.
       // CCCC has no return, so its 27 minutes come from the second-previous line, which is there
       // only if the window and the open visit at the end of the scan ahead are carried over.
       test::writeFile(log, kAheadStart + kRestA +
                                boardLog({kLogOn, "      Opened Door (CCCC) at 13:05", "      Minutes Used: 27",
                                          "09-06-93 (13:31) (3) JOHN DOE Carrier Lost", kStars}));
     },
     {door("MAIL", 5), door("AAAA", 10), door("AHEAD", 1), door("CCCC", 27)}},
    {"grown after a last line without its line end: the run scans it itself",
     boardLog({kLogOn}), kAheadStart + kRestA + "      Opened Door (CCCC) at 11",
     [](const fs::path& log) {
       // Completes the line that the scan ahead saw cut off after "11". Taken over as it stood,
       // the visit would have lost its full open time; read again it runs from 11:00 to 11:20, 20
       // minutes.
       test::writeFile(log, kAheadStart + kRestA + "      Opened Door (CCCC) at 11:00\r\n" +
                                boardLog({"      Back from DOS at 11:20", kLogOff}));
     },
     {door("MAIL", 5), door("AAAA", 10), door("CCCC", 20)}},
    {"grown, with Unix line ends",
     boardLog({kLogOn}), unixLines(kAheadStart + kRestA),
     [](const fs::path& log) { test::writeFile(log, unixLines(kAheadStart + kRestA + kRestB)); },
     {door("MAIL", 5), door("AAAA", 10), door("AHEAD", 1), door("BBBB", 10)}},
    {"grown by a 0x1A and the lines behind it, which are not read",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) { test::writeFile(log, kAheadStart + kRestA + "\x1A" + kRestB); },
     {door("MAIL", 5), door("AAAA", 10), door("AHEAD", 1)}},
    {"grown, the last bytes scanned ahead rewritten",
     boardLog({kLogOn}), kAheadStart + kRestA,
     [](const fs::path& log) { test::writeFile(log, kAheadStart + kRestB + kRestA); },
     {door("MAIL", 5), door("BBBB", 10), door("AAAA", 10)}},
    {"a door left open by the log before: the return on the opening line counts, the log is scanned in turn",
     boardLog({kLogOn, "      Opened Door (GAMES) at 09:00"}), kOpenAndBack + kRestA,
     [](const fs::path&) {},
     {door("MAIL", 5), door("AAAA", 10)}},
};

TEST(CallerLogTest, TheRestOfALogComesFromItsScanAheadOnlyForTheSameBytesAndState) {
  for (const AheadCase& c : kAheadCases) {
    SCOPED_TRACE(c.what);
    LogDir logs;
    std::string base = (logs.dir() / "CALLER").string();
    // Only node 2's log exists at this point. It is written and scanned ahead before `change`
    // runs, since the scan ahead has to see the old bytes and the run the new ones.
    logs.write(2, c.scannedAhead);
    ChannelTable channels;
    // Comes before the loop opens a log, because the scan ahead reads on the same file channel and
    // needs it free.
    LogPrescan ahead = prescanCallerLog(channels, callerLogName(base, 2), 2, 1 << 20, true);
    ASSERT_TRUE(ahead.usable);
    // The starts differ but are three lines each. The window holds three lines, so no earlier line
    // than the third can fix the state, even with the date and the door known after two.
    EXPECT_EQ(ahead.fixedAt, 3);
    // A visit that no log contains. It gets into the table only together with the other visits of
    // the scan ahead, so its presence or absence tells which way the rest was read.
    ahead.visits.add("AHEAD", 1, "09-06-93");
    logs.write(1, c.before);
    c.change(logs.dir() / "CALLER2");
    ScanState scan;
    DoorTable table;
    for (int16_t node = 1; node <= 2; ++node) {
      std::string name = callerLogName(base, node);
      // Stops the test when a log does not open, as scanOpenLog needs one open on the channel.
      ASSERT_FALSE(openCallerLog(channels, name, node, scan));
      // Node 1 is scanned without a scan ahead, to bring the visit and the window into the state
      // that `before` calls for. Node 2 then compares that state at its third line.
      ScanResult ended =
          scanOpenLog(channels, name, node, scan, table, noDiagnostics(), node == 2 ? &ahead : nullptr);
      // At the log's end (a 0x1A with bytes behind it is one).
      EXPECT_TRUE(ended.end == ScanEnd::kReadToEnd || ended.end == ScanEnd::kStoppedAtEndMark)
          << static_cast<int>(ended.end);
      channels.closeChannel(1);
    }
    expectTable(table, c.doors);
  }
}

// A log whose lines never bring a date, or never an opening, or fewer than
// three lines, is not scanned ahead: its state is never fixed.
TEST(CallerLogTest, ALogThatNeverFixesTheStateIsNotScannedAhead) {
  // One log for each thing that can be lacking: the first has an opening but no date, the second
  // dates but no opening, the third both but just two lines for a window of three, and the last no
  // lines at all.
  const std::string logs[] = {
      boardLog({"      Opened Door (MAIL) at 10:00", "      Back from DOS at 10:05", "      x", "      y"}),
      boardLog({kLogOn, "      Caller Number: 1", kLogOff, kStars}),
      boardLog({kLogOn, "      Opened Door (MAIL) at 10:00"}),
      "",
  };
  for (const std::string& log : logs) {
    LogDir dir;
    dir.write(1, log);
    ChannelTable channels;
    std::string base = (dir.dir() / "CALLER").string();
    EXPECT_FALSE(prescanCallerLog(channels, callerLogName(base, 1), 1, 1 << 20, true).usable) << log;
    // Node 7 has no file here, so nothing can be opened and the result stays unusable.
    EXPECT_FALSE(prescanCallerLog(channels, callerLogName(base, 7), 7, 1 << 20, true).usable) << "missing";
  }
}

// The visits summed ahead are bounded: a log of more doors than the budget
// holds is left to the run, which holds only the table's.
TEST(CallerLogTest, ALogOfMoreDoorsThanTheBudgetIsNotScannedAhead) {
  LogDir dir;
  // The first three lines fix the state, and the visit to D0 is closed by the fourth. All the
  // visits thus fall after the fix, where they are summed and count towards the budget.
  std::string log = boardLog({kLogOn, "      Opened Door (D0) at 10:00", "      Back from DOS at 10:05", kLogOff});
  for (int door = 1; door <= 40; ++door) {
    // A new name each time, as repeated visits to one door would be summed together. The dated
    // line at the end closes the visit before the next opening. With D0 this makes 41 doors.
    log += boardLog({"      Opened Door (D" + std::to_string(door) + ") at 10:00", "      Back from DOS at 10:05", kLogOff});
  }
  dir.write(1, log);
  ChannelTable channels;
  std::string name = callerLogName((dir.dir() / "CALLER").string(), 1);
  EXPECT_TRUE(prescanCallerLog(channels, name, 1, 1 << 20, true).usable);
  // The same log again, so the budget alone makes the difference: 6400 bytes for 41 doors is about
  // 156 bytes a door, against 1048576 bytes in the call before.
  EXPECT_FALSE(prescanCallerLog(channels, name, 1, 20 * 320, true).usable);
}

TEST(CallerLogTest, BasePathWithBackslashesAndAnyCaseFindsTheLogs) {
  LogDir logs;
  logs.write(2, boardLog({kLogOn, "      Opened Door (MAIL) at 12:46",
                          "      Back from DOS at 12:50", kLogOff}));
  std::string base = logs.dir().string() + "/caller";
  // Changes the scratch directory's part of the path as well as the file name, so each directory
  // on the way has to be found without regard to case, and the backslashes read as separators.
  for (char& c : base) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  // Node 1 has no log and is passed over. Node 2 gives the one visit, from 12:46 to 12:50.
  expectTable(scanNodes(base, 2), {door("MAIL", 4)});
}

// How each scan ended: read to its end, missing, stopped at a line (and
// which), the 0x1A inside the log.
TEST(CallerLogTest, ScanGivesHowItEnded) {
  struct Case {
    const char* what;
    std::optional<std::string> log;  // nullopt: no log
    ScanEnd end;
    LineStop stop;
    long linesRead;
  };
  const std::string opening = "      Opened Door (LORD) at 12:00";
  const Case cases[] = {
      {"read to its end", boardLog({kLogOn, opening}), ScanEnd::kReadToEnd, LineStop::kNone, 2},
      {"missing", std::nullopt, ScanEnd::kMissing, LineStop::kNone, 0},
      {"an opening without its \")\"", boardLog({kLogOn, "      Opened Door (LORD at 12:00", opening}),
       ScanEnd::kStoppedAtLine, LineStop::kOpeningWithoutClose, 2},
      {"a \")\" before the \"(\"", boardLog({kLogOn, "      x) Opened Door (LORD at 12:00", opening}),
       ScanEnd::kStoppedAtLine, LineStop::kOpeningWithoutClose, 2},
      {"minutes beyond 16 bits",
       boardLog({kLogOn, opening, "      Minutes Used: 9E9", kLogOff, kStars, kLogOn}),
       ScanEnd::kStoppedAtLine, LineStop::kMinutesBeyond16Bits, 5},
      {"a 0x1A with more behind it", boardLog({kLogOn, opening}) + "\x1A" + boardLog({kLogOn}),
       ScanEnd::kStoppedAtEndMark, LineStop::kNone, 2},
  };
  for (const Case& c : cases) {
    LogDir logs;
    if (c.log) logs.write(1, *c.log);
    ChannelTable channels;
    ScanState scan;
    DoorTable table;
    ScanResult ended = scanCallerLog(channels, (logs.dir() / "CALLER").string(), 1, scan, table);
    EXPECT_EQ(ended.end, c.end) << c.what;
    EXPECT_EQ(ended.stop, c.stop) << c.what;
    EXPECT_FALSE(ended.failure.has_value()) << c.what;
    EXPECT_EQ(scan.log.linesRead, c.linesRead) << c.what;
    // True just for the two ends that leave part of the log unread. A missing log is not stopped
    // early, and neither is one read to its end.
    EXPECT_EQ(scan.log.stoppedEarly, c.end == ScanEnd::kStoppedAtLine || c.end == ScanEnd::kStoppedAtEndMark)
        << c.what;
    channels.closeChannel(1);
  }
}

TEST(CallerLogTest, AMissingLogLeavesTheWindowAsItWas) {
  LogDir logs;
  logs.write(1, boardLog({kLogOn}));
  ChannelTable channels;
  ScanState scan;
  DoorTable table;
  std::string base = (logs.dir() / "CALLER").string();
  EXPECT_EQ(scanCallerLog(channels, base, 1, scan, table).end, ScanEnd::kReadToEnd);
  channels.closeChannel(1);
  EXPECT_EQ(scanCallerLog(channels, base, 2, scan, table).end, ScanEnd::kMissing);
  // The log's one line is both: at the end of a log the window moves on, no new line is read, and
  // the current line is again the last one read. The missing log after it gives no line to change
  // that.
  EXPECT_EQ(scan.window.current(), scan.window.previous());
}

// However the lines were handed on, the log's end leaves its last line as
// the current and previous line, and the one before it as the second.
TEST(CallerLogTest, TheWindowEndsOnTheLastLinesOfTheLog) {
  // At least two lines each, as the line before the last is looked up below. The second list has
  // an opening close to the end and the last is shorter than the window, since the final lines
  // must be in place however the scan came through the log.
  const std::vector<std::string> endings[] = {
      {kLogOn, "      Caller Number: 1", "      Caller Number: 2", "      Caller Number: 3"},
      {kLogOn, "      Opened Door (X) at 10:00", "      Caller Number: 1", "      Caller Number: 2"},
      {kLogOn, "      Caller Number: 1"},
  };
  for (const std::vector<std::string>& lines : endings) {
    LogDir logs;
    std::string bytes;
    for (const std::string& line : lines) bytes += boardLog({line});
    logs.write(1, bytes);
    ChannelTable channels;
    ScanState scan;
    DoorTable table;
    EXPECT_EQ(scanCallerLog(channels, (logs.dir() / "CALLER").string(), 1, scan, table).end,
              ScanEnd::kReadToEnd);
    // boardLog pads the line, and 62 characters is its length without the CR LF, which the window
    // does not keep. The letters stay in mixed case: upper-casing belongs to the tests made on a
    // line and the texts copied from it.
    std::string last = boardLog({lines.back()}).substr(0, 62);
    std::string beforeLast = boardLog({lines[lines.size() - 2]}).substr(0, 62);
    EXPECT_EQ(scan.window.current(), last);
    EXPECT_EQ(scan.window.previous(), last);
    // Traced for two lines A and B: after B is read the window holds B, then A. The move at the
    // log's end makes A the second-previous and B the previous line, and with nothing left to read
    // B stays current as well. A separator first in the next log moves the window once more and so
    // finds B, the last line, as its second-previous line.
    EXPECT_EQ(scan.window.secondPrevious(), beforeLast) << lines.size();
  }
}

}  // namespace
}  // namespace venkalo
