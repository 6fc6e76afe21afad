/*
 * Generates logs in memory and reads them back as text, without looking inside the simulator.
 * linesOf() cuts a log into records, callsOf() groups them into calls, and the checks then
 * recompute times, counts and door visits from the lines alone. The lines are views into the
 * generated string, so that string must be kept in a variable for as long as its lines are used.
 */
#include "node_log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board_clock.h"

namespace venkalo {
namespace {

using Lines = std::vector<std::string_view>;

std::string generate(const NodeLogPlan& plan) {
  LogSink sink(nullptr);
  writeNodeLog(plan, sink);
  EXPECT_EQ(sink.bytes(), sink.held().size());
  return sink.held();
}

NodeLogPlan plan(int node, std::uint64_t seed, std::uint64_t bytes,
                 DoorDensity doors = DoorDensity::kUsual) {
  NodeLogPlan p;
  p.node = node;
  p.seed = seed;
  p.targetBytes = bytes;
  p.doors = doors;
  return p;
}

constexpr DoorDensity kDensities[] = {DoorDensity::kUsual, DoorDensity::kDense};

// The text of every record, trailing blanks removed.
Lines linesOf(const std::string& log) {
  Lines lines;
  for (std::size_t at = 0; at + kRecordSize <= log.size(); at += kRecordSize) {
    std::string_view text(log.data() + at, kLineWidth);
    // For an all-blank record find_last_not_of gives npos, and npos + 1 wraps to 0: an empty line.
    lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return lines;
}

bool isSeparator(std::string_view line) { return line == std::string(62, '*'); }
// Event lines start with six blanks, so dashes at 2 and 5 mark the log-on and off lines.
bool isDated(std::string_view line) { return line.size() > 5 && line[2] == '-' && line[5] == '-'; }
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// "HH:MM" at `at` as a minute of the day.
int minuteAt(std::string_view line, std::size_t at) {
  std::string_view t = line.substr(at, 5);
  return ((t[0] - '0') * 10 + (t[1] - '0')) * 60 + (t[3] - '0') * 10 + (t[4] - '0');
}

// The calls of a log, each from its log-on line to its off line.
std::vector<Lines> callsOf(const Lines& lines) {
  // Each separator opens a new list, so a log that ends with one leaves an empty list to drop,
  // while an open call stays as the last entry.
  std::vector<Lines> calls(1);
  for (std::string_view line : lines) {
    if (isSeparator(line)) {
      calls.emplace_back();
    } else {
      calls.back().push_back(line);
    }
  }
  if (calls.back().empty()) calls.pop_back();
  return calls;
}

TEST(NodeLogTest, EveryRecordIsSixtyTwoPrintableCharactersAndCrLf) {
  NodeLogPlan p = plan(2, 5, 300000);
  p.endsOnline = true;
  std::string log = generate(p);
  ASSERT_EQ(log.size() % kRecordSize, 0u);
  for (std::size_t at = 0; at < log.size(); at += kRecordSize) {
    for (std::size_t i = 0; i < kLineWidth; ++i)
      ASSERT_TRUE(log[at + i] >= ' ' && log[at + i] <= '~') << "record at " << at;
    ASSERT_EQ(log.substr(at + kLineWidth, 2), "\r\n") << "record at " << at;
  }
}

// Whole calls are written until the target is reached; a call has at most
// nineteen lines: four to log on, six events of up to two lines (a door and
// the return from it), three to log off.
TEST(NodeLogTest, SizeReachesTheTargetByLessThanOneCall) {
  for (DoorDensity doors : kDensities) {
    for (std::uint64_t target : {0ull, 1ull, 6400ull, 300000ull}) {
      std::string log = generate(plan(1, 9, target, doors));
      Lines lines = linesOf(log);
      EXPECT_GE(log.size(), target);
      // The last call starts below the target, so the overshoot stays under 19 records, 1216
      // bytes. A target of 0 gives an empty log, whose lines have no back().
      EXPECT_LT(log.size(), target + 19 * kRecordSize) << target;
      if (target > 0) {
        EXPECT_TRUE(isSeparator(lines.back())) << target;
      }
    }
  }
}

// The benchmark's figures stay comparable across versions only while the
// usual board is the same bytes: a fingerprint of one node's log.
TEST(NodeLogTest, UsualBoardKeepsItsBytes) {
  // A changed table, weight or order of random draws shows up in this hash, as it alters the
  // bytes. The 200192 bytes are 3128 records, three more than the target needs, because the last
  // call is finished.
  std::string log = generate(plan(1, 1, 200000));
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : log) hash = (hash ^ c) * 0x100000001b3ull;
  EXPECT_EQ(log.size(), 200192u);
  EXPECT_EQ(hash, 0x3801bc46e4d79489ull);
}

// Door visits per line, and the calls with two or more visits, of each
// density, measured on logs of two nodes.
TEST(NodeLogTest, DoorDensityGivesItsVisitsPerLine) {
  struct Case {
    DoorDensity doors;
    double fewestLinesPerVisit, mostLinesPerVisit;
    double fewestMultiDoorCalls, mostMultiDoorCalls;  // shares of the calls
  };
  const Case cases[] = {
      {DoorDensity::kUsual, 10.0, 11.5, 0.20, 0.35},
      {DoorDensity::kDense, 6.5, 7.3, 0.50, 0.65},
  };
  for (const Case& c : cases) {
    for (int node : {1, 5}) {
      std::string log = generate(plan(node, 4, 2000000, c.doors));
      std::vector<Lines> calls = callsOf(linesOf(log));
      std::size_t lines = 0, visits = 0, multiDoorCalls = 0;
      for (const Lines& call : calls) {
        std::size_t inCall = 0;
        for (std::string_view line : call) inCall += startsWith(line, "      Opened Door (");
        lines += call.size() + 1;  // and its separator
        visits += inCall;
        multiDoorCalls += inCall >= 2;
      }
      double linesPerVisit = static_cast<double>(lines) / visits;
      double multiDoorShare = static_cast<double>(multiDoorCalls) / calls.size();
      SCOPED_TRACE(std::string(c.doors == DoorDensity::kDense ? "dense" : "usual") +
                   ", node " + std::to_string(node));
      EXPECT_GE(linesPerVisit, c.fewestLinesPerVisit);
      EXPECT_LE(linesPerVisit, c.mostLinesPerVisit);
      EXPECT_GE(multiDoorShare, c.fewestMultiDoorCalls);
      EXPECT_LE(multiDoorShare, c.mostMultiDoorCalls);
    }
  }
}

TEST(NodeLogTest, SameSeedAndNodeGiveTheSameLog) {
  std::string log = generate(plan(4, 11, 100000));
  // The second run builds its sink and generator anew, so equality shows that the plan alone
  // decides the text.
  EXPECT_EQ(generate(plan(4, 11, 100000)), log);
  EXPECT_NE(generate(plan(4, 12, 100000)), log);
  EXPECT_NE(generate(plan(5, 11, 100000)), log);
}

// Counts of what the calls of a log hold, for the checks below.
struct Tally {
  int returned = 0;          // visits closed by "Back from DOS"
  int dropped = 0;           // visits ended by a dropped carrier
  int visitsOverMidnight = 0;
  int callsOverMidnight = 0;
  std::set<std::string_view> doors;
};

// Checks the visit opened at line i and counts how it ended: a return must be the very next line,
// or the call must end there with a lost carrier. The index passed in has at least two lines after
// it, so i + 1 is in range.
void checkOpening(const Lines& call, std::size_t i, Tally& tally) {
  std::string_view line = call[i];
  std::size_t close = line.find(") at ");
  ASSERT_NE(close, std::string_view::npos) << line;
  // The door name starts at 19, after six blanks and "Opened Door (", and ends before ") at ".
  tally.doors.insert(line.substr(19, close - 19));
  EXPECT_LE(close - 19, 8u) << line;
  std::string_view next = call[i + 1];
  if (startsWith(next, "      Back from DOS at ")) {
    ++tally.returned;
    // A return earlier in the day than the opening means midnight passed: opened 23:50 (1430),
    // back 00:20 (20). One comparison is enough because a visit lasts at most 164 minutes.
    tally.visitsOverMidnight += minuteAt(next, 23) < minuteAt(line, close + 5);
  } else {
    EXPECT_EQ(i + 3, call.size()) << "a door left without a return: " << line;
    EXPECT_TRUE(endsWith(call.back(), " Carrier Lost")) << call.back();
    ++tally.dropped;
  }
}

void checkCall(const Lines& call, const std::string& node, Tally& tally) {
  // Six is the shortest call: four log-on lines, the minutes and the off line; the separator is
  // already gone.
  ASSERT_GE(call.size(), 6u);
  std::string_view on = call.front(), off = call.back();
  // Position 16 comes right after "MM-DD-YY (HH:MM)", whose hour starts at 10.
  EXPECT_TRUE(isDated(on) && on.substr(16, node.size()) == node) << on;
  EXPECT_TRUE(isDated(off) && off.substr(16, node.size()) == node) << off;
  EXPECT_TRUE(endsWith(off, " Off Normally") || endsWith(off, " Carrier Lost")) << off;
  std::string_view used = call[call.size() - 2];
  ASSERT_TRUE(startsWith(used, "      Minutes Used: ")) << used;
  // Adding 1440 handles a call past midnight: 23:50 to 00:20 is (20 - 1430 + 1440) % 1440 = 30.
  // This holds since no call lasts a day; six of the longest visits and the log-off take 997
  // minutes.
  int span = (minuteAt(off, 10) - minuteAt(on, 10) + 1440) % 1440;
  EXPECT_EQ(std::stoi(std::string(used.substr(20))), std::max(1, span)) << on;
  tally.callsOverMidnight += on.substr(0, 8) != off.substr(0, 8);
  for (std::size_t i = 1; i + 2 < call.size(); ++i) {
    EXPECT_TRUE(startsWith(call[i], "      ") && call[i][6] != ' ') << call[i];
    if (startsWith(call[i], "      Opened Door (")) checkOpening(call, i, tally);
  }
}

TEST(NodeLogTest, CallsAndDoorVisitsHoldTogether) {
  for (auto [node, doors] : {std::pair{3, DoorDensity::kUsual}, std::pair{12, DoorDensity::kUsual},
                             std::pair{7, DoorDensity::kDense}}) {
    std::string log = generate(plan(node, 7, 2000000, doors));
    std::vector<Lines> calls = callsOf(linesOf(log));
    Tally tally;
    std::string tag = " (" + std::to_string(node) + ") ";
    for (const Lines& call : calls) checkCall(call, tag, tally);
    // 31250 records at 19 a call at most make more than 1600 calls.
    EXPECT_GT(calls.size(), 1000u);
    EXPECT_GT(tally.returned, 10 * tally.dropped);
    EXPECT_GT(tally.dropped, 0);
    EXPECT_GT(tally.visitsOverMidnight, 0);
    EXPECT_GT(tally.callsOverMidnight, 0);
    EXPECT_GE(tally.doors.size(), 20u);
  }
}

// The dated lines name every day from the first on, in calendar order.
TEST(NodeLogTest, DatedLinesFollowEveryDay) {
  BoardClock clock(2000);
  // Starts before the first day, so the first new date is compared with day 0. No date can be
  // skipped: dated lines are at most 997 minutes apart.
  std::int64_t day = -1;
  std::string current;
  std::string log = generate(plan(1, 3, 1000000));
  for (std::string_view line : linesOf(log)) {
    if (!isDated(line) || line.substr(0, 8) == current) continue;
    current = line.substr(0, 8);
    ++day;
    ASSERT_EQ(current, clock.dateText(day * 1440)) << "day " << day;
  }
  EXPECT_GT(day, 40);
}

TEST(NodeLogTest, LogEndsWithACallerStillInADoorWhenAsked) {
  NodeLogPlan p = plan(6, 2, 50000);
  p.endsOnline = true;
  std::string log = generate(p);
  Lines lines = linesOf(log);
  EXPECT_TRUE(startsWith(lines.back(), "      Opened Door (")) << lines.back();
  // The open call has no separator after it, so callsOf() keeps it as the last one.
  Lines last = callsOf(lines).back();
  EXPECT_TRUE(isDated(last.front())) << last.front();
  for (std::string_view line : last) {
    EXPECT_FALSE(startsWith(line, "      Minutes Used:")) << line;
    EXPECT_FALSE(startsWith(line, "      Back from DOS")) << line;
  }

  // With no whole call to write, the log is the open call alone.
  p.targetBytes = 0;
  std::string idleLog = generate(p);
  Lines idle = linesOf(idleLog);
  ASSERT_FALSE(idle.empty());
  EXPECT_TRUE(startsWith(idle.back(), "      Opened Door (")) << idle.back();
}

}  // namespace
}  // namespace venkalo
