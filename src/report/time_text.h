// The Hr:Mi column: a door's minutes as hours and minutes through the text
// form of minutes / 60, and the running TimeTotals of the totals line.
#pragma once

#include <cstdint>
#include <string>

namespace venkalo {

struct TimeTotals {
  int16_t totalHours = 0;
  float totalMinutes = 0;
  bool hoursStopped = false;  // the hours stopped at a 16-bit limit
};

// One Hr:Mi column in the pieces the report stream needs: the hours field
// (empty below an hour), the text ":" or "     :", and the minutes field.
struct TimeColumn {
  std::string hours;
  std::string colon;
  std::string minutes;

  std::string text() const { return hours + colon + minutes; }
};

// The column of one row; adds the row's hours and minutes to `totals`.
TimeColumn doorTimeColumn(int16_t minutes, TimeTotals& totals);
// The column of the totals line; carries minutes into hours from 61 on.
TimeColumn totalTimeColumn(TimeTotals& totals);

}  // namespace venkalo
