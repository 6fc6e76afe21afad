#include "report/day_count.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "textio/ascii.h"
#include "textio/number_text.h"
#include "textio/text_position.h"

namespace venkalo {

namespace {

struct DayOfYear {
  int year;
  int day;  // 1 to 365 for a real date
};

// The number at the start of a date part; 0 without one. A part has at most
// two characters, too few for a value beyond 16 bits.
int datePart(std::string_view part) { return roundToInteger(textValue(part)); }

// Days of the months before `month`; a month above 12 adds the whole year.
int daysBefore(int month) {
  int months = std::clamp(month - 1, 0, static_cast<int>(kMonthDays.size()));
  int days = 0;
  for (int i = 0; i < months; ++i) days += kMonthDays[i];
  return days;
}

// Month from characters 1-2, day from 4-5, year from the last two; the "-"
// positions are not looked at.
DayOfYear splitDate(std::string_view date) {
  int month = datePart(charsAt(date, 1, 2));
  int day = datePart(charsAt(date, 4, 2));
  return {datePart(lastChars(date, 2)), day + daysBefore(month)};
}

int16_t clampTo16(int value) {
  constexpr int kLow = std::numeric_limits<int16_t>::min();
  constexpr int kHigh = std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(std::clamp(value, kLow, kHigh));
}

}  // namespace

int16_t dayCount(std::string_view first, std::string_view last) {
  DayOfYear from = splitDate(first);
  DayOfYear to = splitDate(last);
  // A two-digit year that rolled over from 99 to 00.
  if (to.year < from.year) to.year += 100;
  int days = (to.year - from.year) * 365 + to.day - from.day;
  return days == 0 ? 1 : clampTo16(days);
}

}  // namespace venkalo
