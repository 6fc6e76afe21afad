// For tests: a DoorTable built from records, and a check of every slot of a
// table against the records it should hold.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "stats/door_table.h"

namespace venkalo {

// Found by argument lookup from the GoogleTest macros.
inline void PrintTo(const DoorRecord& r, std::ostream* os) {
  *os << "{\"" << r.name << "\", " << r.timesUsed << ", " << r.minutesUsed << ", \""
      << r.lastDate << "\", \"" << r.firstDate << "\"}";
}

}  // namespace venkalo

namespace venkalo::test {

inline DoorTable tableOf(const std::vector<DoorRecord>& records) {
  DoorTable table;
  for (const DoorRecord& record : records) {
    table.slots[++table.doorCount] = record;
  }
  return table;
}

// Every slot from 1 to 80 is compared: the expected records, then free slots.
inline void expectTable(const DoorTable& table, const std::vector<DoorRecord>& want) {
  EXPECT_EQ(table.doorCount, static_cast<int16_t>(want.size()));
  for (int slot = 1; slot <= DoorTable::kSlots; ++slot) {
    DoorRecord expected = slot <= static_cast<int>(want.size()) ? want[slot - 1] : DoorRecord{};
    EXPECT_EQ(table.slots[slot], expected) << "slot " << slot;
  }
}

}  // namespace venkalo::test
