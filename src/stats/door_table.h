// DoorTable: the per-door statistics of the run, slots 1 to 80 (slot 0 unused),
// with recordVisit, the date forms and the LatestDateKey.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

// One slot. Dates are DateTexts (mm-dd-yy as found, unchecked); an empty
// date is one not known yet.
struct DoorRecord {
  std::string name;  // empty: a free slot
  int16_t timesUsed = 0;
  int16_t minutesUsed = 0;
  std::string lastDate;
  std::string firstDate;

  bool operator==(const DoorRecord&) const = default;
};

// Slots 1 to 80 of a DoorTable; slot 0 is unused.
inline constexpr int kDoorSlots = 80;

// What recordVisit could not do as asked, kept as facts for the run's
// diagnostics: nothing here is built on a visit that is recorded in full.
struct TableEvents {
  // Figures of a slot whose count stopped at a 16-bit limit.
  static constexpr uint8_t kTimesUsed = 1;
  static constexpr uint8_t kMinutesUsed = 2;

  // Doors whose visits found no free slot, each once, in the order met: the
  // first kDoorsListed of them, and the visits to the others, counted, so
  // that no input makes the list (or the diagnostic) long.
  static constexpr std::size_t kDoorsListed = 10;
  std::vector<std::string> doorsNotRecorded;
  long visitsNotListed = 0;
  std::array<uint8_t, kDoorSlots + 1> stopped{};  // by slot: kTimesUsed | kMinutesUsed
};

struct DoorTable {
  static constexpr int kSlots = kDoorSlots;

  std::array<DoorRecord, kSlots + 1> slots;
  int16_t doorCount = 0;
  // Greatest DateKey brought by a dated visit (the first of the greatest);
  // empty at start. After the scans, see settleLatestDate.
  std::string latestDateKey;
  // By slot: whether a dated visit of this run has set the last date, after
  // which only a date not earlier moves it.
  std::array<bool, kSlots + 1> datedInRun{};
  TableEvents events;
};

// Slots 1 to the door count (never beyond the table).
int usedSlots(const DoorTable& table);

// SlotIndex: the slot of a door's name found by hashing, not by passing the
// slots one by one, and the date values a visit is compared with, kept so
// that a visit reads only its own date. Requires that only recordVisit change
// the table after the index's first use; it is then reset before the table
// changes otherwise.
class SlotIndex {
 public:
  // What it finds: the lowest of slots 1 to the door count holding exactly
  // `name` (names may repeat in a loaded file); 0 when there is none. Only
  // for a name that is not empty. It indexes the table at its first use.
  int find(const DoorTable& table, std::string_view name);
  // `slot` now holds `name` (not empty), and no lower slot does.
  void add(std::string_view name, int slot);
  // Forgets the table: the next use indexes it again.
  void reset() { built_ = false; }
  // The dateValue of `slot`'s first and last dates and the dateKeyValue of
  // the LatestDateKey, as recordVisit keeps them; only after a find. An
  // unknown first date has kUnknownFirst, the last date of a door not dated
  // in the run kNotDatedInRun: any date moves them.
  double& firstValue(int slot) { return firstValues_[slot]; }
  double& lastValue(int slot) { return lastValues_[slot]; }
  double& latestValue() { return latestValue_; }
  // dateValue(date), kept for the last date of eight characters: visits
  // follow one another on one day.
  double visitDateValue(std::string_view date);

  static constexpr double kUnknownFirst = std::numeric_limits<double>::infinity();
  static constexpr double kNotDatedInRun = -std::numeric_limits<double>::infinity();

  // More than three times the slots, so that a search passes few buckets.
  static constexpr std::size_t kBuckets = 256;

 private:
  void build(const DoorTable& table);
  static std::size_t bucketOf(std::string_view name);

  bool built_ = false;
  std::array<uint8_t, kBuckets> slotOf_{};  // 0: an empty bucket
  std::array<double, DoorTable::kSlots + 1> firstValues_{};
  std::array<double, DoorTable::kSlots + 1> lastValues_{};
  double latestValue_ = 0;
  bool lastDateKept_ = false;
  uint64_t lastDate_ = 0;  // its bytes, as one word
  double lastDateValue_ = 0;
};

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

// Adds one visit: updates the door's slot, found by `index` (which it keeps
// up to date), or puts a new door into slot doorCount + 1. Never fails; see
// door_table.cc for the rules. Gives the slot, 0 when the visit found none.
int recordVisit(DoorTable& table, SlotIndex& index, std::string_view name, int16_t minutes,
                std::string_view date);

// `count` visits more to the door of `name`, after its visit that
// recordVisit gave `slot` for (0: it found none), `minutes` holding their
// minutes; their dates go through dateVisit.
void countMoreVisits(DoorTable& table, int slot, std::string_view name, int64_t count,
                     const SaturatedSum& minutes);

// The dates of one visit to the door in `slot` (of the used ones), its
// counts apart: recordVisit's date rules, for a visit whose date comes
// later than its counts (one closed before the run read any date, or one
// of many summed). An empty date changes nothing.
void dateVisit(DoorTable& table, SlotIndex& index, int slot, std::string_view date);

// After the scans: a run in which no dated visit reached the table takes as
// its latest date the greatest last date in the table (the first of the
// greatest); the key stays empty only when no door has a date.
void settleLatestDate(DoorTable& table);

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

// Adds `value` to `total`, saturating; true when the sum stopped at a limit.
inline bool addSaturatedTo(int16_t& total, int16_t value) {
  int sum = int{total} + int{value};
  total = addSaturated(total, value);
  return total != sum;
}

}  // namespace venkalo
