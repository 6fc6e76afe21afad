// The Hr:Mi column: a door's minutes as hours and minutes through the text
// form of minutes / 60, and the running TimeTotals of the totals line.
#pragma once

#include <cstdint>
#include <string>

namespace venkalo {

struct TimeTotals {
  int16_t totalHours = 0;
  float totalMinutes = 0;
};

// The column text of one row (8 characters when it fits); adds to `totals`.
std::string doorTimeText(int16_t minutes, TimeTotals& totals);
// The column text of the totals line; carries minutes into hours from 61 on.
std::string totalTimeText(TimeTotals& totals);

}  // namespace venkalo
