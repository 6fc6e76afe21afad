// Visit duration: the minutes of a door visit, from its open and back times or
// from the "MINUTES USED" figure before a separator, recorded into the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/caller_log.h"
#include "stats/door_table.h"

namespace venkalo {

// hours * 60 + minutes of an hh:mm text (first two and last two characters).
int16_t minuteOfDay(std::string_view time);

void closeVisitByTimes(ScanState& scan, DoorTable& table);
void closeVisitBySeparator(ScanState& scan, DoorTable& table);
// Clears both flags, records the visit, pending minutes back to 0.
void closeVisit(ScanState& scan, DoorTable& table);
// The run has read its first date: the visits closed before it take it, in
// the order they were closed.
void dateWaitingVisits(ScanState& scan, DoorTable& table);

}  // namespace venkalo
