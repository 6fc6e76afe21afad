// DoorVisits: the visits of one node's log, summed by door in the order met,
// so that they can be recorded into a DoorTable later through recordVisit's
// own rules, as if recorded one by one.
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

class DoorVisits {
 public:
  // One visit, after those added before it.
  void add(std::string_view name, int16_t minutes, std::string_view date);
  // Records the visits into `table`, leaving it as recordVisit would have
  // left it, visit after visit: each door's first visit goes through
  // recordVisit, its later ones through countMoreVisits, and the dates that
  // can move a date (the first visit's, and of the later ones the first of
  // the lowest, the first and the last of the highest) through dateVisit,
  // in the order met. Only when not spent.
  void recordInto(DoorTable& table) const;
  // About the bytes the summary holds. Past `bytes`, a visit to a new door
  // is dropped and the summary is spent: it can no longer be recorded.
  std::size_t bytesHeld() const { return nameBytes_ + doors_.size() * kBytesPerDoor; }
  void limitTo(std::size_t bytes) { budget_ = bytes; }
  bool spent() const { return spent_; }

 private:
  // A door's record and its entry in the index, names apart.
  static constexpr std::size_t kBytesPerDoor = 320;
  // A dated visit, by its number in the order met.
  struct Dated {
    double value = 0;
    uint64_t number = 0;
    std::string date;
  };
  struct Door {
    std::string name;
    // The first visit: it may put the door into a slot.
    int16_t firstMinutes = 0;
    Dated first;
    // The visits after it.
    int64_t laterCount = 0;
    SaturatedSum laterMinutes;
    // Of the later dated ones: the only dates that can move a date.
    bool laterDated = false;
    Dated lowest;        // the first of the lowest date value
    Dated highestFirst;  // the first of the highest
    Dated highestLast;   // the last of the highest
  };
  std::vector<Door> doors_;  // in the order their first visits were met
  std::unordered_map<std::string, std::size_t> indexOf_;
  uint64_t visits_ = 0;
  std::size_t nameBytes_ = 0;
  std::size_t budget_ = std::numeric_limits<std::size_t>::max();
  bool spent_ = false;
};

}  // namespace venkalo
