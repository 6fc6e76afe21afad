/*
 * Checks the clock against a table of start years, minutes and expected texts, first with a new
 * clock for each row and then with one clock that walks the 2000 rows twice. The rows sit on both
 * sides of month, leap-day and year changes.
 */
#include "board_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo {
namespace {

struct ClockCase {
  int startYear;
  std::int64_t minute;
  const char* date;
  const char* time;
};

constexpr std::int64_t kDay = 1440;

// Day 59 is February 29 in a leap year and March 1 otherwise, as 31 + 28 = 59.
const ClockCase kCases[] = {
    {2000, 0, "01-01-00", "00:00"},
    {2000, 13 * 60 + 7, "01-01-00", "13:07"},
    {2000, 30 * kDay + 1439, "01-31-00", "23:59"},
    {2000, 31 * kDay, "02-01-00", "00:00"},
    {2000, 59 * kDay, "02-29-00", "00:00"},  // 2000 is a leap year
    {2000, 60 * kDay, "03-01-00", "00:00"},
    {2000, 365 * kDay, "12-31-00", "00:00"},
    {2000, 366 * kDay + 600, "01-01-01", "10:00"},
    {2001, 59 * kDay, "03-01-01", "00:00"},
    {1900, 59 * kDay, "03-01-00", "00:00"},  // 1900 is not
    {1999, 364 * kDay + 1439, "12-31-99", "23:59"},
    {1999, 365 * kDay, "01-01-00", "00:00"},
    {2004, 59 * kDay + 61, "02-29-04", "01:01"},
};

TEST(BoardClockTest, DateAndTimeTexts) {
  for (const ClockCase& c : kCases) {
    BoardClock clock(c.startYear);
    EXPECT_EQ(clock.dateText(c.minute), c.date) << c.startYear << " " << c.minute;
    EXPECT_EQ(clock.timeText(c.minute), c.time) << c.startYear << " " << c.minute;
  }
}

// One clock asked in any order gives the same texts as fresh clocks.
TEST(BoardClockTest, DayCacheFollowsEveryDay) {
  BoardClock clock(2000);
  // The second pass starts by going back from day 366 to day 0, so the day kept from before must
  // not be reused.
  for (int pass = 0; pass < 2; ++pass) {
    for (const ClockCase& c : kCases) {
      if (c.startYear != 2000) continue;
      EXPECT_EQ(clock.dateText(c.minute), c.date) << c.minute;
    }
  }
  EXPECT_EQ(clock.dateText(366 * kDay), "01-01-01");
  EXPECT_EQ(clock.dateText(0), "01-01-00");
}

}  // namespace
}  // namespace venkalo
