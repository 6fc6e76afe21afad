// For tests: a DoorTable built from records, a check of every slot of a
// table against the records it should hold, and recordVisit's plain form.
#pragma once

#include <ostream>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stats/door_table.h"

namespace venkalo {

// Found by argument lookup from the GoogleTest macros.
void PrintTo(const DoorRecord& r, std::ostream* os);

}  // namespace venkalo

namespace venkalo::test {

// The records in slots 1, 2, ... with the door count and date key set.
DoorTable tableOf(const std::vector<DoorRecord>& records, std::string latestKey = "");

// Every slot from 1 to 80 is compared: the expected records, then free slots.
void expectTable(const DoorTable& table, const std::vector<DoorRecord>& want);

// recordVisit in its plainest words, to check the program's indexed form
// against: the door's slot is found by passing the slots one by one, and
// every date value is worked out afresh.
void recordVisitSlotBySlot(DoorTable& table, std::string_view name, int16_t minutes,
                           std::string_view date);

}  // namespace venkalo::test
