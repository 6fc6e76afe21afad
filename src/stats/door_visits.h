// DoorVisits: the visits of one node's log, summed by door in the order met,
// so that they can be recorded into a DoorTable later, as recordVisit would
// have recorded them one by one. Requires names that are not empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stats/door_table.h"

namespace venkalo {

// A run of saturating 16-bit additions to a start value not yet known, as
// one function: start -> clamp(start + shift, low, high); and the starts for
// which one of the additions stopped at a limit: those from `stopsFrom` up
// and those up to `stopsUpTo`.
class SaturatedSum {
 public:
  void add(int16_t value);
  // The total from `start`; `stopped` tells whether an addition was cut.
  int16_t from(int16_t start, bool& stopped) const;

 private:
  static constexpr int64_t kLow = std::numeric_limits<int16_t>::min();
  static constexpr int64_t kHigh = std::numeric_limits<int16_t>::max();
  int64_t shift_ = 0;
  int64_t low_ = kLow;
  int64_t high_ = kHigh;
  int64_t stopsFrom_ = std::numeric_limits<int64_t>::max();
  int64_t stopsUpTo_ = std::numeric_limits<int64_t>::min();
};

class DoorVisits {
 public:
  // One visit, after those added before it.
  void add(std::string_view name, int16_t minutes, std::string_view date);
  // Records the visits into `table`, leaving it as recordVisit would have
  // left it, visit after visit. Only when not spent.
  void recordInto(DoorTable& table) const;
  // About the bytes the summary holds. Past `bytes`, a visit to a new door
  // is dropped and the summary is spent: it can no longer be recorded.
  std::size_t bytesHeld() const { return nameBytes_ + doors_.size() * kBytesPerDoor; }
  void limitTo(std::size_t bytes) { budget_ = bytes; }
  bool spent() const { return spent_; }

 private:
  // A door's record and its entry in the index, names apart.
  static constexpr std::size_t kBytesPerDoor = 320;
  struct Door {
    std::string name;
    // The first visit: it may put the door into a slot.
    int16_t firstMinutes = 0;
    std::string firstDate;
    double firstValue = 0;
    uint64_t firstNumber = 0;
    // The visits after it.
    int64_t laterCount = 0;
    SaturatedSum laterMinutes;
    std::string lastDate;
    double lowestValue = 0;  // the first visit with the lowest date value
    std::string lowestDate;
    double highestValue = 0;  // the first visit with the highest one
    uint64_t highestNumber = 0;
    std::string highestDate;
  };
  std::vector<Door> doors_;  // in the order their first visits were met
  std::unordered_map<std::string, std::size_t> indexOf_;
  uint64_t visits_ = 0;
  std::size_t nameBytes_ = 0;
  std::size_t budget_ = std::numeric_limits<std::size_t>::max();
  bool spent_ = false;
};

}  // namespace venkalo
