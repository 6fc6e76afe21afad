/*
 * Fills a DoorTable from a plain list and compares a table with such a list slot by slot, printing
 * records readably on a mismatch.
 */
#include "testing/table_expectations.h"

#include <gtest/gtest.h>

namespace venkalo {

void PrintTo(const DoorRecord& r, std::ostream* os) {
  *os << "{\"" << r.name << "\", " << r.timesUsed << ", " << r.minutesUsed << ", \""
      << r.lastDate << "\", \"" << r.firstDate << "\"}";
}

}  // namespace venkalo

namespace venkalo::test {

DoorTable tableOf(const std::vector<DoorRecord>& records, std::string latestKey) {
  DoorTable table;
  for (const DoorRecord& record : records) {
    // Raising the count first puts the first record in slot 1; slot 0 is left alone.
    table.slots[++table.doorCount] = record;
  }
  table.latestDateKey = std::move(latestKey);
  return table;
}

void expectTable(const DoorTable& table, const std::vector<DoorRecord>& want) {
  EXPECT_EQ(table.doorCount, static_cast<int16_t>(want.size()));
  for (int slot = 1; slot <= DoorTable::kSlots; ++slot) {
    // With two records wanted, slot 2 is compared with want[1] and slot 3 with an empty record.
    DoorRecord expected = slot <= static_cast<int>(want.size()) ? want[slot - 1] : DoorRecord{};
    EXPECT_EQ(table.slots[slot], expected) << "slot " << slot;
  }
}

}  // namespace venkalo::test
