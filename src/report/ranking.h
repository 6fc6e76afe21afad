// rankDoors: orders the DoorTable by TimesPerDay, highest first, keeping equal
// rates in their slot order.
#pragma once

#include <string_view>

#include "stats/door_table.h"

namespace venkalo {

// Times used per day from the first date to the date of `latestDateKey`, in
// single precision: the ranking key, computed the same way for the report
// rows. With an empty key (no existing door updated) the divisor is the
// door's own span from first to last date.
float timesPerDay(const DoorRecord& door, std::string_view latestDateKey);

void rankDoors(DoorTable& table);

}  // namespace venkalo
