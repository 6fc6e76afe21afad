/*
 * Checks the Hr:Mi column for single rows, for the totals line and for whole tables. Rows add
 * their hours and unrounded minutes to a TimeTotals, and the totals column later carries those
 * minutes into hours, so the tests look at both the text and the totals left behind. Fractions
 * pass through number text, which is why 89 minutes leave 28.99998 rather than 29.
 */
#include "report/time_text.h"

#include <vector>

#include <gtest/gtest.h>

#include "testing/reference_text.h"

namespace venkalo {
namespace {

struct RowCase {
  int16_t minutes;
  const char* text;
};

TEST(DoorTimeTextTest, RowColumns) {
  // 32767 / 60 is 546.1167, and .1167 of an hour rounds to 7 minutes. Negative counts are below 60
  // and take the short form; -10 is wider than the two-place field and gets a %.
  const RowCase cases[] = {
      {0, "     : 0"},     {30, "     :30"},   {58, "     :58"},
      {59, "     :59"},    {60, "    1: 0"},   {61, "    1: 1"},
      {89, "    1:29"},    {90, "    1:30"},   {100, "    1:40"},
      {120, "    2: 0"},   {125, "    2: 5"},  {599, "    9:59"},
      {600, "   10: 0"},   {1439, "   23:59"}, {32767, "  546: 7"},
      {-5, "     :-5"},    {-10, "     :%-10"},
  };
  for (const RowCase& c : cases) {
    TimeTotals totals;
    EXPECT_EQ(doorTimeText(c.minutes, totals), c.text) << c.minutes;
  }
}

TEST(DoorTimeTextTest, PiecesOfTheColumn) {
  TimeTotals totals;
  TimeColumn hour = doorTimeColumn(100, totals);
  EXPECT_EQ(hour.hours, "    1");
  EXPECT_EQ(hour.colon, ":");
  EXPECT_EQ(hour.minutes, "40");
  TimeColumn minutes = doorTimeColumn(30, totals);
  EXPECT_EQ(minutes.hours, "");
  EXPECT_EQ(minutes.colon, "     :");
  EXPECT_EQ(minutes.minutes, "30");
}

// The totals keep the unrounded minutes of the rows.
struct ShareCase {
  int16_t minutes;
  int16_t hours;
  float rowMinutes;
};

TEST(DoorTimeTextTest, AddsTheRowToTheTotals) {
  const ShareCase cases[] = {
      {58, 0, 58.0f},       {60, 1, 0.0f},         {89, 1, 28.99998f},
      {100, 1, 40.00002f},  {125, 2, 4.99998f},    {1439, 23, 58.9998f},
      {-5, 0, -5.0f},
  };
  for (const ShareCase& c : cases) {
    // Starting from values other than zero shows that the row is added, not assigned.
    TimeTotals totals{10, 1.5f};
    doorTimeText(c.minutes, totals);
    EXPECT_EQ(totals.totalHours, 10 + c.hours) << c.minutes;
    EXPECT_EQ(totals.totalMinutes, 1.5f + c.rowMinutes) << c.minutes;
  }
}

struct TotalCase {
  int16_t hours;
  float minutes;
  const char* text;
};

TEST(TotalTimeTextTest, CarriesFromSixtyOneMinutes) {
  // The limit is 61, so 60 minutes stay as 0:60. With 5 hours and 3599 minutes, 59 hours are
  // carried and .98333 of an hour rounds to 59, giving 64:59.
  const TotalCase cases[] = {
      {0, 59, "    0:59"},  {0, 60, "    0:60"},    {0, 61, "    1: 1"},
      {0, 90, "    1:30"},  {2, 75, "    3:15"},    {3, 120, "    5: 0"},
      {5, 3599, "   64:59"}, {0, 0, "    0: 0"},
      {0, 60.99998f, "    0:61"},  // below 61: not carried, but rounded
  };
  for (const TotalCase& c : cases) {
    TimeTotals totals{c.hours, c.minutes};
    EXPECT_EQ(totalTimeText(totals), c.text) << c.hours << " " << c.minutes;
  }
}

TEST(TotalTimeTextTest, CarryLeavesTheFractionAsMinutes) {
  // 120 / 60 gives the text of 2 without a point, so the minutes become 0; 75 / 60 = 1.25 leaves
  // .25 * 60 = 15.
  TimeTotals whole{3, 120};
  totalTimeText(whole);
  EXPECT_EQ(whole.totalHours, 5);
  EXPECT_EQ(whole.totalMinutes, 0.0f);
  TimeTotals part{2, 75};
  totalTimeText(part);
  EXPECT_EQ(part.totalHours, 3);
  EXPECT_EQ(part.totalMinutes, 15.0f);
}

struct TableCase {
  std::vector<int16_t> doors;
  std::vector<const char*> rows;
  int16_t hours;
  float minutes;
  const char* total;
};

TEST(TotalTimeTextTest, WholeTables) {
  // 89 and 32 minutes leave 1 hour and 60.99998 minutes: just short of the carry, yet printed as
  // 61.
  const TableCase cases[] = {
      {{100, 125, 30}, {"    1:40", "    2: 5", "     :30"}, 3, 75, "    4:15"},
      {{90, 90}, {"    1:30", "    1:30"}, 2, 60, "    2:60"},
      {{89, 32}, {"    1:29", "     :32"}, 1, 60.99998f, "    1:61"},
      {{1439, 1439, 1439}, {"   23:59", "   23:59", "   23:59"}, 69,
       176.9994f, "   71:57"},
      {{}, {}, 0, 0, "    0: 0"},
  };
  for (const TableCase& c : cases) {
    TimeTotals totals;
    for (std::size_t i = 0; i < c.doors.size(); ++i) {
      EXPECT_EQ(doorTimeText(c.doors[i], totals), c.rows[i]) << c.doors[i];
    }
    // Compared before totalTimeText, which changes the totals when it carries.
    EXPECT_EQ(totals.totalHours, c.hours) << c.total;
    EXPECT_EQ(totals.totalMinutes, c.minutes) << c.total;
    EXPECT_EQ(totalTimeText(totals), c.total);
  }
}

// Total hours stop at 32,767 instead of failing or wrapping.
TEST(TotalTimeTextTest, HoursSaturate) {
  TimeTotals rows{32700, 0};
  EXPECT_EQ(doorTimeText(32767, rows), "  546: 7");
  EXPECT_EQ(rows.totalHours, 32767);
  TimeTotals carried{32767, 120};
  EXPECT_EQ(totalTimeText(carried), "%32,767: 0");
  EXPECT_EQ(carried.totalHours, 32767);
}

}  // namespace
}  // namespace venkalo
