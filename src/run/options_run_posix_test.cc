// The program's options and diagnostics, run as a process: what each board
// tells on standard error, and that no option but --dry-run changes what
// the run writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/report_stream.h"
#include "testing/program_run.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

using test::isWholeReport;
using test::doorVisit;
using test::ProgramRun;
using test::runProgram;
using test::TestBoard;
using test::unprivileged;
namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

// Runs the program in a mount namespace of its own, on a copy of the board
// in a small tmpfs mounted over it and filled up but for `pagesLeft` pages
// of 4 KiB: the save finds no space, and the board itself is left as it was.
std::string fullDisk(int pagesLeft) {
  // The board is copied aside, the tmpfs is mounted over its directory and the copy is brought
  // back. The second cd matters: until then the shell still stands in the covered directory. dd
  // writes .fill until there is no space, and its failure is ignored; truncate then takes
  // pagesLeft * 4096 bytes off again, so fullDisk(1) leaves 4096 bytes free. The last word, fill,
  // becomes the inner shell's $0, so that "$@" is the program and its arguments.
  return "unshare -m sh -c 'd=$(mktemp -d) && cp -a . \"$d\" && mount -t tmpfs -o size=64k tmpfs \"$PWD\" && "
         "cp -a \"$d\"/. \"$PWD\" && rm -rf \"$d\" && cd \"$PWD\" && "
         "{ dd if=/dev/zero of=.fill bs=1k 2>/dev/null; truncate -s -" + std::to_string(pagesLeft * 4096) +
         " .fill; exec \"$@\"; }' fill";
}

// Another user than root has nothing to drop and passes at once. Root tries the prefix on `true`,
// and exit status 0 shows that it works here.
bool canDropRoot() {
  return geteuid() != 0 || std::system((unprivileged() + " true >/dev/null 2>&1").c_str()) == 0;
}

// A trial mount in a mount namespace of its own: it goes away with that namespace, so the host's
// /mnt is left alone.
bool canMountTmpfs() {
  return std::system("unshare -m sh -c 'mount -t tmpfs -o size=4k tmpfs /mnt' >/dev/null 2>&1") == 0;
}

std::string visit(const std::string& door) {
  return "12-02-26 (10:00) (1) A CALLER\r\n      Opened Door (" + door +
         ") at 10:00\r\n      Back from DOS at 10:07\r\n";
}

// Record i is DOORi with i times used and 10 minutes, so the number of records is the number asked
// for: a line added after statistics(3) is record 4.
std::string statistics(int doors) {
  std::string text;
  for (int i = 1; i <= doors; i++) {
    text += "DOOR" + std::to_string(i) + ", " + std::to_string(i) + " , 10 ,12-01-26,11-01-26\r\n";
  }
  return text;
}

// Parent directories are made first, so a file named "CALLER1/x" turns CALLER1 itself into a
// directory. That is how the cases with a directory in place of a log are laid out.
void fill(TestBoard& board, const Files& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((board.dir() / name).parent_path());
    board.write(name, bytes);
  }
}

// The logs changed after VENKALO.DAT was last saved, as on a real board.
void copyExampleBoard(const fs::path& to) {
  // The target need not exist, as the copy creates its last directory.
  fs::copy(VENKALO_SOURCE_DIR "/examples/board", to, fs::copy_options::recursive);
  // The copies' own times need not follow that order, so each log is dated one second after
  // VENKALO.DAT.
  auto saved = fs::last_write_time(to / "VENKALO.DAT");
  for (const auto& log : fs::directory_iterator(to / "logs")) {
    fs::last_write_time(log.path(), saved + std::chrono::seconds(1));
  }
}

// Every entry under the board: its permission bits and its bytes.
std::map<std::string, std::string> snapshot(const TestBoard& board) {
  // Keys are paths relative to the board, so the snapshots of two boards can be compared, and the
  // map's order hides the order in which the directory is listed. Times are left out: a file
  // rewritten with the same bytes and the same permission bits looks unchanged.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(board.dir())) {
    // symlink_status gives the bits of a link itself and not those of its target.
    auto perms = static_cast<unsigned>(fs::symlink_status(entry.path()).permissions());
    std::string content = entry.is_directory() ? "<dir>" : test::readFile(entry.path());
    entries[fs::relative(entry.path(), board.dir()).string()] = std::to_string(perms) + ":" + content;
  }
  return entries;
}

// Supplies items 1 and 2, the start date and the base path. `items` therefore begins with the node
// count as item 3, and the first EX: after it is item 4, the numbers the diagnostics show.
std::string cfg(const std::string& items) { return "11-01-26\r\nCALLER\r\n" + items; }

// What a --strict run that did not do its whole job tells before it would save
// (then the board's files that are there, named as left as they were).
const std::string kStrictSavedNothing =
    "VENKALO.DAT: --strict, and the run did not do its whole job (see above); nothing is saved";

// One board for the first test. `prefix` is shell text put before the program, such as a wrapper
// that changes the user or a limit that holds for the run. A case whose `available` is null runs
// on every host.
struct BoardCase {
  const char* name;
  Files files;
  std::string diagnostic;  // a stable part of the line on standard error
  std::string prefix = "";
  std::string unreadable = "";       // a file of `files` made mode 000
  bool (*available)() = nullptr;     // what the case needs, when not always there
};

// A visit and the line after it, which closes it.
std::string closedVisit(const std::string& door) {
  // The added line belongs to another caller. With it the visit is counted, and no line about a
  // visit left open is told.
  return visit(door) + "12-03-26 (11:00) (1) ANOTHER CALLER\r\n";
}

// Visits to doors D1 to D`doors` each (the names after `prefix`), then
// D`again` once more, on one log; a last line closes the last visit.
std::string manyDoors(int doors, int again, const std::string& prefix = "D") {
  std::string log;
  // Why the arguments are as they are: manyDoors(82, 81) fills the 80 places and leaves D81 and
  // D82 out, with D81 seen twice but named once. manyDoors(95, 91) leaves fifteen doors out: ten
  // are named, and D91 to D95 with the second visit to D91 make the 6 visits to doors not named.
  for (int i = 1; i <= doors; i++) log += visit(prefix + std::to_string(i));
  return log + visit(prefix + std::to_string(again)) + "12-03-26 (11:00) (1) ANOTHER CALLER\r\n";
}

// Records at the 16-bit limit, or one visit away from it.
const std::string kNearLimits =
    "X, 32767 , 10 ,12-01-26,11-01-26\r\nY, 5 , 32765 ,12-01-26,11-01-26\r\n";
// X already stands at 32767 times, so one more visit hits that limit. Y stands two minutes short
// of 32767, and its visit from 10:00 to 10:07 passes it. The first line of Y's visit closes X's,
// and the last line closes Y's.
const std::string kVisitsNearLimits = visit("X") + visit("Y") + "12-03-26 (11:00) (1) ANOTHER CALLER\r\n";

// Each board twice, without options and with --verbose --strict: the
// diagnostic appears, the report is the same, and the files are the same
// but where --strict, failing, saved nothing.
TEST(DiagnosticsRunTest, EachBoardTellsWhatHappened) {
  std::string manyExclusions;
  // With the three items before them, the hundredth EX: is item 103, the first beyond the 99 that
  // are used. None of the names is X, the door in that case's log.
  for (int i = 1; i <= 100; i++) manyExclusions += "EX:D" + std::to_string(i) + "\r\n";
  // Each diagnostic is looked for anywhere in standard error, so it may start or stop in the
  // middle of a line. In the file size case the shell ignores XFSZ: without that the signal would
  // end the program, while ignored it lets the write fail with "file too large". statistics(60)
  // takes some 2000 bytes, more than that limit lets through.
  const BoardCase cases[] = {
      {"no configuration", {{"CALLER1", visit("X")}}, ": no VENKALO.CFG in this directory; nothing is read or written"},
      {"two items", {{"VENKALO.CFG", "11-01-26\r\nCALLER\r\n"}},
       "VENKALO.CFG: 2 items, fewer than the three needed"},
      {"word for node count", {{"VENKALO.CFG", cfg("three\r\n")}, {"CALLER1", visit("X")}},
       "VENKALO.CFG, item 3: the node count reads as 'three', not a whole number from 1 to 32767; the run visits no node"},
      {"empty node count", {{"VENKALO.CFG", cfg("\r\nEX:X\r\n")}, {"CALLER1", visit("X")}},
       "the node count reads as '', not a whole number"},
      {"letters after the node count", {{"VENKALO.CFG", cfg("3abc\r\n")}, {"CALLER1", visit("X")}},
       "VENKALO.CFG, item 3: the node count reads as '3abc', not a whole number from 1 to 32767; the run visits "
       "nodes 1 to 3"},
      {"half node count", {{"VENKALO.CFG", cfg("2.5\r\n")}, {"CALLER1", visit("X")}},
       "the node count reads as '2.5', not a whole number from 1 to 32767; the run visits nodes 1 to 2"},
      {"negative node count", {{"VENKALO.CFG", cfg("-3\r\n")}}, "reads as '-3'"},
      {"node count beyond 16 bits", {{"VENKALO.CFG", cfg("40000\r\n")}}, "reads as '40000', not a whole number"},
      {"node count beyond single range", {{"VENKALO.CFG", cfg("1E39\r\n")}},
       "VENKALO.CFG, item 3: the item cannot be read (Overflow); the items from here on are not used; no caller log"},
      {"node count above 99", {{"VENKALO.CFG", cfg("110\r\n")}, {"CALLER1", visit("X")}},
       "node count 110 is above 99, and a log is named by its node's last two digits only; the run visits nodes 1 to "
       "110; node 110 reads CALLER10"},
      {"lower-case prefix", {{"VENKALO.CFG", cfg("1\r\nex:mail\r\n")}, {"CALLER1", visit("MAIL")}},
       "VENKALO.CFG, item 4: 'ex:mail' is not an exclusion"},
      {"blank after EX:", {{"VENKALO.CFG", cfg("1\r\nEX: MAIL\r\n")}, {"CALLER1", visit("MAIL")}},
       "EX: name ' MAIL' starts with a blank and matches no door; it hides nothing"},
      {"EX: alone", {{"VENKALO.CFG", cfg("1\r\nEX:\r\n")}, {"CALLER1", visit("MAIL")}},
       "an EX: item without a name matches no door; it hides nothing"},
      {"lower-case name", {{"VENKALO.CFG", cfg("1\r\nEX:mail\r\n")}, {"CALLER1", visit("MAIL")}},
       "EX: name 'mail' has lower-case letters and matches no door; it hides nothing"},
      {"control bytes are escaped", {{"VENKALO.CFG", cfg("1\r\nex:a\x1b[2J\r\n")}, {"CALLER1", visit("MAIL")}},
       "'ex:a\\x1B[2J' is not an exclusion"},
      {"long name", {{"VENKALO.CFG", cfg("1\r\nEX:VERYLONGNAME\r\n")}, {"CALLER1", visit("VERYLONGNAME")}},
       "VENKALO.CFG, item 4: EX: name 'VERYLONGNAME' is longer than eight characters; cut to 'VERYLONG'"},
      {"100 exclusions", {{"VENKALO.CFG", cfg("1\r\n" + manyExclusions)}, {"CALLER1", visit("X")}},
       "VENKALO.CFG, item 103: more than 99 EX: items; this one and those after it hide nothing"},
      {"long item", {{"VENKALO.CFG", cfg("1\r\nEX:" + std::string(40000, 'X') + "\r\nJ" + std::string(40000, 'J') + "\r\n")}},
       "VENKALO.CFG, item 4: the item is longer than 32767 bytes; only its first 32767 bytes are read (so for any "
       "other such item)\n"},
      {"long lines in a log",
       {{"VENKALO.CFG", cfg("1\r\n")},
        {"CALLER1", std::string(40000, 'L') + "\r\n" + visit("X") + std::string(33000, 'L') + "\r\n"}},
       "CALLER1: node 1: a line is longer than 32767 bytes; only its first 32767 bytes are read (so for any other "
       "such line)\n"},
      {"wide start date", {{"VENKALO.CFG", "NOVEMBER-01-2026\r\nCALLER\r\n1\r\n"}, {"CALLER1", visit("X")}},
       "VENKALO.CFG, item 1: start date 'NOVEMBER-01-2026' is 16 characters wide, its place in the box 8"},
      {"empty start date", {{"VENKALO.CFG", "\r\nCALLER\r\n1\r\n"}, {"CALLER1", closedVisit("X")}},
       "VENKALO.CFG, item 1: the start date is empty; the box shows blanks in its place; write on the first "
       "line the date the statistics start from, as 01-01-27"},
      {"comma in the start date, a path in the node count's place",
       {{"VENKALO.CFG", "January 1st, 2027\r\nC:\\PCB\\MAIN\\CALLER\r\n3\r\n"}},
       "VENKALO.CFG, item 1: the start date 'January 1st' looks cut short by a comma, and every item after it "
       "moved up by one (item 3, the node count's place, holds a path: 'C:\\PCB\\MAIN\\CALLER'); the items "
       "are read where they stand; write the date between double quotes, as \"January 1st, 2027\", or "
       "without its comma"},
      {"comma in the start date, a year in the base path's place",
       {{"VENKALO.CFG", "Jan 1, 2027\r\nCALLER\r\n1\r\n"}},
       "VENKALO.CFG, item 1: the start date 'Jan 1' looks cut short by a comma, and every item after it moved "
       "up by one (item 2, the caller-log base path's place, looks like the rest of a date: '2027')"},
      {"comma in the start date, a blank inside the date's rest",
       {{"VENKALO.CFG", "Jan, 1 2027\r\nCALLER\r\n1\r\n"}},
       "VENKALO.CFG, item 1: the start date 'Jan' looks cut short by a comma, and every item after it moved "
       "up by one (item 2, the caller-log base path's place, looks like the rest of a date: '1 2027')"},
      {"comma in the start date, a dot inside the date's rest",
       {{"VENKALO.CFG", "Jan, 1.2027\r\nCALLER\r\n1\r\n"}},
       "VENKALO.CFG, item 1: the start date 'Jan' looks cut short by a comma, and every item after it moved "
       "up by one (item 2, the caller-log base path's place, looks like the rest of a date: '1.2027')"},
      {"comma in the start date, the path the third and last item",
       {{"VENKALO.CFG", "Jan 1, 2027\r\nC:\\PCB\\CALLER\r\n"}},
       "VENKALO.CFG, item 1: the start date 'Jan 1' looks cut short by a comma, and every item after it moved "
       "up by one (item 3, the node count's place, holds a path: 'C:\\PCB\\CALLER')"},
      {"one empty line: too few items", {{"VENKALO.CFG", "\r\n"}},
       "VENKALO.CFG: 1 item, fewer than the three needed (start date, caller-log base path, node count)"},
      {"one empty line: the start date empty", {{"VENKALO.CFG", "\r\n"}},
       "VENKALO.CFG, item 1: the start date is empty; "},
      // Two doors as near: the first loaded is named.
      {"EX: name near two doors of VENKALO.DAT",
       {{"VENKALO.CFG", cfg("1\r\nEX:LORX\r\n")},
        {"VENKALO.DAT", "LORD, 3 , 10 ,12-01-26,11-01-26\r\nLORE, 3 , 10 ,12-01-26,11-01-26\r\n"}},
       "VENKALO.CFG: EX: name 'LORX' matches no door in VENKALO.DAT or in this run's logs; door 'LORD' is near "
       "it, likely the one meant"},
      {"line ends mixed, the first line an opening line without \")\"",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", "      Opened Door (MAIL at 12:00\r\nx\ny\n"}},
       "venkalo: CALLER1: line ends mixed: a CR in the first 64 KiB, and LFs without a CR before them; "},
      {"EX: name near a door of the logs",
       {{"VENKALO.CFG", cfg("1\r\nEX:SYSOPP\r\n")}, {"CALLER1", closedVisit("SYSOP")}},
       "VENKALO.CFG: EX: name 'SYSOPP' matches no door in VENKALO.DAT or in this run's logs; door 'SYSOP' is "
       "near it, likely the one meant; it hides nothing: write EX:SYSOP to hide that door"},
      {"EX: name near a door of VENKALO.DAT",
       {{"VENKALO.CFG", cfg("1\r\nEX:LROD\r\n")}, {"VENKALO.DAT", "LORD, 3 , 10 ,12-01-26,11-01-26\r\n"}},
       "VENKALO.CFG: EX: name 'LROD' matches no door in VENKALO.DAT or in this run's logs; door 'LORD' is near "
       "it"},
      {"logs with lines and no visit",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", "12-02-26 (10:00) (1) A CALLER\r\n"},
        {"CALLER2", "x\r\ny\r\n"}},
       "CALLER1: 2 caller logs read (3 lines), and no door opened in any: no visit is recorded; check that the "
       "base path of VENKALO.CFG names the caller logs and that the board logs its door visits"},
      {"a count not written as a count",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", "BRE, 8 , 2O5 ,12-01-26,11-01-26\r\n"}},
       "VENKALO.DAT, record 1: the minutes used '2O5' is not written as a count: it is read as 2; the value "
       "stands; a copy of the file is kept as VENKALO.BAK when the statistics are saved"},
      {"DOS base path", {{"VENKALO.CFG", "11-01-26\r\nC:\\PCB\\MAIN\\CALLER\r\n3\r\n"}},
       "venkalo: /PCB/MAIN/CALLER1: none of the 3 configured caller logs is found"},
      {"log is a directory", {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1/x", ""}, {"CALLER2", visit("X")}},
       "CALLER1: node 1: the log cannot be opened (Path/File access error: is a directory); the node is passed over"},
      {"opening line without \")\"",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", "      Opened Door (X at 10:00\r\n" + visit("X")}},
       "CALLER1, line 1: node 1: the scan stopped early at an opening line without \")\"; the rest of the node's log "
       "is passed over"},
      {"log unreadable", {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", visit("X")}, {"CALLER2", visit("X")}},
       "CALLER1: node 1: the log cannot be opened (Path/File access error: permission denied); the node is passed over", unprivileged(),
       "CALLER1", canDropRoot},
      {"minutes figure beyond 16 bits",
       {{"VENKALO.CFG", cfg("1\r\n")},
        {"CALLER1", "      Opened Door (X) at 10:00\r\n  Minutes Used: 1E9\r\nx\r\n**************\r\n"}},
       "CALLER1, line 4: node 1: the scan stopped early at a minutes figure beyond 32767"},
      {"bad record", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", statistics(1) + "BAD, 99999 , 1 ,x,y\r\n"}},
       "VENKALO.DAT, record 2: the times used (Overflow) cannot be read; the record is dropped, its door starts "
       "afresh if the logs name it; a copy of the file is kept as VENKALO.BAK when the statistics are saved"},
      {"statistics file is a directory", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT/x", ""}},
       "VENKALO.DAT: the file cannot be opened (Path/File access error: is a directory); the statistics start empty; a "
       "copy of the file is kept as VENKALO.BAK when the statistics are saved"},
      {"81 records", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", statistics(81)}},
       "VENKALO.DAT, record 81: more than 80 records; this record and those after it are not loaded; a copy of the "
       "file is kept as VENKALO.BAK"},
      {"82 doors in the logs", {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", manyDoors(82, 81)}},
       "VENKALO.DAT: the door table is full (80 doors); 2 doors found no place: 'D81', 'D82'; their visits are not "
       "recorded\n"},
      {"95 doors in the logs", {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", manyDoors(95, 91)}},
       "VENKALO.DAT: the door table is full (80 doors); more than 10 doors found no place: 'D81', 'D82', 'D83', "
       "'D84', 'D85', 'D86', 'D87', 'D88', 'D89', 'D90', and 6 visits to doors not named here; their visits are not "
       "recorded\n"},
      {"times used at the limit", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", kNearLimits}, {"CALLER1", kVisitsNearLimits}},
       "VENKALO.DAT, record 1: door 'X': times used stopped at 32767; the count stays there"},
      {"minutes used at the limit", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", kNearLimits}, {"CALLER1", kVisitsNearLimits}},
       "VENKALO.DAT, record 2: door 'Y': minutes used stopped at 32767"},
      {"total times at the limit", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", kNearLimits}},
       "the report: the total of times used stopped at 32767; the totals line shows 32767"},
      {"total hours at the limit",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", [] {
          // Sixty records of 32767 minutes make exactly 32767 hours, so 61 is the smallest count
          // that goes over: 61 * 32767 / 60 is about 33313. The times used add up to 61 and stay
          // far from their own limit.
          std::string text;
          for (int i = 1; i <= 61; i++) {
            text += 'D';
            text += std::to_string(i) + ", 1 , 32767 ,12-01-26,11-01-26\r\n";
          }
          return text;
        }()}},
       "the report: the total of hours stopped at 32767; the totals line shows 32767 hours"},
      {"full disk at the save",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}, {"VENKALO.DAT", statistics(60)}},
       "VENKALO.DAT: the statistics cannot be saved (Disk full: no space left); VENKALO.DAT is left as it was; this "
       "run's visits are not saved",
       fullDisk(0), "", canMountTmpfs},
      {"full disk after the old file is kept",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", manyDoors(80, 1, std::string(60, 'D'))},
        {"VENKALO.DAT", "BAD, 99999 , 1 ,x,y\r\n"}},
       "VENKALO.DAT: the statistics cannot be saved (Disk full: no space left); VENKALO.DAT is left as it was, a "
       "copy of it in VENKALO.BAK; this run's visits are not saved",
       fullDisk(1), "", canMountTmpfs},
      // Standard error too is held to the limit: the run tells no more than the save's failure.
      {"file size limit at the save",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", closedVisit("X")}, {"VENKALO.DAT", statistics(60)}},
       "VENKALO.DAT: the statistics cannot be saved (Disk full: file too large); VENKALO.DAT is left as it was; this run's visits are "
       "not saved",
       "trap '' XFSZ; ulimit -f 1;"},
  };
  // Cases this host cannot bring about are gathered by name, so the others still run and the skip
  // at the end can tell what was left out.
  std::string unavailable;
  for (const BoardCase& c : cases) {
    if (c.available != nullptr && !c.available()) {
      unavailable += std::string(unavailable.empty() ? "" : ", ") + "'" + c.name + "'";
      continue;
    }
    // A run that saves changes its board, so the run with options gets a second board laid out
    // alike.
    TestBoard plain, optioned;
    for (TestBoard* board : {&plain, &optioned}) {
      fill(*board, c.files);
      // The board is open to the unprivileged user but for what the case takes away.
      if (!c.unreadable.empty()) {
        // The run may be another user than the files' owner, so the directory is opened to
        // everyone and the one file closed. Permission bits do not hold root back, which is why
        // such a case comes with the unprivileged prefix.
        fs::permissions(board->dir(), fs::perms::all);
        fs::permissions(board->dir() / c.unreadable, fs::perms::none);
      }
    }
    // Taken after the permissions are set, since a snapshot holds them too.
    const auto laid = snapshot(optioned);
    ProgramRun run = runProgram(plain, "", c.prefix);
    ProgramRun withOptions = runProgram(optioned, "--verbose --strict", c.prefix);
    // Without --strict each of these boards ends with status 0, even the one without a
    // configuration: trouble is told on standard error and not by the status.
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << c.name << "\n" << run.err;
    // A strict run that saves nothing does not reach a diagnostic of the save.
    bool strictSavedNothing = withOptions.status == 1 && withOptions.err.find(kStrictSavedNothing) != std::string::npos;
    // Either the diagnostic is there, or the strict run stopped before the save and said so. The
    // second way is open only with status 1 and that very line, so a lost diagnostic cannot pass
    // as a strict failure.
    EXPECT_TRUE(withOptions.err.find(c.diagnostic) != std::string::npos || strictSavedNothing)
        << c.name << "\n" << withOptions.err;
    // The report does not depend on the options, whether or not the strict run saved.
    EXPECT_EQ(run.out, withOptions.out) << c.name;
    // What the strict board must look like follows from its status: after 0 the same files as the
    // plain run left, after a failure the board as it was laid out.
    EXPECT_EQ(snapshot(optioned), withOptions.status == 0 ? snapshot(plain) : laid) << c.name;
  }
  // The other cases have run; a failure among them still fails the test.
  if (!unavailable.empty()) {
    // The skip comes after the loop because GTEST_SKIP leaves the test function; higher up it
    // would drop the cases still to come.
    GTEST_SKIP() << "this host cannot make " << unavailable
                 << " happen (they need setpriv as root, or unshare -m)";
  }
}

// The line of a plain run whose last log ends with the return line of a
// visit to `door` (visit(door) as node 1's log, its opening on line 2): the
// visit is never closed, so never counted.
std::string leftOpenAtTheEnd(const std::string& door) {
  return "venkalo: the caller logs: 1 door visit is left uncounted by the counting rules: 1 still open when "
         "the last node's log ended ('" + door + "', opened on node 1's log, line 2); a caller was in a door while the logs were read or rotated: "
         "run while no caller is in a door, or keep the logs and run with --new-only, which counts such a "
         "visit once it ends; the README's \"Visits left uncounted\" says why each is left\n";
}

// Boards whose every line on standard error is the promise: the whole of
// it, in order, for a run with `options`.
TEST(DiagnosticsRunTest, EachBoardTellsExactlyTheseLines) {
  std::string exclusions;
  // With 101 names two items lie beyond the limit, 103 and 104, and the exact comparison shows
  // that they are told in one line.
  for (int i = 1; i <= 101; i++) exclusions += "EX:D" + std::to_string(i) + "\r\n";
  // Longer than the 255 bytes a path component may have, so opening the log fails on its name. The
  // base path is written with a backslash, and the diagnostics show it as a slash.
  const std::string longName(300, 'A');
  // Here `err` is the whole of standard error. An empty `options` is a plain run, and `setUp` is
  // for what a list of files cannot lay out, such as a symbolic link.
  struct Case {
    const char* name;
    Files files;
    std::string options;
    std::string err;
    std::function<void(TestBoard&)> setUp = nullptr;  // after the files are written
  };
  // The order inside `err` is part of the promise: lines on the configuration first, then the
  // visit left open, then the save. Boards whose one visit is closed, or whose nodes are not
  // visited, have no line about an open visit. In the dangling link case the link's directory does
  // not exist, so the statistics cannot be written through it.
  const Case cases[] = {
      {"node count 100", {{"VENKALO.CFG", cfg("100\r\n")}, {"CALLER1", visit("X")}}, "",
       "venkalo: VENKALO.CFG, item 3: node count 100 is above 99, and a log is named by its node's "
       "last two digits only; the run visits nodes 1 to 100; node 100 reads CALLER00\n" + leftOpenAtTheEnd("X")},
      {"node count beyond 16 bits, verbose", {{"VENKALO.CFG", cfg("40000\r\n")}, {"CALLER1", visit("X")}}, "-v",
       "venkalo: VENKALO.DAT: not found; the statistics start empty\n"
       "venkalo: VENKALO.CFG, item 3: the node count reads as '40000', not a whole number from 1 to "
       "32767; the run visits no node\n"
       "venkalo: VENKALO.DAT: 0 records saved; the new file is in place\n"},
      {"101 EX: items", {{"VENKALO.CFG", cfg("1\r\n" + exclusions)}, {"CALLER1", visit("X")}}, "",
       "venkalo: VENKALO.CFG, item 103: more than 99 EX: items; this one and those after it hide "
       "nothing\n" + leftOpenAtTheEnd("X")},
      {"a start date with a control byte", {{"VENKALO.CFG", "11-01-26\x1F\r\nCALLER\r\n1\r\n"}, {"CALLER1", visit("X")}},
       "",
       "venkalo: VENKALO.CFG, item 1: start date '11-01-26\\x1F' holds control bytes; shown as "
       "'11-01-26?'\n"
       "venkalo: VENKALO.CFG, item 1: start date '11-01-26?' is 9 characters wide, its place in "
       "the box 8; shown as it stands, pushing the box's right side out\n" + leftOpenAtTheEnd("X")},
      {"VENKALO.DAT a dangling link", {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}}, "",
       leftOpenAtTheEnd("X") +
           "venkalo: VENKALO.DAT: the statistics cannot be saved (Path not found); no VENKALO.DAT is "
           "written; this run's visits are not saved\n",
       [](TestBoard& board) { fs::create_symlink("nowhere/stats.dat", board.dir() / "VENKALO.DAT"); }},
      {"times used at the limit, minutes not",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", "LORD,32767,100,11-01-26,11-01-26\r\n"},
        {"CALLER1", visit("LORD") + "12-03-26 (11:00) (1) ANOTHER CALLER\r\n"}},
       "",
       "venkalo: VENKALO.DAT, record 1: door 'LORD': times used stopped at 32767; the count stays "
       "there; later visits add nothing to it\n"},
      {"an opening line without \")\"",
       {{"VENKALO.CFG", cfg("1\r\n")},
        {"CALLER1", visit("A") + "      Opened Door (BROKEN at 20:05\r\n" + visit("B")}},
       "",
       "venkalo: CALLER1, line 4: node 1: the scan stopped early at an opening line without \")\"; "
       "the rest of the node's log is passed over\n"},
      {"a path component over 255 bytes", {{"VENKALO.CFG", "11-01-26\r\n" + longName + "\\CALLER\r\n2\r\n"}}, "",
       "venkalo: " + longName + "/CALLER1: node 1: the log cannot be opened (Bad file name: bad name); "
       "the node is passed over\n"
       "venkalo: " + longName + "/CALLER2: node 2: the log cannot be opened (Bad file name: bad name); "
       "the node is passed over\n"},
  };
  for (const Case& c : cases) {
    // Names the board in each failure of this round, so the expectations below need no message of
    // their own.
    SCOPED_TRACE(c.name);
    TestBoard board;
    fill(board, c.files);
    // An empty std::function tests false, so boards without a set-up step pass by.
    if (c.setUp) c.setUp(board);
    ProgramRun run = runProgram(board, c.options);
    EXPECT_EQ(run.status, 0);
    // Equality rather than a search: an extra line, a missing one or a changed order fails.
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(test::isWholeReport(run.out)) << run.out;
  }
}

// What only --verbose shows: each detail appears with it and not without.
TEST(DiagnosticsRunTest, VerboseShowsTheDetails) {
  // Each `detail` ends with its line feed, so nothing may follow it on the line. The two EX: cases
  // mark where a near door stops being told in a plain run: LXYZ differs from LORD in three
  // letters and shows up under -v alone, while the first test has LORX and LROD told without
  // options.
  const struct {
    const char* name;
    Files files;
    std::string detail;
  } cases[] = {
      {"byte-order mark in VENKALO.CFG",
       {{"VENKALO.CFG", "\xEF\xBB\xBF" + cfg("1\r\n")}, {"CALLER1", closedVisit("X")}},
       "venkalo: VENKALO.CFG: a byte-order mark (EF BB BF) at its start; dropped: the file is read from the "
       "byte after it\n"},
      {"byte-order mark in VENKALO.DAT",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", "\xEF\xBB\xBF" "LORD, 3 , 10 ,12-01-26,11-01-26\r\n"}},
       "venkalo: VENKALO.DAT: a byte-order mark (EF BB BF) at its start; dropped: the file is read from the "
       "byte after it\n"},
      {"double quotes in a door name, in node 2's log",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", closedVisit("X")}, {"CALLER2", closedVisit("SAY \"HI\"")}},
       "venkalo: CALLER2: a door name holds double quotes; recorded with apostrophes for them, as 'SAY 'HI'' "
       "(and any other such name alike)\n"},
      {"each log with lines and no visit",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", "12-02-26 (10:00) (1) A CALLER\r\n"},
        {"CALLER2", "x\r\ny\r\n"}},
       "venkalo: CALLER1: node 1: 1 line read, no door opened; nothing of it is counted\n"
       "venkalo: CALLER2: node 2: 2 lines read, no door opened; nothing of it is counted\n"},
      {"EX: name near no door",
       {{"VENKALO.CFG", cfg("1\r\nEX:ZZZZZZ\r\n")}, {"CALLER1", closedVisit("MAIL")}},
       "venkalo: VENKALO.CFG: EX: name 'ZZZZZZ' matches no door in VENKALO.DAT or in this run's logs; it hides "
       "nothing\n"},
      {"EX: name three edits from a door",
       {{"VENKALO.CFG", cfg("1\r\nEX:LXYZ\r\n")}, {"VENKALO.DAT", "LORD, 3 , 10 ,12-01-26,11-01-26\r\n"}},
       "venkalo: VENKALO.CFG: EX: name 'LXYZ' matches no door in VENKALO.DAT or in this run's logs; it hides "
       "nothing\n"},
  };
  for (const auto& c : cases) {
    // Two boards again, because the first run saves VENKALO.DAT and a second run on the same board
    // would start from other statistics.
    TestBoard plain, verbose;
    fill(plain, c.files);
    fill(verbose, c.files);
    ProgramRun run = runProgram(plain);
    ProgramRun told = runProgram(verbose, "-v");
    // Both halves are needed: the detail missing here and present below shows that it is -v that
    // brings it.
    EXPECT_EQ(run.err.find(c.detail), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_NE(told.err.find(c.detail), std::string::npos) << c.name << "\n" << told.err;
    // -v adds to standard error and leaves the report byte for byte the same.
    EXPECT_EQ(run.out, told.out) << c.name;
  }
}

// Whether the program runs without a sanitizer, whose checks need
// descriptors of their own (a pipe to probe memory).
bool withoutSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  // GCC announces the address sanitizer with this macro.
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Clang is asked through __has_feature. The test is nested because a compiler without
  // __has_feature could not parse it in the same condition as the defined() check.
  return false;
#endif
#endif
  return true;
}

// With four descriptors the lock takes the last free one: every later open
// fails, and the run still ends with its whole report, exits 0 and tells
// the system's reason.
TEST(DiagnosticsRunTest, FourDescriptorsEndWithTheReportAndTheReason) {
  if (!withoutSanitizer()) GTEST_SKIP() << "a sanitizer's checks need more descriptors";
  TestBoard board;
  // Two nodes, so that the failure is seen to repeat for each log and not to end the run at the
  // first.
  fill(board, {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", visit("X")}, {"CALLER2", visit("X")}});
  // The shell that becomes the program opens standard error before the
  // limit holds and closes descriptor 3, so the program starts with 0 to 2
  // alone.
  std::string errPath = board.dir().string() + ".err";
  // The program's path becomes $0 and the quoted file name $1. After `ulimit -n 4` the numbers 0
  // to 3 may be used, and with 3 closed exactly one is free when exec turns the shell into the
  // program.
  int status = board.run("sh -c 'exec 2>\"$1\" 3>&- && ulimit -n 4 && exec \"$0\"'", "'" + errPath + "'");
  std::string err = test::readFile(errPath);
  // The file lies beside the board's directory and not in it, so it is removed by hand.
  fs::remove(errPath);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(test::isWholeReport(board.out())) << board.out();
  // Compared whole: the statistics and each of the two logs give the system's reason once.
  EXPECT_EQ(err,
            "venkalo: VENKALO.DAT: cannot be opened or looked up (Too many files: too many open files); the "
            "report is written from what was read; nothing is saved\n"
            "venkalo: CALLER1: node 1: the log cannot be opened (Too many files: too many open files); the node "
            "is passed over\n"
            "venkalo: CALLER2: node 2: the log cannot be opened (Too many files: too many open files); the node "
            "is passed over\n");
  // The lock was taken with the last descriptor, and its file has to be gone again after a run
  // that could open nothing else.
  EXPECT_FALSE(board.exists("VENKALO.LCK"));
}

TEST(DiagnosticsRunTest, TheExampleBoardRunsClean) {
  TestBoard board;
  copyExampleBoard(board.dir());
  ProgramRun run = runProgram(board);
  EXPECT_EQ(run.status, 0);
  // Any line at all fails here, so the example board has to stay free of whatever the program
  // tells without options.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, test::readFile(VENKALO_SOURCE_DIR "/examples/expected/REPORT1.BBS"));
}

TEST(DiagnosticsRunTest, VerboseTellsEachNodeAndTheRecords) {
  TestBoard plain, verbose;
  copyExampleBoard(plain.dir());
  copyExampleBoard(verbose.dir());
  ProgramRun run = runProgram(plain);
  ProgramRun told = runProgram(verbose, "-v");
  EXPECT_EQ(told.status, 0);
  EXPECT_EQ(told.out, run.out);
  // -v has no effect on what is saved.
  EXPECT_EQ(snapshot(plain), snapshot(verbose));
  // Five records before and after: the ten visits recorded (5 + 4 + 1) make no new record. CALLER4
  // is configured but not there, which is told under -v and leaves the status at 0.
  EXPECT_EQ(told.err,
            "venkalo: VENKALO.DAT: 5 records loaded; this run's visits are added to them\n"
            "venkalo: logs/CALLER1: node 1: 39 lines read, 5 visits recorded, 91 minutes; read to its end\n"
            "venkalo: logs/CALLER2: node 2: 28 lines read, 4 visits recorded, 144 minutes; read to its end\n"
            "venkalo: logs/CALLER3: node 3: 10 lines read, 1 visit recorded, 1 minute; read to its end\n"
            "venkalo: logs/CALLER4: node 4: log missing; the node is passed over\n"
            "venkalo: VENKALO.DAT: 5 records saved; the new file is in place\n");
}

// The lines of `text`, each with its line feed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    // For a last line without a line feed find gives npos, and min brings that back to the last
    // byte: in "a\nb" the second round cuts "b". An empty text does not enter the loop, so size()
    // - 1 is not computed from 0.
    std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The run with `options` and both streams into one file (as with
// "venkalo -v -n > f 2>&1"): what it holds.
std::string bothStreams(TestBoard& board, const std::string& options) {
  // Beside the board and not in it, so the file the streams go to is no part of the board that is
  // run.
  std::string path = board.dir().string() + ".both";
  EXPECT_EQ(board.run("", options + " >'" + path + "'"), 0);
  std::string both = test::readFile(path);
  fs::remove(path);
  return both;
}

// Report and diagnostics in one file: the report is written as its buffer
// fills and at its end, each diagnostic at once, so a diagnostic told
// while the header waits in the buffer comes before it, and one told just
// after a full buffer comes after what the buffer held.
TEST(DiagnosticsRunTest, OneFileForReportAndDiagnosticsKeepsTheirOrder) {
  TestBoard example, exampleApart;
  copyExampleBoard(example.dir());
  copyExampleBoard(exampleApart.dir());
  // The streams are caught apart first; the file with both is then checked against these pieces
  // put together. The dry run leaves the example as it is.
  ProgramRun apart = runProgram(exampleApart, "-v -n");
  std::vector<std::string> told = linesOf(apart.err);
  // One line for the load, four for the nodes and one for the dry run. ASSERT, because back()
  // below needs a line to be there.
  ASSERT_EQ(told.size(), 6u) << apart.err;
  ASSERT_NE(told.back().find("not saved: dry run"), std::string::npos) << apart.err;
  // Every node's line before the header, the dry run's after the report.
  std::string expected;
  // All lines but the last, which is expected after the report.
  for (std::size_t i = 0; i + 1 < told.size(); ++i) expected += told[i];
  // The report starts after the diagnostics of the scan, although its header was begun earlier or
  // waits in the buffer, and it is out in full before the dry run's closing line.
  EXPECT_EQ(bothStreams(example, "-v -n"), expected + apart.out + told.back());

  // A start date as wide as makes the header end where the buffer is
  // full: the header is written before the date's diagnostic is told.
  auto dated = [](TestBoard& board, std::size_t width) {
    // The date is a row of `width` ones, easy to find again in the report. The visit is closed, so
    // the date's own diagnostic is the one line expected.
    fill(board, {{"VENKALO.CFG", std::string(width, '1') + "\r\nCALLER\r\n1\r\n"}, {"CALLER1", closedVisit("X")}});
  };
  // The header's end: the side of the box after the date.
  auto headerEnd = [](const std::string& report, std::size_t width) {
    // Looks for the date, then for the first box side behind it. One past that byte is also the
    // number of bytes up to the header's end.
    return report.find('\xB3', report.find(std::string(width, '1')) + width) + 1;
  };
  TestBoard measured;
  dated(measured, 100);
  // The header is a fixed part plus the date. A measured end less its 100 date characters gives
  // the fixed part, and what is left of the buffer is the width wanted. If the end were at 400 and
  // the buffer 1000 bytes, the fixed part would be 300 and the width 700. The trial date has to be
  // wider than its place of 8, so that each further character moves the box side by one.
  std::size_t width = ReportStream::kBufferSize - (headerEnd(runProgram(measured, "-n").out, 100) - 100);
  TestBoard full, fullApart;
  dated(full, width);
  dated(fullApart, width);
  apart = runProgram(fullApart, "-n");
  // Checks the premise before the comparison: with this width the header ends exactly where the
  // buffer does. A change in the header's layout shows up here and not as a puzzling order below.
  ASSERT_EQ(headerEnd(apart.out, width), ReportStream::kBufferSize);
  ASSERT_EQ(linesOf(apart.err).size(), 1u) << apart.err;
  ASSERT_NE(apart.err.find("start date '1111"), std::string::npos) << apart.err;
  // The full buffer goes out first, then the date's diagnostic, then the rest of the report.
  EXPECT_EQ(bothStreams(full, "-n"), apart.out.substr(0, ReportStream::kBufferSize) + apart.err +
                                         apart.out.substr(ReportStream::kBufferSize));
}

// Standard error full, closed, or with its reader gone: the run goes on as
// if the lines had been written.
TEST(DiagnosticsRunTest, AFailedWriteToStandardErrorChangesNothing) {
  // A node count above 99 and a lower-case EX: name are there to be told, so each wrapper has
  // lines whose writing fails.
  const Files files = {{"VENKALO.CFG", cfg("110\r\nEX:mail\r\n")}, {"CALLER1", visit("X")}};
  TestBoard reference;
  fill(reference, files);
  ProgramRun expected = runProgram(reference, "-v");
  // Without lines on standard error the wrappers below would prove nothing.
  ASSERT_NE(expected.err, "");
  // In the first every write to standard error finds a full device; in the second the descriptor
  // is closed. In the third it is a pipe to `true`, which ends without reading, while the report
  // leaves by descriptor 3. A pipeline's status is that of its last command, so the program's own
  // goes through the file status2.
  const char* wrappers[] = {
      "sh -c 'exec \"$0\" -v 2>/dev/full'",
      "sh -c 'exec \"$0\" -v 2>&-'",
      "sh -c 'exec 3>&1; { \"$0\" -v 2>&1 >&3 3>&-; echo $? >status2; } | true; exit $(cat status2)'",
  };
  for (const char* wrapper : wrappers) {
    TestBoard board;
    fill(board, files);
    EXPECT_EQ(board.run(wrapper), 0) << wrapper;
    EXPECT_EQ(board.out(), expected.out) << wrapper;
    // Only the third wrapper leaves this file on the board. It has to go before the snapshot, and
    // for the others remove finds nothing and does no harm.
    fs::remove(board.dir() / "status2");
    // The save went through as in the run whose standard error worked.
    EXPECT_EQ(snapshot(board), snapshot(reference)) << wrapper;
  }
}

// A dry run changes nothing on disk, and prints what a real run prints.
TEST(DryRunTest, LeavesTheDirectoryAsItWas) {
  // The second board has a record that does not load, where a real run also keeps a copy of the
  // old file; the third has no VENKALO.DAT yet. A dry run must create neither.
  const Files boards[] = {
      {},  // the example board
      {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", visit("X")}, {"VENKALO.DAT", "BAD, 99999 , 1 ,x,y\r\n"}},
      {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("NEW")}},
  };
  for (const Files& files : boards) {
    TestBoard dry, real;
    for (TestBoard* board : {&dry, &real}) {
      // An empty list stands for the example board, and the fill after it then adds nothing.
      if (files.empty()) copyExampleBoard(board->dir());
      fill(*board, files);
    }
    // An unusual mode on the configuration: had the dry run written the file anew or changed its
    // mode, the snapshot would show it. The snapshot to compare with is taken after this step.
    fs::permissions(dry.dir() / "VENKALO.CFG", fs::perms::owner_read);
    auto before = snapshot(dry);
    ProgramRun dryRun = runProgram(dry, "--dry-run");
    ProgramRun realRun = runProgram(real);
    EXPECT_EQ(dryRun.status, 0);
    EXPECT_EQ(snapshot(dry), before);
    // The dry run's report already contains the visits it does not save.
    EXPECT_EQ(dryRun.out, realRun.out);
    EXPECT_EQ(dryRun.err, realRun.err);
    EXPECT_NE(snapshot(real), snapshot(dry)) << "the real run saved nothing";
    // Possible on the same board because nothing on it has changed. The plain dry run says the
    // same as a real one on standard error; with -v it tells that the records were not saved.
    ProgramRun told = runProgram(dry, "-nv");
    EXPECT_NE(told.err.find("records to save; not saved: dry run"), std::string::npos) << told.err;
    EXPECT_EQ(snapshot(dry), before);
  }
}

// --strict is all or nothing: each way a night can go wrong exits 1 and
// leaves every file of the board as it was, the report still written; what
// is told but no failure saves and exits 0.
TEST(StrictTest, ExitStatusSaysWhetherTheRunDidItsWholeJob) {
  // `status` decides what the board must look like afterwards. An empty `told` is found in any
  // output, so for those cases the status and the files carry the test.
  struct Case {
    const char* name;
    Files files;
    const char* options;
    int status;
    std::string told;           // a line, or the start of one, on standard error
    std::string prefix = "";
    std::string unreadable = "";  // taken away from the unprivileged run
  };
  const std::string old = statistics(3);
  // Exactly the 80 records the table holds. The visit to NEW finds no place, while the one to
  // DOOR1 is counted, so there is still something to save.
  std::string fullTable = statistics(80);
  std::string atLimit = "X, 32767 , 10 ,12-01-26,11-01-26\r\n";
  const Case cases[] = {
      {"clean", {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER2", visit("X") + visit("Y")}}, "--strict", 0, ""},
      {"without --strict", {{"VENKALO.CFG", cfg("0\r\n")}, {"VENKALO.DAT", "X, 1 , 2 ,12-01-26,11-01-26"}}, "", 0,
       ""},
      {"no configuration", {{"CALLER1", visit("X")}, {"VENKALO.DAT", old}}, "--strict", 1,
       ": no VENKALO.CFG in this directory; nothing is read or written\n"},
      {"two items", {{"VENKALO.CFG", "11-01-26\r\nCALLER\r\n"}, {"VENKALO.DAT", old}}, "--strict", 1,
       "VENKALO.CFG: 2 items, fewer than the three needed"},
      {"a word for the node count", {{"VENKALO.CFG", cfg("three\r\n")}, {"CALLER1", visit("X")}}, "--strict", 1,
       "VENKALO.CFG, item 3: the node count reads as 'three'"},
      {"node count 0", {{"VENKALO.CFG", cfg("0\r\n")}, {"VENKALO.DAT", old}}, "--strict", 1,
       "VENKALO.CFG, item 3: the node count reads as '0'"},
      {"node count -3", {{"VENKALO.CFG", cfg("-3\r\n")}, {"CALLER1", visit("X")}}, "--strict", 1,
       "VENKALO.CFG, item 3: the node count reads as '-3'"},
      {"a comma in the start date",
       {{"VENKALO.CFG", "January 1st, 2027\r\nCALLER\r\n1\r\n"}, {"CALLER1", visit("X")}}, "--strict", 1,
       "VENKALO.CFG, item 3: the node count reads as 'CALLER'"},
      {"no caller log", {{"VENKALO.CFG", cfg("3\r\n")}, {"VENKALO.DAT", old}}, "--strict", 1,
       "CALLER1: none of the 3 configured caller logs is found"},
      {"a log that is a directory",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", visit("X")}, {"CALLER2/x", ""}}, "--strict", 1,
       "CALLER2: node 2: the log cannot be opened"},
      {"a log that cannot be read",
       {{"VENKALO.CFG", cfg("2\r\n")}, {"CALLER1", visit("X")}, {"CALLER2", visit("Y")}}, "--strict", 1,
       "CALLER2: node 2: the log cannot be opened", unprivileged(), "CALLER2"},
      {"a scan stopped at an opening line",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X") + "      Opened Door (Y at 10:00\r\n" + visit("Z")}},
       "--strict", 1, "CALLER1, line 4: node 1: the scan stopped early at an opening line without \")\""},
      {"a scan stopped at an end-of-file byte",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X") + "\x1a" + visit("Z")}}, "--strict", 1,
       "CALLER1, line 4: node 1: the scan stopped early at a 0x1A byte (a DOS end of file) with more of the log "
       "behind it; remove that byte to have the rest read; the rest of the node's log is passed over\n"},
      {"VENKALO.DAT that cannot be read",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}, {"VENKALO.DAT", old}}, "--strict", 1,
       "VENKALO.DAT: cannot be opened or looked up", unprivileged(), "VENKALO.DAT"},
      {"VENKALO.DAT that does not load as it stands",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}, {"VENKALO.DAT", old + "Y, 99999 , 1 ,12-01-26,11-01-26\r\n"}},
       "--strict", 1, "VENKALO.DAT, record 4:"},
      {"the report onto a full disk", {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}, {"VENKALO.DAT", old}},
       "--strict", 1, "standard output: a write of the report failed", "exec >/dev/full;"},
      // A whole visit, so that standard error, under the same size limit as
      // the save, holds every line the run tells.
      {"the save itself failed",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", doorVisit("12-02-26", "X")}, {"VENKALO.DAT", statistics(60)}},
       "--strict", 1, "VENKALO.DAT: the statistics cannot be saved", "trap '' XFSZ; ulimit -f 1;"},
      {"a full door table",
       {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", fullTable}, {"CALLER1", doorVisit("12-02-26", "NEW") + doorVisit("12-02-26", "DOOR1")}},
       "--strict", 0, "VENKALO.DAT: the door table is full (80 doors); 1 door found no place: 'NEW'"},
      {"a count stopped at 32767", {{"VENKALO.CFG", cfg("1\r\n")}, {"VENKALO.DAT", atLimit}, {"CALLER1", doorVisit("12-02-26", "X")}},
       "--strict", 0, "VENKALO.DAT, record 1: door 'X': times used stopped at 32767"},
      {"a dry run counts as saved", {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}}, "--strict -n", 0, ""},
  };
  for (const Case& c : cases) {
    if (!c.unreadable.empty() && !canDropRoot()) {
      // A failure and not a skip: a host that runs this as root has to provide setpriv.
      ADD_FAILURE() << c.name << ": as root this case needs setpriv to run unprivileged";
      continue;
    }
    TestBoard board;
    fill(board, c.files);
    if (!c.unreadable.empty()) {
      fs::permissions(board.dir(), fs::perms::all);
      // Everything on the board is opened first and the one file closed after it. The other way
      // round this loop would open that file again.
      for (const auto& entry : fs::directory_iterator(board.dir())) fs::permissions(entry.path(), fs::perms::all);
      fs::permissions(board.dir() / c.unreadable, fs::perms::none);
    }
    // The permission bits are part of a snapshot, so it has to wait until they are set.
    const auto laid = snapshot(board);
    ProgramRun run = runProgram(board, c.options, c.prefix);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << c.name << "\n" << run.err;
    // Tells the dry run from the runs that write. The search suits this table, where "-n" occurs
    // in the dry run's options and in no others.
    bool saves = std::string(c.options).find("-n") == std::string::npos;
    if (c.status == 1) {
      // All or nothing: no new file, no backup copy and no lock may remain after a failure.
      EXPECT_EQ(snapshot(board), laid) << c.name;
    } else if (saves) {
      EXPECT_NE(snapshot(board), laid) << c.name << ": nothing saved";
    }
    // A failed run says that it saved nothing; the report is whole wherever
    // it had somewhere to go.
    bool toldNothingSaved = run.err.find(kStrictSavedNothing) != std::string::npos ||
                            run.err.find("nothing is saved") != std::string::npos ||
                            run.err.find("nothing is read or written") != std::string::npos ||
                            run.err.find("this run's visits are not saved") != std::string::npos;
    // Checked both ways: a failed run has to say that nothing was saved, and a run that ended with
    // 0 must not say it.
    EXPECT_EQ(toldNothingSaved, c.status == 1) << c.name << "\n" << run.err;
    if (c.status == 1) {
      EXPECT_EQ(run.err.find("still saved"), std::string::npos) << c.name << "\n" << run.err;
    }
    // Two kinds of case have no whole report to look at: the one whose output went to the full
    // device and the one without a configuration.
    if (c.prefix.find("/dev/full") == std::string::npos && c.told.find("no VENKALO.CFG") == std::string::npos) {
      EXPECT_TRUE(isWholeReport(run.out)) << c.name << "\n" << run.out;
    }
  }
}

// With no write permission on the directory the lock file cannot be made, and without the lock
// nothing is saved; the report is written all the same.
TEST(StrictTest, ReadOnlyDirectoryFailsTheSave) {
  TestBoard board;
  // The files have to be there before the directory is closed to writing. The run then needs the
  // unprivileged prefix, since root may write regardless of the bits.
  fill(board, {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}});
  fs::permissions(board.dir(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  ProgramRun run = runProgram(board, "--strict", unprivileged());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("VENKALO.LCK: the board's lock cannot be taken (permission denied); the report is "
                         "written, nothing is saved"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(board.exists("VENKALO.DAT"));
}

// Command-line errors and --help, --version: nothing read or written.
TEST(CommandLineTest, ErrorsAndInformationTouchNoFile) {
  // `err` and `out` are compared as prefixes, which spares repeating the usage and help texts; an
  // empty one demands an empty stream.
  struct Case {
    const char* options;
    int status;
    std::string err;  // the start of standard error
    std::string out;  // the start of standard output
  };
  // "-- -n" shows that after "--" a word with a dash is an operand. "--version --bogus" shows that
  // an error outranks --version, since the words are read to the end before anything is printed.
  // The version number is written out here and has to move with the program's.
  const Case cases[] = {
      {"--bogus", 2, "venkalo: unknown option '--bogus' (usage: venkalo ", ""},
      {"-nx", 2, "venkalo: unknown option '-x' (usage: ", ""},
      {"BOARD", 2, "venkalo: unexpected operand 'BOARD' (usage: ", ""},
      {"-- -n", 2, "venkalo: unexpected operand '-n' (usage: ", ""},
      {"-C", 2, "venkalo: option '-C' needs an argument (usage: ", ""},
      {"--strict=1", 2, "venkalo: option '--strict' takes no argument (usage: ", ""},
      {"-C nowhere", 2, "venkalo: -C 'nowhere': not a directory (usage: ", ""},
      {"--directory=VENKALO.CFG", 2, "venkalo: -C 'VENKALO.CFG': not a directory (usage: ", ""},
      {"--help", 0, "", "Usage: venkalo [OPTION]...\n"},
      {"--version", 0, "", "venkalo 1.3\n"},
      {"--version --bogus", 2, "venkalo: unknown option '--bogus'", ""},
  };
  for (const Case& c : cases) {
    TestBoard board;
    // A board with something to count, so that a run started by mistake would write and be
    // noticed.
    fill(board, {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}});
    auto before = snapshot(board);
    ProgramRun run = runProgram(board, c.options);
    EXPECT_EQ(run.status, c.status) << c.options;
    // rfind with position 0 looks at the start alone, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.options << "\n" << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.options << "\n" << run.out;
    // An empty string is a prefix of anything, so a stream expected to be empty needs its own
    // check.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "") << c.options;
    }
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.options;
    }
    if (c.status == 2) {
      // The first line feed is also the last byte: a command-line error is exactly one line.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.options;
    }
    EXPECT_EQ(snapshot(board), before) << c.options;
  }
}

// Every byte that is no option's letter, after "-", is a command-line error:
// nothing runs and nothing is written on standard output. ("--" ends the
// options and is no such word.) One shell runs them all, a word each, and
// keeps each run's status and streams in files numbered as the words.
TEST(CommandLineTest, EveryOtherShortOptionIsAUsageError) {
  TestBoard board;
  fill(board, {{"VENKALO.CFG", cfg("1\r\n")}, {"CALLER1", visit("X")}});
  auto before = snapshot(board);
  // Beside the board, so that the results do not show up in its snapshot.
  fs::path results = board.dir().string() + ".results";
  fs::create_directory(results);
  std::vector<char> letters;
  std::string words;
  // Starts at 1 because an argument cannot hold a zero byte.
  for (int byte = 0x01; byte <= 0xFF; byte++) {
    char letter = static_cast<char>(byte);
    // The letters kOptions knows, and "-" itself. A new short option has to be added here, or the
    // test will expect an error for it.
    if (letter == 'n' || letter == 'v' || letter == 'C' || letter == 'o' || letter == '-') continue;
    letters.push_back(letter);
    // Single quotes keep the shell from reading the byte in any special way. A quote itself cannot
    // stand inside them, so it closes them, comes escaped and opens them again.
    words += " '-" + (letter == '\'' ? std::string("'\\''") : std::string(1, letter)) + "'";
  }
  // One shell goes through the words and numbers them from 1. The program is $0, and R reaches the
  // inner shell as an environment variable, which avoids quoting the path a second time.
  board.run("R='" + results.string() +
                "' sh -c 'i=0; for w; do i=$((i+1)); \"$0\" \"$w\" >\"$R/out$i\" 2>\"$R/err$i\"; "
                "echo $? >\"$R/status$i\"; done'",
            words);
  for (std::size_t i = 0; i < letters.size(); i++) {
    // The shell counted from 1, the vector from 0.
    std::string number = std::to_string(i + 1);
    // Through unsigned char, because a plain char may be signed and would give a negative number
    // from 0x80 up.
    int byte = static_cast<unsigned char>(letters[i]);
    EXPECT_EQ(test::readFile(results / ("status" + number)), "2\n") << "byte " << byte;
    EXPECT_EQ(test::readFile(results / ("out" + number)), "") << "byte " << byte;
    std::string err = test::readFile(results / ("err" + number));
    // A byte below 0x20, 0x7F and one from 0x80 up reach the terminal as \xHH.
    std::string shown(1, letters[i]);
    // The high and the low four bits each pick one digit: 0x1B gives '1' and 'B', shown as \x1B.
    if (byte < 0x20 || byte >= 0x7F) {
      const char* hex = "0123456789ABCDEF";
      shown = std::string("\\x") + hex[byte >> 4] + hex[byte & 0xF];
    }
    EXPECT_EQ(err.rfind("venkalo: unknown option '-" + shown + "' (usage: ", 0), 0u)
        << "byte " << byte << "\n" << err;
  }
  fs::remove_all(results);
  // More than 200 refused runs have left the board as it was.
  EXPECT_EQ(snapshot(board), before);
}

// The screen is cleared for a run on a terminal, and never for --help,
// --version or a command-line error.
TEST(CommandLineTest, OnlyARunClearsTheScreen) {
  // Under the tests standard output is no terminal, so script(1) supplies one; without it there is
  // nothing to check.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  struct Case {
    const char* options;
    bool clears;
  };
  // A dry run clears the screen like a real one. The other three end before a run begins.
  const Case cases[] = {{"", true}, {"-n", true}, {"--help", false}, {"--version", false}, {"--bogus", false}};
  for (const Case& c : cases) {
    TestBoard board;
    copyExampleBoard(board.dir());
    // The outer shell puts the program's path in place of $0 inside the double quotes, and script
    // runs that command on a terminal of its own. What the terminal receives comes out on script's
    // standard output; the log script would keep goes to /dev/null.
    board.run(std::string("sh -c 'script -qec \"$0 ") + c.options + "\" /dev/null'");
    // ESC [2J is the sequence that clears a terminal. Its presence has to equal `clears`, so a
    // missing one fails as much as an unwanted one.
    EXPECT_EQ(board.out().find("\x1b[2J") != std::string::npos, c.clears) << c.options << "\n" << board.out();
  }
}

TEST(CommandLineTest, VersionIsTheReportsVersion) {
  TestBoard board;
  copyExampleBoard(board.dir());
  ProgramRun version = runProgram(board, "--version");
  // ASSERT, because the cut below relies on these eight bytes being there.
  ASSERT_EQ(version.out.rfind("venkalo ", 0), 0u);
  // Cuts off the eight bytes of "venkalo " and the line feed: "venkalo 1.3\n" has 12 bytes, so 12
  // - 9 = 3 of them are taken from position 8, which is "1.3".
  std::string number = version.out.substr(8, version.out.size() - 9);
  ProgramRun run = runProgram(board);
  // The blank and the box side behind the number keep a longer number that merely starts the same
  // from matching.
  EXPECT_NE(run.out.find("    VENKALO " + number + " \xB3"), std::string::npos) << run.out;
}

TEST(CommandLineTest, DirectoryOptionRunsThere) {
  // The four ways an argument can arrive: as the next word or as the rest of the word for the
  // letter, as the next word or after "=" for the long name.
  for (const char* option : {"-C bbs", "-Cbbs", "--directory bbs", "--directory=bbs"}) {
    TestBoard board;
    // The board lies one level down, and the directory the program starts in holds nothing else,
    // so a run in the wrong place would find no configuration.
    copyExampleBoard(board.dir() / "bbs");
    ProgramRun run = runProgram(board, option);
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.err, "") << option;
    EXPECT_EQ(run.out, test::readFile(VENKALO_SOURCE_DIR "/examples/expected/REPORT1.BBS")) << option;
    // The statistics are read and saved in the named directory; the check after this one makes
    // sure that none were written where the program was started.
    EXPECT_EQ(board.read("bbs/VENKALO.DAT"), test::readFile(VENKALO_SOURCE_DIR "/examples/expected/VENKALO1.DAT"))
        << option;
    EXPECT_FALSE(board.exists("VENKALO.DAT")) << option;
  }
}

}  // namespace
}  // namespace venkalo
