#include "scan/visit_duration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "textio/number_text.h"
#include "textio/run_error.h"
#include "testing/reference_text.h"
#include "testing/table_expectations.h"

namespace venkalo {

namespace {

struct MinuteCase {
  std::string time;
  int16_t minute;
};

// A text shorter than four characters has its two parts overlap: "5" is both hours and minutes, 5
// * 60 + 5 = 305. In "1:5" the parts are "1:" and ":5", worth 1 and 0, so 60. Signs count too:
// "-1:-5" is -60 - 5 = -65.
const MinuteCase kMinuteCases[] = {
    {"12:46", 766}, {"00:00", 0},  {"23:59", 1439}, {"99:99", 6039},
    {" 9:07", 547}, {"5", 305},    {"", 0},         {"AB:CD", 0},
    {"1:5", 60},    {"-1:-5", -65},
};

TEST(VisitDurationTest, MinuteOfDayReadsFirstAndLastTwoCharacters) {
  for (const MinuteCase& c : kMinuteCases) {
    EXPECT_EQ(minuteOfDay(c.time), c.minute) << '"' << c.time << '"';
  }
}

// Every hh:mm of digits gives what the general number rule gives.
TEST(VisitDurationTest, MinuteOfDayOfDigitsFollowsTheNumberRule) {
  for (int hours = 0; hours < 100; ++hours) {
    for (int minutes = 0; minutes < 100; ++minutes) {
      char time[6];
      std::snprintf(time, sizeof time, "%02d:%02d", hours, minutes);
      // The sum is kept as an int; the largest, 99 * 60 + 99 = 6039, fits 16 bits, so no wrapping
      // has to be allowed for.
      int rule = roundToInteger(textValue(std::string_view(time, 2)) * 60) +
                 roundToInteger(textValue(std::string_view(time + 3, 2)));
      ASSERT_EQ(minuteOfDay(time), rule) << time;
    }
  }
}

// A scan state with an open visit to GAMES, dated 09-06-93.
ScanState openVisit() {
  ScanState scan;
  scan.visit.doorOpen = true;
  scan.visit.doorName = "GAMES";
  scan.visit.currentDate = "09-06-93";
  return scan;
}

void expectRecorded(const DoorTable& table, const ScanState& scan, int16_t minutes) {
  EXPECT_EQ(table.doorCount, 1);
  // The table was empty, so the visit is an insertion: slot 1, one use, and the visit's date as
  // both last and first date.
  EXPECT_EQ(table.slots[1], (DoorRecord{"GAMES", 1, minutes, "09-06-93", "09-06-93"}));
  EXPECT_FALSE(scan.visit.doorOpen);
  EXPECT_FALSE(scan.visit.backFromDos);
  EXPECT_EQ(scan.visit.pendingMinutes, 0);
}

struct TimesCase {
  std::string open;
  std::string back;
  int16_t minutes;
};

// For 23:50 to 00:10 the minutes are 1430 and 10; 10 is lower, so it becomes 1450 and the visit
// lasts 20. Equal times give 0, not a whole day.
const TimesCase kTimesCases[] = {
    {"12:46", "12:47", 1},   {"23:50", "00:10", 20}, {"12:00", "12:00", 0},
    {"12:47", "12:46", 1439}, {"00:00", "23:59", 1439}, {"AB:CD", "XY:ZW", 0},
    {"AB:CD", "00:30", 30},
};

TEST(VisitDurationTest, ClosingByTimesRecordsTheMinutesBetweenThem) {
  for (const TimesCase& c : kTimesCases) {
    SCOPED_TRACE(c.open + " -> " + c.back);
    ScanState scan = openVisit();
    // Raised here so that expectRecorded can see it cleared.
    scan.visit.backFromDos = true;
    scan.visit.openTime = c.open;
    scan.visit.backTime = c.back;
    DoorTable table;
    closeVisitByTimes(scan, table);
    expectRecorded(table, scan, c.minutes);
  }
}

struct SeparatorCase {
  std::string secondPrevious;
  int16_t minutes;
};

// The figure is three characters starting 14 after the phrase's start. "MINUTES USED:15" lacks the
// blank, so reading begins at the 5, and 1234 is cut to 123. Without the phrase the position
// counts as -1, so reading starts at index 13, where 1234567 begins.
const SeparatorCase kSeparatorCases[] = {
    {"      Minutes Used: 15", 15},
    {"      minutes used: 7", 7},
    {"      Minutes Used: 1234", 123},
    {"      Minutes Used: 42 (+3)", 42},
    {"MINUTES USED:15", 5},
    {"MINUTES USED  -12", -12},
    {"no phrase at 1234567", 123},
    {"only letters in this line", 0},
    {"", 0},
};

TEST(VisitDurationTest, ClosingBySeparatorTakesTheFigureTwoLinesBack) {
  for (const SeparatorCase& c : kSeparatorCases) {
    SCOPED_TRACE(c.secondPrevious);
    ScanState scan = openVisit();
    scan.window.set(std::string(62, '*'), "      Minutes Used: 77", c.secondPrevious);
    DoorTable table;
    EXPECT_EQ(closeVisitBySeparator(scan, table), LineStop::kNone);
    expectRecorded(table, scan, c.minutes);
  }
}

// Every figure of three characters among digits, blanks and the bytes that
// the number rule treats apart gives what that rule gives, or its error.
TEST(VisitDurationTest, FigureFollowsTheNumberRule) {
  const std::string_view alphabet = "049 .-+E&%x";
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        std::string figure = {a, b, c};
        ScanState scan = openVisit();
        scan.window.set(std::string(62, '*'), "", "      Minutes Used: " + figure);
        DoorTable table;
        int expected = 0;
        try {
          expected = roundToInteger(textValue(upperCase(figure)));
        } catch (const RunError& error) {
          LineStop stop = error.number() == kOverflow ? LineStop::kMinutesBeyond16Bits : LineStop::kMinutesMistyped;
          EXPECT_EQ(closeVisitBySeparator(scan, table), stop) << '"' << figure << '"';
          EXPECT_TRUE(scan.visit.doorOpen) << '"' << figure << '"';
          continue;
        }
        ASSERT_EQ(closeVisitBySeparator(scan, table), LineStop::kNone) << '"' << figure << '"';
        ASSERT_EQ(table.slots[1].minutesUsed, expected) << '"' << figure << '"';
      }
    }
  }
}

TEST(VisitDurationTest, FigureBeyondSixteenBitsLeavesTheVisitOpen) {
  ScanState scan = openVisit();
  scan.window.set("", "", "      Minutes Used: 1e5");
  DoorTable table;
  EXPECT_EQ(closeVisitBySeparator(scan, table), LineStop::kMinutesBeyond16Bits);
  EXPECT_EQ(table.doorCount, 0);
  EXPECT_TRUE(scan.visit.doorOpen);
}

// recordVisit returns at once for an empty name, but closeVisit resets the flags and the pending
// minutes around that call, so the five minutes are dropped and not carried into the next visit.
TEST(VisitDurationTest, EmptyDoorNameClosesTheVisitWithoutRecordingIt) {
  ScanState scan = openVisit();
  scan.visit.doorName = "";
  scan.visit.backFromDos = true;
  scan.visit.openTime = "10:00";
  scan.visit.backTime = "10:05";
  DoorTable table;
  closeVisitByTimes(scan, table);
  EXPECT_EQ(table.doorCount, 0);
  EXPECT_EQ(table.slots[1], DoorRecord{});
  EXPECT_FALSE(scan.visit.doorOpen);
  EXPECT_FALSE(scan.visit.backFromDos);
  EXPECT_EQ(scan.visit.pendingMinutes, 0);
}

}  // namespace
}  // namespace venkalo
