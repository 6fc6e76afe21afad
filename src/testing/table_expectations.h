// For tests: a DoorTable built from records, and a check of every slot of a
// table against the records it should hold.
#pragma once

#include <ostream>
#include <string>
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

}  // namespace venkalo::test
