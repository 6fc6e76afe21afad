/*
 * Checks the rate of a single door and the order rankDoors gives a whole table, from lists of
 * inputs and expected results. The rate cases call timesPerDay directly; the order cases build a
 * DoorTable, rank it in place and compare the names, and the last test compares whole records and
 * the fields around them. The key 920917 is day 260 by the month table, so divisors can be worked
 * out by hand: a first date of 01-05-92 gives 260 - 5 = 255 days.
 */
#include "report/ranking.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/table_expectations.h"

namespace venkalo {
namespace {

using test::tableOf;

// Takes the first date before the last, while the record holds the last date before the first.
// Both are strings, so mixing them up would still compile and only change the divisors.
DoorRecord door(std::string name, int16_t times, std::string first,
                std::string last, int16_t minutes = 0) {
  return {std::move(name), times, minutes, std::move(last), std::move(first)};
}

std::vector<std::string> namesOf(const DoorTable& table) {
  std::vector<std::string> names;
  for (int i = 1; i <= table.doorCount; ++i) {
    names.push_back(table.slots[i].name);
  }
  return names;
}

struct RateCase {
  const char* what;
  DoorRecord door;
  const char* latestKey;
  float rate;
};

TEST(TimesPerDayTest, DividesByTheDaysToTheLatestDate) {
  const RateCase cases[] = {
      {"example row", door("GAMES", 12, "01-05-92", "09-16-92"), "920917",
       0.0470588235f},
      {"first used on the latest date", door("A", 7, "09-17-92", "09-17-92"),
       "920917", 7.0f},
      {"first date after the latest", door("A", 5, "10-01-92", "10-01-92"),
       "920917", -0.357142857f},
      {"no uses", door("A", 0, "01-05-92", "09-16-92"), "920917", 0.0f},
      {"latest year rolled over", door("A", 16, "12-20-99", "12-20-99"),
       "000105", 1.0f},
      // An empty key divides by the door's own span: 10 uses in 10 days.
      {"empty latest key", door("A", 10, "01-01-92", "01-11-92"), "", 1.0f},
      // Two quotients that differ but round to the same single.
      {"26179 in 374 days", door("A", 26179, "09-08-91", ""), "920917",
       69.99733f},
      {"26249 in 375 days", door("A", 26249, "09-07-91", ""), "920917",
       69.99733f},
      {"empty key, one day", door("A", 3, "01-01-92", "01-01-92"), "", 3.0f},
  };
  for (const RateCase& c : cases) {
    // Exact comparison is intended: the literal and the quotient are both rounded to single
    // precision, so 12 / 255 must give the very same float.
    EXPECT_EQ(timesPerDay(c.door, c.latestKey), c.rate) << c.what;
  }
}

struct RankCase {
  const char* what;
  std::vector<DoorRecord> doors;
  const char* latestKey;
  // Expected names from slot 1 on; a missing or extra door fails too, since the vectors' sizes are
  // compared.
  std::vector<std::string> ranked;
};

TEST(RankDoorsTest, OrdersByTimesPerDayHighestFirst) {
  const RankCase cases[] = {
      {"10 in 9 days above 100 in 99",
       {door("HUNDRED", 100, "06-10-92", "09-16-92"),
        door("TEN", 10, "09-08-92", "09-16-92")},
       "920917", {"TEN", "HUNDRED"}},
      {"reversed order comes out sorted",
       {door("R1", 1, "09-17-92", ""), door("R2", 2, "09-17-92", ""),
        door("R3", 3, "09-17-92", ""), door("R4", 4, "09-17-92", ""),
        door("R5", 5, "09-17-92", "")},
       "920917", {"R5", "R4", "R3", "R2", "R1"}},
      {"equal rates keep their slot order",
       {door("A", 1, "09-17-92", ""), door("B", 3, "09-17-92", ""),
        door("C", 1, "09-17-92", ""), door("D", 3, "09-17-92", ""),
        door("E", 2, "09-17-92", "")},
       "920917", {"B", "D", "E", "A", "C"}},
      // 26179 / 374 and 26249 / 375 differ, but not in single precision.
      {"quotients equal in single precision do not swap",
       {door("LOWER", 26179, "09-08-91", ""),
        door("HIGHER", 26249, "09-07-91", "")},
       "920917", {"LOWER", "HIGHER"}},
      {"negative divisors rank below zero rates",
       {door("LATER", 5, "10-01-92", ""), door("UNUSED", 0, "01-05-92", ""),
        door("USED", 1, "01-05-92", "")},
       "920917", {"USED", "UNUSED", "LATER"}},
      {"empty latest key: own span decides",
       {door("YEAR", 30, "01-01-91", "01-01-92"),
        door("TENDAYS", 10, "01-01-92", "01-11-92")},
       "", {"TENDAYS", "YEAR"}},
      {"one door", {door("ONLY", 1, "01-05-92", "01-05-92")}, "920917",
       {"ONLY"}},
      {"no doors", {}, "920917", {}},
  };
  for (const RankCase& c : cases) {
    DoorTable table = tableOf(c.doors, c.latestKey);
    // The reversed case needs the most passes for its five doors: they end at slots 5, 4, 3 and 2,
    // each exchanging up to its end.
    rankDoors(table);
    EXPECT_EQ(namesOf(table), c.ranked) << c.what;
  }
}

TEST(RankDoorsTest, MovesWholeRecordsAndNothingElse) {
  DoorRecord slow = door("SLOW", 1, "01-05-92", "02-01-92", 58);
  DoorRecord fast = door("FAST", 200, "09-01-92", "09-16-92", 345);
  DoorTable table = tableOf({slow, fast}, "920917");
  // FAST has 200 uses in 16 days, 12.5 a day, against 1 in 255 for SLOW, so the two records change
  // places.
  rankDoors(table);
  EXPECT_EQ(table.slots[1], fast);
  EXPECT_EQ(table.slots[2], slow);  // minutes below 60 stay as counted
  // Only counted slots are written back, so the slot behind them must still be empty.
  EXPECT_EQ(table.slots[3], DoorRecord{});
  EXPECT_EQ(table.doorCount, 2);
  // The report rows compute their rates from this key again, so ranking must leave it alone.
  EXPECT_EQ(table.latestDateKey, "920917");
}

}  // namespace
}  // namespace venkalo
