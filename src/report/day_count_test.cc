#include "report/day_count.h"

#include <string>

#include <gtest/gtest.h>

namespace venkalo {
namespace {

struct DayCase {
  const char* first;
  const char* last;
  int16_t days;
};

TEST(DayCountTest, CountsDayNumbers) {
  const DayCase cases[] = {
      {"01-05-92", "01-05-92", 1},  // the same date: 0 becomes 1
      {"01-05-92", "01-06-92", 1},
      {"01-05-92", "01-12-92", 7},
      {"01-01-92", "12-31-92", 364},
      {"12-31-91", "01-01-92", 1},
      {"12-20-91", "01-05-92", 16},
      {"01-01-91", "01-01-93", 730},
      {"02-28-92", "03-01-92", 1},
      {"02-29-92", "03-01-92", 1},  // day 60 twice, no leap years
      {"03-10-92", "01-05-92", -64},
      {"01-01-92", "12-01-92", 334},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(dayCount(c.first, c.last), c.days) << c.first << " " << c.last;
  }
}

TEST(DayCountTest, ShortAndEmptyDates) {
  const DayCase cases[] = {
      {"", "", 1},
      {"00-05-92", "01-05-92", 1},  // month 00 counts its day alone
      {"00-20-92", "01-05-92", -15},
      {"", "01-05-00", 5},
      {"1", "3", 789},  // month and year from the one character
      {"01-05", "01-05-92", 31755},  // "05" is day and year of the first date
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(dayCount(c.first, c.last), c.days) << c.first << " " << c.last;
  }
}

TEST(DayCountTest, LastYearBelowFirstCountsInTheNextCentury) {
  const DayCase cases[] = {
      {"12-20-99", "01-05-00", 16},
      {"01-01-99", "01-01-01", 730},
      {"01-05-92", "", 2915},    // year 0 read as 100: 8 years less 5 days
      {"01-05-92", "--", 2915},  // the date of an empty key
      {"01-01-99", "01-01--9", -2920},  // still below after 100: negative
      {"01-01-99", "01-01-98", 32767},  // 99 years, clamped
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(dayCount(c.first, c.last), c.days) << c.first << " " << c.last;
  }
}

TEST(DayCountTest, ClampsToSixteenBits) {
  const DayCase cases[] = {
      {"01-01-00", "01-01-89", 32485},
      {"01-01-00", "01-01-90", 32767},  // 32,850
      {"01-01--9", "12-31-99", 32767},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(dayCount(c.first, c.last), c.days) << c.first << " " << c.last;
  }
}

TEST(DayCountTest, MonthAboveTwelveAddsTheWholeYear) {
  const DayCase cases[] = {
      {"01-01-92", "13-01-92", 365},
      {"01-01-92", "99-05-92", 369},
      {"12-01-92", "13-01-92", 31},
  };
  for (const DayCase& c : cases) {
    EXPECT_EQ(dayCount(c.first, c.last), c.days) << c.first << " " << c.last;
  }
}

// Every part of a date has at most two characters; none of them may make
// the count fail.
TEST(DayCountTest, NoTwoCharacterPartFails) {
  for (int a = 0; a < 256; ++a) {
    std::string one(1, static_cast<char>(a));
    EXPECT_NO_THROW(dayCount(one, one)) << a;
    for (int b = 0; b < 256; ++b) {
      std::string part = one + static_cast<char>(b);
      std::string date = part + "-" + part + "-" + part;
      EXPECT_NO_THROW(dayCount(date, date)) << a << " " << b;
    }
  }
}

}  // namespace
}  // namespace venkalo
