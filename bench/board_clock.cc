/*
 * Turns a count of minutes since midnight of January 1 of the start year into date and time texts.
 * The year becomes a day number once, the whole days of the count are added to it, and the sum
 * goes back to a calendar date only when the day changes. Both texts live in buffers of the
 * object, so a returned view shows new characters once a later call rewrites its buffer.
 */
#include "board_clock.h"

namespace venkalo {

namespace {

constexpr std::int64_t kMinutesPerDay = 1440;

// Days from 1970-01-01 to the given date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // Years start in March here, so a leap day falls at the end: 2000-01-01 counts as year 1999, day
  // 306, and comes out as 10957.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int month, day;
};

// The inverse of daysFromCivil.
Civil civilFromDays(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

void putTwoDigits(char* at, std::int64_t n) {
  at[0] = static_cast<char>('0' + n / 10 % 10);
  at[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

BoardClock::BoardClock(int startYear)
    : firstDay_(daysFromCivil(startYear, 1, 1)), date_{}, time_{} {}

std::string_view BoardClock::dateText(std::int64_t minute) {
  std::int64_t day = firstDay_ + minute / kMinutesPerDay;
  if (day != cachedDay_) {
    Civil c = civilFromDays(day);
    putTwoDigits(date_, c.month);
    putTwoDigits(date_ + 3, c.day);
    putTwoDigits(date_ + 6, c.year % 100);
    date_[2] = date_[5] = '-';
    cachedDay_ = day;
  }
  return {date_, sizeof date_};
}

std::string_view BoardClock::timeText(std::int64_t minute) {
  std::int64_t m = minute % kMinutesPerDay;
  putTwoDigits(time_, m / 60);
  time_[2] = ':';
  putTwoDigits(time_ + 3, m % 60);
  return {time_, sizeof time_};
}

}  // namespace venkalo
