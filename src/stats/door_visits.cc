// Summing a log's visits by door, and recording the sums into the table.
#include "stats/door_visits.h"

#include <algorithm>

namespace venkalo {

// Before the addition of `value`: the start values for which the total so
// far plus `value` leaves the 16-bit range. The total so far grows with the
// start, so those are the starts from one value up and up to another.
void SaturatedSum::add(int16_t value) {
  int64_t above = kHigh - value;  // a total above it stops at the top
  if (high_ > above) stopsFrom_ = std::min(stopsFrom_, low_ > above ? kLow : above - shift_ + 1);
  int64_t below = kLow - value;  // a total below it stops at the bottom
  if (low_ < below) stopsUpTo_ = std::max(stopsUpTo_, high_ < below ? kHigh : below - shift_ - 1);
  shift_ += value;
  low_ = std::clamp(low_ + value, kLow, kHigh);
  high_ = std::clamp(high_ + value, kLow, kHigh);
}

int16_t SaturatedSum::from(int16_t start, bool& stopped) const {
  stopped = start >= stopsFrom_ || start <= stopsUpTo_;
  return static_cast<int16_t>(std::clamp(start + shift_, low_, high_));
}

void DoorVisits::add(std::string_view name, int16_t minutes, std::string_view date) {
  if (spent_) return;
  uint64_t number = visits_++;
  double value = dateValue(date);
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
    door.firstDate = date;
    door.firstValue = value;
    door.firstNumber = number;
    nameBytes_ += name.size();
    return;
  }
  Door& door = doors_[at->second];
  if (door.laterCount++ == 0) {
    door.lowestValue = door.highestValue = value;
    door.lowestDate = door.highestDate = date;
    door.highestNumber = number;
  } else {
    if (value < door.lowestValue) {
      door.lowestValue = value;
      door.lowestDate = date;
    }
    if (value > door.highestValue) {
      door.highestValue = value;
      door.highestNumber = number;
      door.highestDate = date;
    }
  }
  door.laterMinutes.add(minutes);
  door.lastDate = date;
}

namespace {

constexpr int16_t kMostTimes = std::numeric_limits<int16_t>::max();

// The visit that moves the LatestDateKey furthest: the first of the highest.
struct LatestCandidate {
  bool any = false;
  double value = 0;
  uint64_t number = 0;
  const std::string* date = nullptr;

  void offer(double v, uint64_t n, const std::string& d) {
    if (!any || v > value || (v == value && n < number)) {
      any = true;
      value = v;
      number = n;
      date = &d;
    }
  }
};

void noteStopped(DoorTable& table, int slot, bool times, bool minutes) {
  uint8_t cut = static_cast<uint8_t>((times ? TableEvents::kTimesUsed : 0) |
                                     (minutes ? TableEvents::kMinutesUsed : 0));
  table.events.stopped[static_cast<std::size_t>(slot)] |= cut;
}

}  // namespace

// Each door in the order of its first visit: that is the order in which the
// new ones take slots, and in which those finding none are noted. The first
// visit to a door already in the table is an update like the later ones;
// every update offers its date to the LatestDateKey, which follows the first
// of the highest only once all are known.
void DoorVisits::recordInto(DoorTable& table) const {
  SlotIndex index;
  LatestCandidate latest;
  for (const Door& door : doors_) {
    int slot = index.find(table, door.name);
    if (slot != 0) {
      DoorRecord& record = table.slots[slot];
      bool timesCut = addSaturatedTo(record.timesUsed, 1);
      bool minutesCut = addSaturatedTo(record.minutesUsed, door.firstMinutes);
      noteStopped(table, slot, timesCut, minutesCut);
      record.lastDate = door.firstDate;
      if (door.firstValue < index.firstValue(slot)) {
        record.firstDate = door.firstDate;
        index.firstValue(slot) = door.firstValue;
      }
      latest.offer(door.firstValue, door.firstNumber, door.firstDate);
    } else if (table.doorCount >= 0 && table.doorCount < DoorTable::kSlots) {
      slot = table.doorCount + 1;
      DoorRecord& record = table.slots[slot];
      record.name = door.name;
      record.timesUsed = 1;
      record.minutesUsed = door.firstMinutes;
      record.lastDate = record.firstDate = door.firstDate;
      table.doorCount++;
      index.add(door.name, slot);
      index.firstValue(slot) = door.firstValue;
    } else {
      // Listed at its first visit while the list has room; else each of
      // its visits is counted.
      std::vector<std::string>& listed = table.events.doorsNotRecorded;
      if (std::find(listed.begin(), listed.end(), door.name) != listed.end()) continue;
      if (listed.size() < TableEvents::kDoorsListed) {
        listed.push_back(door.name);
      } else {
        table.events.visitsNotListed += 1 + door.laterCount;
      }
      continue;
    }
    if (door.laterCount == 0) continue;
    DoorRecord& record = table.slots[slot];
    bool timesCut = record.timesUsed > kMostTimes - door.laterCount;
    record.timesUsed = static_cast<int16_t>(std::min<int64_t>(kMostTimes, record.timesUsed + door.laterCount));
    bool minutesCut = false;
    record.minutesUsed = door.laterMinutes.from(record.minutesUsed, minutesCut);
    noteStopped(table, slot, timesCut, minutesCut);
    record.lastDate = door.lastDate;
    if (door.lowestValue < index.firstValue(slot)) {
      record.firstDate = door.lowestDate;
      index.firstValue(slot) = door.lowestValue;
    }
    latest.offer(door.highestValue, door.highestNumber, door.highestDate);
  }
  if (latest.any && latest.value > index.latestValue()) table.latestDateKey = dateKey(*latest.date);
}

}  // namespace venkalo
