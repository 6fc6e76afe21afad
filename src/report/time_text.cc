#include "report/time_text.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string_view>

#include "stats/door_table.h"
#include "textio/field_format.h"
#include "textio/number_text.h"

namespace venkalo {

namespace {

// A fraction of an hour, read back from its text (".666667"), in minutes:
// multiplied in double and stored as a single.
float minutesOf(std::string_view fraction) {
  return static_cast<float>(textValue(fraction) * 60.0);
}

// Hours as a 16-bit count, held at the ends of the range instead of failing.
int16_t hoursCount(double hours) {
  constexpr double kLow = std::numeric_limits<int16_t>::min();
  constexpr double kHigh = std::numeric_limits<int16_t>::max();
  return roundToInteger(std::clamp(hours, kLow, kHigh));
}

// The hours added to the totals, held at the ends of the range; a sum cut
// there is noted.
void addHours(TimeTotals& totals, int16_t hours) {
  if (addSaturatedTo(totals.totalHours, hours)) totals.hoursStopped = true;
}

// The whole hours of total minutes / 60 go to the hours, the fraction
// stays as minutes; both through the text form of the quotient.
void carryIntoHours(TimeTotals& totals) {
  std::string s = numberText(totals.totalMinutes / 60.0f);
  std::string_view text = s;
  std::size_t point = text.find('.');
  std::string_view hours = text.substr(0, point);
  std::string_view minutes = point == text.npos ? "00" : text.substr(point);
  int16_t carried = hoursCount(textValue(hours));
  addHours(totals, carried);
  totals.totalMinutes = minutesOf(minutes);
}

TimeColumn shortTime(int16_t minutes, TimeTotals& totals) {
  totals.totalMinutes += static_cast<float>(minutes);
  return {"", "     :", formatField("##", minutes)};
}

}  // namespace

TimeColumn doorTimeColumn(int16_t minutes, TimeTotals& totals) {
  if (minutes < 60) return shortTime(minutes, totals);
  float hours = static_cast<float>(minutes) / 60.0f;
  std::string s = numberText(hours);
  std::string_view text = s;
  std::size_t point = text.find('.');
  float rest = point == text.npos ? 0.0f : minutesOf(text.substr(point));
  hours = floorValue(hours);
  addHours(totals, hoursCount(hours));
  totals.totalMinutes += rest;
  return {formatField("#,###", hours), ":", formatField("##", rest)};
}

TimeColumn totalTimeColumn(TimeTotals& totals) {
  if (totals.totalMinutes >= 61) carryIntoHours(totals);
  return {formatField("#,###", totals.totalHours), ":",
          formatField("##", totals.totalMinutes)};
}

}  // namespace venkalo
