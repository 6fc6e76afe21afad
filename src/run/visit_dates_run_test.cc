// Whole runs on the dates callers see: a visit closed before the run's first
// date, the last date over several nodes, the rate's latest date on nights
// with new doors or none, dates far off, and dates that hold bytes a display
// file acts on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

using test::boardLog;
using test::ProgramRun;
using test::runProgram;
using test::TestBoard;

const std::string kStars(62, '*');

std::string config(int nodes) { return "01-01-27\r\nCALLER\r\n" + std::to_string(nodes) + "\r\n"; }

// A call on `date`: a visit to `door` from 10:00 to 10:08.
std::vector<std::string> call(const std::string& date, const std::string& door) {
  return {date + " (10:00) (1) SAM",  "      Opened Door (" + door + ") at 10:00",
          "      Back from DOS at 10:08", "      Minutes Used: 9",
          date + " (10:09) (1) SAM Off Normally", kStars};
}

// A call in progress when the log was started: its visit, 04:33 to 04:48,
// closes before the log's first date, the call's log-off on `date`.
std::vector<std::string> callAcrossTheStart(const std::string& door, const std::string& date) {
  std::vector<std::string> lines = {"      Opened Door (" + door + ") at 04:33", "      Back from DOS at 04:48",
                                    "      Minutes Used: 28"};
  if (!date.empty()) lines.push_back(date + " (04:54) (1) SAM Off Normally");
  lines.push_back(kStars);
  return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The report's row of `door`; empty when there is none.
std::string rowOf(const std::string& report, const std::string& door) {
  for (const std::string& line : lines(report)) {
    if (line.rfind("\xB3" + door + " ", 0) == 0) return line;
  }
  return "";
}

// The "times a day" figure of a row: the field before the row's side.
std::string rateOf(const std::string& row) {
  if (row.size() < 9) return "";
  std::string field = row.substr(row.size() - 9, 6);
  return field.substr(field.find_first_not_of(' ') == std::string::npos ? field.size()
                                                                        : field.find_first_not_of(' '));
}

// Every line of the box between its sides is 65 columns wide.
void expectBoxWidth(const std::string& report) {
  for (const std::string& line : lines(report)) {
    if (line.rfind("\xB3", 0) == 0) EXPECT_EQ(line.size(), 65u) << line;
  }
}

struct NightCase {
  const char* what;
  int nodes;
  std::string statistics;              // VENKALO.DAT before the run; "-": none
  std::vector<std::string> logs;       // CALLER1, CALLER2, ...
  std::string saved;                   // VENKALO.DAT after it
};

class VisitDatesRunTest : public testing::TestWithParam<NightCase> {};

void PrintTo(const NightCase& c, std::ostream* os) { *os << c.what; }

// One night each, under --strict: what is saved, with nothing told that
// would stop the save, and the box whole.
TEST_P(VisitDatesRunTest, SavesTheDatesOfTheVisits) {
  const NightCase& c = GetParam();
  TestBoard board;
  board.write("VENKALO.CFG", config(c.nodes));
  if (c.statistics != "-") board.write("VENKALO.DAT", c.statistics);
  for (std::size_t node = 0; node < c.logs.size(); ++node) {
    board.write("CALLER" + std::to_string(node + 1), c.logs[node]);
  }
  ProgramRun run = runProgram(board, "--strict");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board.read("VENKALO.DAT"), c.saved);
  expectBoxWidth(run.out);
}

const NightCase kNightCases[] = {
    {"a log started during a call: the visit takes the call's date", 1, "BRE, 5 , 50 ,01-22-27,01-20-27\r\n",
     {boardLog(callAcrossTheStart("BRE", "01-27-27"))}, "BRE, 6 , 65 ,01-27-27,01-20-27\r\n"},
    {"a node's log without a date: its visits take the next node's first date", 2,
     "BRE, 5 , 50 ,01-22-27,01-20-27\r\n",
     {boardLog(callAcrossTheStart("BRE", "") + callAcrossTheStart("NEW", "")),
      boardLog(call("01-28-27", "MAIL") + call("01-29-27", "BRE"))},
     // Ranked: NEW and MAIL at one use a day, BRE at 7 over nine days.
     "NEW, 1 , 15 ,01-28-27,01-28-27\r\nMAIL, 1 , 8 ,01-28-27,01-28-27\r\nBRE, 7 , 73 ,01-29-27,01-20-27\r\n"},
    {"no date in the whole run: the door keeps its dates, a new one has none", 1,
     "BRE, 5 , 50 ,01-22-27,01-20-27\r\n",
     {boardLog(callAcrossTheStart("BRE", "") + callAcrossTheStart("NEW", ""))},
     "BRE, 6 , 65 ,01-22-27,01-20-27\r\nNEW, 1 , 15 ,,\r\n"},
    {"a door's last date is its latest visit's, whichever node read it last", 2, "-",
     {boardLog(call("01-05-27", "AAA")), boardLog(call("01-03-27", "AAA"))}, "AAA, 2 , 16 ,01-05-27,01-03-27\r\n"},
    {"a stored empty date is set by the first dated visit", 1, "AAA, 2 , 16 ,,\r\n",
     {boardLog(call("01-06-27", "AAA") + call("01-04-27", "AAA"))}, "AAA, 4 , 32 ,01-06-27,01-04-27\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Nights, VisitDatesRunTest, testing::ValuesIn(kNightCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A door whose dates are not known yet: its row keeps the box's width, its
// dates are blanks.
TEST(VisitDatesReportTest, ADoorWithoutDatesKeepsTheBoxWhole) {
  TestBoard board;
  board.write("VENKALO.CFG", config(1));
  board.write("CALLER1", boardLog(callAcrossTheStart("NEW", "")));
  ProgramRun run = runProgram(board);
  std::string row = rowOf(run.out, "NEW");
  ASSERT_FALSE(row.empty()) << run.out;
  EXPECT_NE(row.find(std::string(3 + 8 + 3 + 8, ' ')), std::string::npos) << row;
  expectBoxWidth(run.out);
}

// The rate counts to the run's latest date, which a new door's visit moves
// too; a night without a visit counts to the greatest last date, so the
// rates stay as they were.
TEST(VisitDatesReportTest, RatesCountToTheLatestDateOnEveryNight) {
  TestBoard board;
  board.write("VENKALO.CFG", config(1));
  board.write("VENKALO.DAT", "TRIVIA, 54 , 600 ,01-07-27,01-01-27\r\n");
  board.write("CALLER1", boardLog(call("01-08-27", "TRIVIA") + call("01-09-27", "NEWDOOR")));
  ProgramRun first = runProgram(board);
  // 55 uses over the eight days from 01-01-27 to 01-09-27; one on 01-09-27.
  EXPECT_EQ(rateOf(rowOf(first.out, "TRIVIA")), "6.88") << first.out;
  EXPECT_EQ(rateOf(rowOf(first.out, "NEWDOOR")), "1.00") << first.out;
  board.write("CALLER1", "");
  ProgramRun second = runProgram(board);
  for (const char* door : {"TRIVIA", "NEWDOOR"}) {
    EXPECT_EQ(rateOf(rowOf(second.out, door)), rateOf(rowOf(first.out, door))) << door << "\n" << second.out;
  }
}

// A node whose clock is far off one night, and a stored date far off: the
// next night's visits set the last dates and the rates right again.
TEST(VisitDatesReportTest, ADateFarOffIsGoneTheNextNight) {
  TestBoard board;
  board.write("VENKALO.CFG", config(1));
  board.write("VENKALO.DAT", "MAIL, 10 , 100 ,01-05-27,01-01-27\r\nLATE98, 5 , 50 ,12-31-98,01-02-27\r\n");
  board.write("CALLER1", boardLog(call("01-01-80", "MAIL")));
  ASSERT_EQ(runProgram(board).status, 0);
  EXPECT_EQ(board.read("VENKALO.DAT"),
            "MAIL, 11 , 108 ,01-01-80,01-01-27\r\nLATE98, 5 , 50 ,12-31-98,01-02-27\r\n");
  board.write("CALLER1", boardLog(call("01-06-27", "MAIL") + call("01-06-27", "LATE98")));
  ProgramRun next = runProgram(board);
  EXPECT_EQ(board.read("VENKALO.DAT"),
            "MAIL, 12 , 116 ,01-06-27,01-01-27\r\nLATE98, 6 , 58 ,01-06-27,01-02-27\r\n");
  // 12 uses over the five days to 01-06-27, 6 over four.
  EXPECT_EQ(rateOf(rowOf(next.out, "MAIL")), "2.40") << next.out;
  EXPECT_EQ(rateOf(rowOf(next.out, "LATE98")), "1.50") << next.out;
}

// What the report may hold: no byte below 0x20 but its CR LF, no 0x7F,
// and no "@" but its own colour codes.
void expectDisplaySafe(const std::string& report) {
  std::string rest = report;
  for (const std::string code : {"@X00", "@X1F", "@XFF"}) {
    for (std::size_t at; (at = rest.find(code)) != std::string::npos;) rest.erase(at, code.size());
  }
  for (std::size_t at = 0; at < rest.size(); ++at) {
    auto byte = static_cast<unsigned char>(rest[at]);
    bool lineEnd = (byte == '\r' && rest.compare(at, 2, "\r\n") == 0) ||
                   (byte == '\n' && at > 0 && rest[at - 1] == '\r');
    EXPECT_TRUE(lineEnd || (byte >= 0x20 && byte != 0x7F && byte != '@'))
        << "byte " << int{byte} << " at " << at;
  }
}

// A caller's name with a bare CR in it makes a line of the caller's bytes
// that starts a day; a hand-edited VENKALO.DAT may hold such dates too.
TEST(VisitDatesReportTest, DatesFromLogsAndStatisticsAreSafeToShow) {
  TestBoard board;
  board.write("VENKALO.CFG", config(1));
  board.write("VENKALO.DAT", "CTRL, 2 , 20 ,01-0\x07-27,01-@1-27\r\n");
  std::string log = "12-19-26 (19:02) (1) JOHN\r\x1b" "c-\x0c\x07-\x08\x08 (14400E)\r\n" +
                    boardLog({"      Opened Door (GAMES) at 19:05", "      Back from DOS at 19:09",
                              "      Minutes Used: 5", kStars, "@X-\x7F" "1-26 (19:20) (1) JANE",
                              "      Opened Door (ATDATE) at 19:21", "      Back from DOS at 19:22",
                              "      Minutes Used: 2", kStars});
  board.write("CALLER1", log);
  ProgramRun run = runProgram(board);
  EXPECT_EQ(run.status, 0);
  expectDisplaySafe(run.out);
  std::vector<std::string> saved = lines(board.read("VENKALO.DAT"));
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (std::vector<std::string>{"ATDATE, 1 , 1 ,?X-?1-26,?X-?1-26", "CTRL, 2 , 20 ,01-0?-27,01-?1-27",
                                             "GAMES, 1 , 4 ,?C-??-??,?C-??-??"}));
  // The stored dates that changed keep the old file, and are told.
  EXPECT_EQ(board.read("VENKALO.BAK"), "CTRL, 2 , 20 ,01-0\x07-27,01-@1-27\r\n");
  EXPECT_NE(run.err.find("date '01-0\\x07-27' holds bytes"), std::string::npos) << run.err;
}

// The start date is the sysop's: its colour codes stay, its control bytes
// are shown as "?".
TEST(VisitDatesReportTest, TheStartDateKeepsItsCodesNotItsControlBytes) {
  TestBoard board;
  board.write("VENKALO.CFG", "\x1b[2J@X4F@CLS@\r\nCALLER\r\n1\r\n");
  board.write("CALLER1", boardLog(call("01-05-27", "MAIL")));
  ProgramRun run = runProgram(board);
  EXPECT_NE(run.out.find("as of ?[2J@X4F@CLS@"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// Ten nights, each log started during a call: no first date is ever lost,
// and each night's last dates are that night's.
TEST(VisitDatesReportTest, TenNightsOfRotationDuringACallKeepEveryFirstDate) {
  TestBoard board;
  board.write("VENKALO.CFG", config(2));
  board.write("VENKALO.DAT", "BRE, 5 , 50 ,01-02-27,01-01-27\r\n");
  for (int night = 1; night <= 10; ++night) {
    std::string date = "02-" + std::string(night < 10 ? "0" : "") + std::to_string(night) + "-27";
    board.write("CALLER1", boardLog(callAcrossTheStart("BRE", date) + call(date, "MAIL")));
    board.write("CALLER2", boardLog(callAcrossTheStart("MAIL", date) + call(date, "BRE")));
    ProgramRun run = runProgram(board, "--strict");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string bre = std::to_string(5 + 2 * night);
    std::string mail = std::to_string(2 * night);
    // Ranked: MAIL's uses since 02-01-27 come more often than BRE's.
    EXPECT_EQ(board.read("VENKALO.DAT"),
              "MAIL, " + mail + " , " + std::to_string(23 * night) + " ," + date + ",02-01-27\r\n" +
                  "BRE, " + bre + " , " + std::to_string(50 + 23 * night) + " ," + date + ",01-01-27\r\n")
        << "night " << night;
    expectBoxWidth(run.out);
  }
}

}  // namespace
}  // namespace venkalo
