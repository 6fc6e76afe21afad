// Summing a log's visits by door, and recording the sums into the table.
#include "stats/door_visits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace venkalo {

namespace {

// Dates of eight bytes are compared as one word.
bool sameDateText(const std::string& kept, std::string_view date) {
  if (kept.size() == sizeof(uint64_t) && date.size() == sizeof(uint64_t)) {
    uint64_t a;
    uint64_t b;
    std::memcpy(&a, kept.data(), sizeof a);
    std::memcpy(&b, date.data(), sizeof b);
    return a == b;
  }
  return kept == date;
}

}  // namespace

// Flattened: the index search is part of every visit.
[[gnu::flatten]] void DoorVisits::add(std::string_view name, int16_t minutes, std::string_view date) {
  if (spent_) return;
  uint64_t number = visits_++;
  auto at = indexOf_.find(std::string(name));
  if (at == indexOf_.end()) {
    if (bytesHeld() + name.size() + kBytesPerDoor > budget_) {
      spent_ = true;
      return;
    }
    indexOf_.emplace(std::string(name), doors_.size());
    Door& door = doors_.emplace_back();
    door.name = name;
    door.firstMinutes = minutes;
    door.first = {dateValue(date), number, std::string(date)};
    nameBytes_ += name.size();
    return;
  }
  Door& door = doors_[at->second];
  door.laterCount++;
  door.laterMinutes.add(minutes);
  // An undated visit moves no date.
  if (date.empty()) [[unlikely]] return;
  // The date of the last of the highest again, the usual case: it is the
  // last of the highest now, and the lowest and the first of the highest
  // stay (neither is above it).
  if (door.laterDated && sameDateText(door.highestLast.date, date)) {
    door.highestLast.number = number;
    return;
  }
  double value = dateValue(date);
  if (!door.laterDated) {
    door.laterDated = true;
    door.lowest = door.highestFirst = door.highestLast = {value, number, std::string(date)};
    return;
  }
  if (value < door.lowest.value) door.lowest = {value, number, std::string(date)};
  if (value > door.highestFirst.value) door.highestFirst = {value, number, std::string(date)};
  if (value >= door.highestLast.value) {
    door.highestLast.value = value;
    door.highestLast.number = number;
    door.highestLast.date = date;
  }
}

// Each door in the order of its first visit: that is the order in which the
// new ones take slots, and in which those finding none are noted; the counts
// need no dates. Then the dates that can move one, in the order met, as the
// visits came: the LatestDateKey follows the first of the highest of all.
void DoorVisits::recordInto(DoorTable& table) const {
  SlotIndex index;
  struct Dating {
    uint64_t number;
    int slot;
    const std::string* date;
  };
  std::vector<Dating> datings;
  for (const Door& door : doors_) {
    int slot = recordVisit(table, index, door.name, door.firstMinutes, {});
    countMoreVisits(table, slot, door.name, door.laterCount, door.laterMinutes);
    if (slot == 0) continue;
    datings.push_back({door.first.number, slot, &door.first.date});
    if (!door.laterDated) continue;
    for (const Dated* dated : {&door.lowest, &door.highestFirst, &door.highestLast}) {
      datings.push_back({dated->number, slot, &dated->date});
    }
  }
  std::sort(datings.begin(), datings.end(),
            [](const Dating& a, const Dating& b) { return a.number < b.number; });
  for (const Dating& dating : datings) dateVisit(table, index, dating.slot, *dating.date);
}

}  // namespace venkalo
