// rankDoors: orders the DoorTable by TimesPerDay, highest first, keeping equal
// rates in their slot order.
#pragma once

#include "stats/door_table.h"

namespace venkalo {

// Times used per day from the first date to the latest date: the ranking key,
// computed the same way for the report rows.
float timesPerDay(const DoorRecord& door, std::string_view latestDate);

void rankDoors(DoorTable& table);

}  // namespace venkalo
