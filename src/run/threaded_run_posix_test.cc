// Whole runs with the nodes' logs scanned on several threads against the
// same runs on one: the report, standard error, the exit status and every
// file the run leaves are the same bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/test_board.h"

namespace venkalo {
namespace {

namespace fs = std::filesystem;

using test::boardLog;

std::string on(const std::string& date) { return date + " (10:00) (3) JOHN DOE (14400E) (G) SPRINGFIELD, IL"; }
std::string opened(const std::string& door, const std::string& at) {
  return "      Opened Door (" + door + ") at " + at;
}
std::string back(const std::string& at) { return "      Back from DOS at " + at; }
std::string used(int minutes) { return "      Minutes Used: " + std::to_string(minutes); }
// The date here is fixed, so a visit on another day still logs off on 09-06-93. visit("09-08-93",
// ...) therefore holds two different dates, the second one earlier.
const std::string kOff = "09-06-93 (11:00) (3) JOHN DOE Off Normally";
// The parentheses matter: with braces, 62 and '*' would be taken as a list of two characters
// instead of a count and a fill.
const std::string kStars(62, '*');

// A visit of `door` ended by its return, then by the separator.
std::vector<std::string> visit(const std::string& date, const std::string& door, int minutes) {
  // The remainder keeps the return time at one digit after "10:0". Four minutes give 10:04, in
  // step with the minutes used, but 12 would give 10:02.
  return {on(date), opened(door, "10:00"), used(minutes), back("10:0" + std::to_string(minutes % 10)),
          kOff, kStars};
}

// The left side is taken by value, so chained sums extend a copy and leave the operands alone. A
// bare braced list cannot be an operand of +, which is why the cases spell out the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One board laid out as file names and their bytes, with a label that is used when a failure is
// printed.
struct ThreadCase {
  const char* what;
  std::map<std::string, std::string> files;  // the board's files
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ThreadCase.
void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.what; }

// Builds a board's files. `count` only goes into the configuration and need not match the number
// of logs. Empty `statistics` leave VENKALO.DAT out altogether.
std::map<std::string, std::string> nodesOf(int count, const std::string& statistics,
                                           const std::vector<std::string>& logs) {
  std::map<std::string, std::string> files;
  files["VENKALO.CFG"] = "01-01-92\r\nCALLER\r\n" + std::to_string(count) + "\r\n";
  if (!statistics.empty()) files["VENKALO.DAT"] = statistics;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    // "-" stands for a node with no log file, while an empty string still makes a file of no
    // bytes. Names count from 1, so logs[0] becomes CALLER1.
    if (logs[i] != "-") files["CALLER" + std::to_string(i + 1)] = logs[i];
  }
  return files;
}

// Many small logs of a few doors, each its own way.
std::vector<std::string> manyLogs(int count) {
  std::vector<std::string> logs;
  const char* doors[] = {"MAIL", "GAMES", "TRADEWAR", "LORD", "BRE"};
  for (int i = 0; i < count; ++i) {
    // Days run from 01 to 28 and then start over: i = 27 gives 28, and i = 28 gives 01 again. The
    // zero is added by hand to keep two digits.
    std::string date = "09-" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1) + "-93";
    std::vector<std::string> lines = visit(date, doors[i % 5], i % 9 + 1);
    if (i % 3 == 0) lines = lines + visit(date, doors[(i + 2) % 5], 7);
    // This log ends with a door still open, so how that visit ends depends on the logs of later
    // nodes.
    if (i % 4 == 1) lines = lines + std::vector<std::string>{on(date), opened(doors[(i + 1) % 5], "23:00")};
    // This log starts with a return that has no opening of its own. At i = 2 it follows the log of
    // i = 1, which ends with TRADEWAR open, so the visit spans two files.
    if (i % 7 == 2) lines = std::vector<std::string>{back("23:30"), used(3), kStars} + lines;
    // With 40 logs, i = 5, 16, 27 and 38 get no file, which leaves gaps at CALLER6, CALLER17,
    // CALLER28 and CALLER39.
    logs.push_back(i % 11 == 5 ? "-" : boardLog(lines));
  }
  return logs;
}

// Slots 1 to `count` taken by doors D1, D2, ...
std::string fullTable(int count) {
  std::string text;
  // (Built by appending: GCC 12 warns of overlap, wrongly, on "D" + number.)
  for (int i = 1; i <= count; ++i) {
    text += 'D';
    text += std::to_string(i) + ", 5 , 50 ,09-10-92,02-01-92\r\n";
  }
  return text;
}

// The initializers read kStars and kOff, so those must stay defined above: globals of one file are
// set up in the order they are defined. In the case of counts at their limits, MAIL starts at
// 32765 and is visited twice in the first log and once in the second, so at one use a visit the
// sum reaches 32767 between the two logs.
const ThreadCase kThreadCases[] = {
    {"many nodes with tiny logs", nodesOf(40, "", manyLogs(40))},
    {"logs that end inside a visit, and the next one closing it",
     nodesOf(5, "",
             {boardLog(visit("09-06-93", "MAIL", 4) + std::vector<std::string>{on("09-06-93"), opened("GAMES", "22:00")}),
              boardLog(std::vector<std::string>{back("22:30"), used(31)} + visit("09-07-93", "LORD", 2)),
              boardLog(visit("09-08-93", "MAIL", 3) + std::vector<std::string>{on("09-08-93"), opened("BRE", "21:00"), back("21:10")}),
              boardLog(std::vector<std::string>{"09-09-93 (08:00) (2) JANE ROE", kStars} + visit("09-09-93", "BRE", 5)),
              boardLog(std::vector<std::string>{kStars, used(12)} + visit("09-10-93", "GAMES", 6))})},
    {"logs with no opening line and no date, between visits",
     nodesOf(6, "",
             {boardLog(visit("09-06-93", "MAIL", 4) + std::vector<std::string>{on("09-06-93"), opened("GAMES", "22:00")}),
              boardLog({"      Caller Number: 1", "      Caller Number: 2", back("22:20"), "      x"}),
              boardLog({on("09-12-93"), "      Caller Number: 3", kOff}),
              boardLog({opened("LORD", "10:00"), back("10:04"), "      x", "      y"}),
              boardLog(visit("09-13-93", "LORD", 2)),
              ""})},
    {"a run error in the middle of a log, after its state is fixed",
     nodesOf(4, "",
             {boardLog(visit("09-06-93", "MAIL", 4)),
              boardLog(visit("09-07-93", "GAMES", 3) + std::vector<std::string>{"      Opened Door (BROKEN at 10:00"} +
                    visit("09-07-93", "LORD", 2)),
              boardLog(visit("09-08-93", "BRE", 5) + std::vector<std::string>{on("09-08-93"), opened("MAIL", "10:00"),
                    "      Minutes Used: 99999", kOff, kStars} + visit("09-08-93", "LORD", 1)),
              boardLog(visit("09-09-93", "MAIL", 6)) + "\x1a" + boardLog(visit("09-09-93", "GAMES", 1))})},
    {"a run error before the state is fixed", nodesOf(3, "", {boardLog(visit("09-06-93", "MAIL", 4)),
              boardLog(std::vector<std::string>{"      Opened Door (BROKEN at 10:00", on("09-07-93")} + visit("09-07-93", "LORD", 2)),
              boardLog(visit("09-08-93", "MAIL", 6))})},
    {"counts at their limits, negative minutes, a full table",
     nodesOf(5, "MAIL, 32765 , 32760 ,09-10-92,02-01-92\r\nGAMES, 4 , -32760 ,09-10-92,02-01-92\r\n" + fullTable(77),
             {boardLog(visit("09-06-93", "MAIL", 4) + visit("09-06-93", "NEW1", 3) + visit("09-06-93", "MAIL", 4)),
              boardLog(visit("09-07-93", "NEW2", 3) + visit("09-07-93", "MAIL", 9) + visit("09-07-93", "NEW3", 1) +
                    std::vector<std::string>{on("09-07-93"), opened("GAMES", "10:00"), used(32767), kOff, kStars} +
                    visit("09-07-93", "NEW4", 2)),
              boardLog(std::vector<std::string>{on("09-08-93"), opened("GAMES", "10:00"), used(32767), kOff, kStars, on("09-08-93"),
                     opened("GAMES", "10:00"), used(32767), kOff, kStars} + visit("09-08-93", "NEW3", 2)),
              boardLog(visit("12-31-99", "D5", 1) + visit("01-01-00", "D6", 1) + visit("12-31-99", "NEW5", 1)),
              boardLog(visit("01-01-93", "D7", 1) + visit("09-09-9", "D8", 1))})},
    {"door names with double quotes on two nodes",
     nodesOf(3, "", {boardLog(visit("09-06-93", "MAIL", 4)), boardLog(visit("09-07-93", "SAY \"HI\"", 3)),
                     boardLog(visit("09-08-93", "\"Q\"", 3))})},
};

// GoogleTest builds a new fixture for each case, so cases share no board, while all runs within
// one case use the same directory path.
class ThreadedRunTest : public ::testing::TestWithParam<ThreadCase> {
 protected:
  // What two runs are compared by. The map is keyed by file name, so a file that is missing or
  // extra makes two results differ just as changed bytes do.
  struct Result {
    test::ProgramRun run;
    std::map<std::string, std::string> files;
  };

  // A run in the one board directory, laid out afresh, so that what the run
  // tells of its files is the same text whatever the thread count.
  Result runWith(const std::string& threads, const std::string& options) {
    // Clears what the previous run left, such as an updated VENKALO.DAT, which would otherwise
    // become the input of the next run and make the two differ.
    for (const fs::directory_entry& entry : fs::directory_iterator(board_.dir())) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : GetParam().files) board_.write(name, bytes);
    // The logs changed after the last save, as on a board whose logs are
    // rotated after each run.
    auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    // Runs after all the writes, since writing a file sets its time anew. Only names that begin
    // with CALLER are moved an hour ahead; the configuration and statistics keep the present time.
    for (const auto& [name, bytes] : GetParam().files) {
      if (name.rfind("CALLER", 0) == 0) fs::last_write_time(board_.dir() / name, later);
    }
    Result result;
    result.run = test::runProgram(board_, options, "VENKALO_THREADS=" + threads);
    // Takes in the whole directory, the input files included, so a log altered by the run or a
    // leftover file shows up as well.
    for (const fs::directory_entry& entry : fs::directory_iterator(board_.dir())) {
      result.files[entry.path().filename().string()] = test::readFile(entry.path());
    }
    return result;
  }

  test::TestBoard board_;
};

TEST_P(ThreadedRunTest, SameBytesAsOneThread) {
  for (const char* options : {"", "-v --strict"}) {
    Result one = runWith("1", options);
    // Without this check, two runs that failed in the same way would compare equal and the test
    // would pass on nothing.
    ASSERT_TRUE(test::isWholeReport(one.run.out)) << one.run.out;
    for (const char* threads : {"2", "8"}) {
      SCOPED_TRACE(std::string(threads) + " threads, options '" + options + "'");
      Result many = runWith(threads, options);
      // The expected status is that of the one-thread run, not a fixed 0, since some cases are
      // built around run errors.
      EXPECT_EQ(many.run.status, one.run.status);
      EXPECT_EQ(many.run.out, one.run.out);
      EXPECT_EQ(many.run.err, one.run.err);
      EXPECT_EQ(many.files, one.files);
    }
  }
}

// Test names may hold only letters, digits and underscores, so the labels cannot serve and the
// index does: Case0 to Case6. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Boards, ThreadedRunTest, ::testing::ValuesIn(kThreadCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace venkalo
