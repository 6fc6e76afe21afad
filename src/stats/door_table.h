// DoorTable: the per-door statistics of the run, slots 1 to 80 (slot 0 unused),
// with recordVisit, the date forms and the LatestDateKey.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace venkalo {

// One slot. Dates are DateTexts (mm-dd-yy as found, unchecked).
struct DoorRecord {
  std::string name;  // empty: a free slot
  int16_t timesUsed = 0;
  int16_t minutesUsed = 0;
  std::string lastDate;
  std::string firstDate;

  bool operator==(const DoorRecord&) const = default;
};

struct DoorTable {
  static constexpr int kSlots = 80;

  std::array<DoorRecord, kSlots + 1> slots;
  int16_t doorCount = 0;
  // Greatest DateKey brought by an update of an existing door; empty at start.
  std::string latestDateKey;
};

// Slots 1 to the door count (never beyond the table).
int usedSlots(const DoorTable& table);

// Adds one visit: updates the door's slot or puts a new door into slot
// doorCount + 1. Never fails; see door_table.cc for the rules.
void recordVisit(DoorTable& table, std::string_view name, int16_t minutes,
                 std::string_view date);

// yymmdd from mm-dd-yy; a shorter text gives what it has.
std::string dateKey(std::string_view dateText);
// mm-dd-yy from yymmdd; the empty key gives "--".
std::string dateText(std::string_view dateKey);
// The numeric value by which keys are ordered; 0 when unreadable.
double dateKeyValue(std::string_view key);
// dateKeyValue of the key of a DateText.
double dateValue(std::string_view dateText);

// Saturating 16-bit addition: counters never wrap.
int16_t addSaturated(int16_t a, int16_t b);

}  // namespace venkalo
