#include "testing/table_expectations.h"

#include <algorithm>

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

void recordVisitSlotBySlot(DoorTable& table, std::string_view name, int16_t minutes,
                           std::string_view date) {
  // An empty name would read as a free slot.
  if (name.empty()) return;
  // A dated visit: an unknown or later first date takes it; so does the
  // last date at the door's first dated visit of the run, and after that
  // when not later; and the LatestDateKey when earlier.
  auto dateVisitTo = [&](int slot) {
    if (date.empty()) return;
    DoorRecord& record = table.slots[slot];
    if (record.firstDate.empty() || dateValue(date) < dateValue(record.firstDate)) record.firstDate = date;
    if (!table.datedInRun[slot] || dateValue(date) >= dateValue(record.lastDate)) {
      record.lastDate = date;
      table.datedInRun[slot] = true;
    }
    if (dateValue(date) > dateKeyValue(table.latestDateKey)) table.latestDateKey = dateKey(date);
  };
  int slot = 1;
  while (slot <= usedSlots(table) && table.slots[slot].name != name) ++slot;
  if (slot <= usedSlots(table)) {
    DoorRecord& record = table.slots[slot];
    uint8_t stopped = 0;
    if (addSaturatedTo(record.timesUsed, 1)) stopped |= TableEvents::kTimesUsed;
    if (addSaturatedTo(record.minutesUsed, minutes)) stopped |= TableEvents::kMinutesUsed;
    table.events.stopped[static_cast<std::size_t>(slot)] |= stopped;
    dateVisitTo(slot);
  } else if (table.doorCount >= 0 && table.doorCount < DoorTable::kSlots) {
    table.slots[++table.doorCount] = {std::string(name), 1, minutes, "", ""};
    table.datedInRun[table.doorCount] = false;
    dateVisitTo(table.doorCount);
  } else if (std::vector<std::string>& listed = table.events.doorsNotRecorded;
             std::find(listed.begin(), listed.end(), name) == listed.end()) {
    // The first doors met are named, visits to those beyond them counted.
    if (listed.size() < TableEvents::kDoorsListed) {
      listed.emplace_back(name);
    } else {
      table.events.visitsNotListed++;
    }
  }
}

}  // namespace venkalo::test
