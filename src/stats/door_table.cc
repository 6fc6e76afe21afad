#include "stats/door_table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "textio/ascii.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

// The `count` characters at position `start` (from 1), fewer at the end.
std::string_view middle(std::string_view text, std::size_t start,
                        std::size_t count) {
  if (start > text.size()) return {};
  return text.substr(start - 1, count);
}

std::string_view left(std::string_view text, std::size_t count) {
  return text.substr(0, std::min(count, text.size()));
}

constexpr std::size_t kExactDigits = 15;
constexpr std::size_t kDateTextLength = 8;

bool isPlainDigits(std::string_view key) {
  return !key.empty() && key.size() <= kExactDigits && std::all_of(key.begin(), key.end(), isDigit);
}

// Summed as an integer, which is exact, then converted once.
double digitsValue(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
  return static_cast<double>(value);
}

constexpr std::size_t kKeyLength = 6;

// The value of a key of six digits, read in place; -1 when one is no digit.
// Without a branch per digit, as every visit reads three keys.
int keyDigitsValue(const std::array<char, kKeyLength>& key) {
  int value = 0;
  bool digits = true;
  for (char c : key) {
    unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    digits &= digit < 10;
    value = value * 10 + static_cast<int>(digit);
  }
  return digits ? value : -1;
}

// Whether the `size` bytes at `a` and at `b` are the same, compared by the
// widest words they fill, the last one overlapping the one before it: door
// names are of a few lengths, so few branches depend on the name.
template <class Word>
bool sameWordAt(const char* a, const char* b) {
  Word wordA;
  Word wordB;
  std::memcpy(&wordA, a, sizeof wordA);
  std::memcpy(&wordB, b, sizeof wordB);
  return wordA == wordB;
}

bool sameBytesByWords(const char* a, const char* b, std::size_t size) {
  if (size >= sizeof(uint64_t)) {
    std::size_t last = size - sizeof(uint64_t);
    for (std::size_t at = 0; at < last; at += sizeof(uint64_t)) {
      if (!sameWordAt<uint64_t>(a + at, b + at)) return false;
    }
    return sameWordAt<uint64_t>(a + last, b + last);
  }
  if (size >= sizeof(uint32_t)) {
    std::size_t last = size - sizeof(uint32_t);
    return sameWordAt<uint32_t>(a, b) & sameWordAt<uint32_t>(a + last, b + last);
  }
  if (size >= sizeof(uint16_t)) {
    std::size_t last = size - sizeof(uint16_t);
    return sameWordAt<uint16_t>(a, b) & sameWordAt<uint16_t>(a + last, b + last);
  }
  return size == 0 || a[0] == b[0];
}

// `into` := `date`; a date of eight characters over another is copied as
// one word, in place.
void assignDate(std::string& into, std::string_view date) {
  if (into.size() == kDateTextLength && date.size() == kDateTextLength) {
    std::memcpy(into.data(), date.data(), kDateTextLength);
  } else {
    into = date;
  }
}

// A new door goes into the slot after the counted ones, its dates not known
// yet: the visit's date sets them as any visit's would.
void insertDoor(DoorTable& table, std::string_view name, int16_t minutes) {
  int slot = table.doorCount + 1;
  DoorRecord& record = table.slots[slot];
  record.name = name;
  record.timesUsed = 1;
  record.minutesUsed = minutes;
  record.lastDate.clear();
  record.firstDate.clear();
  table.datedInRun[slot] = false;
  table.doorCount++;
}

// `visits` visits in a row to a door that found no free slot: the door is
// noted once, while the list has room; the visits to any other door are
// counted.
[[gnu::noinline]] void addNotRecorded(TableEvents& events, std::string_view name, int64_t visits) {
  std::vector<std::string>& listed = events.doorsNotRecorded;
  if (std::find(listed.begin(), listed.end(), name) != listed.end()) return;
  if (listed.size() < TableEvents::kDoorsListed) {
    listed.emplace_back(name);
  } else {
    events.visitsNotListed += visits;
  }
}

constexpr int16_t kMostTimes = std::numeric_limits<int16_t>::max();

// Empty names are not recorded: they would read as a free slot.
bool isRecorded(std::string_view name) { return !name.empty(); }

// A visit to a known door adds to its counts; a count cut at its limit is
// noted for the slot (none is, most often).
void countVisit(DoorTable& table, int slot, int16_t minutes) {
  DoorRecord& record = table.slots[slot];
  unsigned cut = (addSaturatedTo(record.timesUsed, 1) ? TableEvents::kTimesUsed : 0u) |
                 (addSaturatedTo(record.minutesUsed, minutes) ? TableEvents::kMinutesUsed : 0u);
  if (cut != 0) [[unlikely]] {
    table.events.stopped[static_cast<std::size_t>(slot)] |= static_cast<uint8_t>(cut);
  }
}

// The dates that a dated visit moves, `value` being its date's value:
//   1. the first date, when it is not known yet or the visit's is earlier;
//   2. the last date, at the door's first dated visit of the run whatever
//      its value (so that a stored date far off goes at the next run), and
//      after that when the visit's is not earlier;
//   3. the LatestDateKey, when the visit's is later.
// Dates are compared by key value. The values kept in `index` follow the
// dates they stand for; its first value of an unknown first date is above
// every value and its last value of a door not dated in the run below every
// value, so that one comparison asks each question.
void moveDates(DoorTable& table, SlotIndex& index, int slot, std::string_view date, double value) {
  DoorRecord& record = table.slots[slot];
  double& firstValue = index.firstValue(slot);
  if (value < firstValue) {
    assignDate(record.firstDate, date);
    firstValue = value;
  }
  double& lastValue = index.lastValue(slot);
  if (value >= lastValue) {
    assignDate(record.lastDate, date);
    lastValue = value;
    table.datedInRun[slot] = true;
  }
  // The key of the date has the date's value.
  if (value > index.latestValue()) {
    table.latestDateKey = dateKey(date);
    index.latestValue() = value;
  }
}

}  // namespace

int usedSlots(const DoorTable& table) {
  return std::clamp<int>(table.doorCount, 0, DoorTable::kSlots);
}

// A new door finds no room once all slots are used. A visit without a date
// (one closed before the run read any) changes no date.
int recordVisit(DoorTable& table, SlotIndex& index, std::string_view name, int16_t minutes,
                std::string_view date) {
  if (!isRecorded(name)) return 0;
  int slot = index.find(table, name);
  if (slot != 0) {
    countVisit(table, slot, minutes);
  } else if (table.doorCount >= 0 && table.doorCount < DoorTable::kSlots) {
    insertDoor(table, name, minutes);
    slot = table.doorCount;
    index.add(name, slot);
    index.firstValue(slot) = SlotIndex::kUnknownFirst;
    index.lastValue(slot) = SlotIndex::kNotDatedInRun;
  } else {
    addNotRecorded(table.events, name, 1);
    return 0;
  }
  if (!date.empty()) moveDates(table, index, slot, date, index.visitDateValue(date));
  return slot;
}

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

void countMoreVisits(DoorTable& table, int slot, std::string_view name, int64_t count,
                     const SaturatedSum& minutes) {
  if (count == 0 || !isRecorded(name)) return;
  if (slot == 0) {
    addNotRecorded(table.events, name, count);
    return;
  }
  DoorRecord& record = table.slots[slot];
  bool timesCut = record.timesUsed > kMostTimes - count;
  record.timesUsed = static_cast<int16_t>(std::min<int64_t>(kMostTimes, record.timesUsed + count));
  bool minutesCut = false;
  record.minutesUsed = minutes.from(record.minutesUsed, minutesCut);
  unsigned cut = (timesCut ? TableEvents::kTimesUsed : 0u) | (minutesCut ? TableEvents::kMinutesUsed : 0u);
  table.events.stopped[static_cast<std::size_t>(slot)] |= static_cast<uint8_t>(cut);
}

void dateVisit(DoorTable& table, SlotIndex& index, int slot, std::string_view date) {
  if (date.empty()) return;
  index.find(table, table.slots[slot].name);  // builds the index when it is not
  moveDates(table, index, slot, date, index.visitDateValue(date));
}

void settleLatestDate(DoorTable& table) {
  if (!table.latestDateKey.empty()) return;
  const std::string* latest = nullptr;
  double latestValue = 0;
  for (int slot = 1; slot <= usedSlots(table); ++slot) {
    const std::string& date = table.slots[slot].lastDate;
    if (date.empty()) continue;
    double value = dateValue(date);
    if (latest == nullptr || value > latestValue) {
      latest = &date;
      latestValue = value;
    }
  }
  if (latest != nullptr) table.latestDateKey = dateKey(*latest);
}

static_assert(SlotIndex::kBuckets > DoorTable::kSlots, "a search always meets an empty bucket");

// Open addressing: a name's slot stands in its bucket or in one of the
// buckets after it, before the next empty one.
int SlotIndex::find(const DoorTable& table, std::string_view name) {
  if (!built_) build(table);
  for (std::size_t bucket = bucketOf(name);; bucket = (bucket + 1) % kBuckets) {
    int slot = slotOf_[bucket];
    if (slot == 0) return 0;
    const std::string& slotName = table.slots[slot].name;
    if (slotName.size() == name.size() && sameBytesByWords(slotName.data(), name.data(), name.size())) {
      return slot;
    }
  }
}

void SlotIndex::add(std::string_view name, int slot) {
  std::size_t bucket = bucketOf(name);
  while (slotOf_[bucket] != 0) bucket = (bucket + 1) % kBuckets;
  slotOf_[bucket] = static_cast<uint8_t>(slot);
}

// Slots are added lowest first, and a repeated name only the first time, so
// that a search ends at the lowest slot holding it. An empty name is never
// searched for.
void SlotIndex::build(const DoorTable& table) {
  slotOf_.fill(0);
  built_ = true;
  for (int slot = 1; slot <= usedSlots(table); ++slot) {
    const std::string& name = table.slots[slot].name;
    if (!name.empty() && find(table, name) == 0) add(name, slot);
    const DoorRecord& record = table.slots[slot];
    firstValues_[slot] = record.firstDate.empty() ? kUnknownFirst : dateValue(record.firstDate);
    lastValues_[slot] = table.datedInRun[slot] ? dateValue(record.lastDate) : kNotDatedInRun;
  }
  latestValue_ = dateKeyValue(table.latestDateKey);
}

double SlotIndex::visitDateValue(std::string_view date) {
  if (date.size() != kDateTextLength) return dateValue(date);
  uint64_t bytes;
  std::memcpy(&bytes, date.data(), sizeof bytes);
  if (!lastDateKept_ || bytes != lastDate_) {
    lastDateValue_ = dateValue(date);
    lastDate_ = bytes;
    lastDateKept_ = true;
  }
  return lastDateValue_;
}

// A hash of the name's length and its first and last bytes, which tell
// most door names apart without a pass over them; its high byte picks the
// bucket. Only for a name that is not empty.
std::size_t SlotIndex::bucketOf(std::string_view name) {
  uint32_t hash = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
  hash ^= static_cast<unsigned char>(name.front()) * 0x85EBCA77u;
  hash ^= static_cast<unsigned char>(name.back()) * 0xC2B2AE3Du;
  hash *= 0x27D4EB2Fu;
  return (hash >> 24) % kBuckets;
}

std::string dateKey(std::string_view dateText) {
  std::string key(lastChars(dateText, 2));
  key += left(dateText, 2);
  key += middle(dateText, 4, 2);
  return key;
}

std::string dateText(std::string_view dateKey) {
  std::string text(middle(dateKey, 3, 2));
  text += '-';
  text += lastChars(dateKey, 2);
  text += '-';
  text += left(dateKey, 2);
  return text;
}

// The key of an mm-dd-yy text is its characters 7, 8, 1, 2, 4 and 5; when
// these are digits its value is read from them in place.
double dateValue(std::string_view dateText) {
  if (dateText.size() == kDateTextLength) {
    const char* t = dateText.data();
    int value = keyDigitsValue({t[6], t[7], t[0], t[1], t[3], t[4]});
    if (value >= 0) return value;
  }
  return dateKeyValue(dateKey(dateText));
}

// A key whose number cannot be read (beyond range, a misplaced type mark)
// orders like one without a number. Keys of plain digits, as dated log lines
// give them, are read directly: the general rule gives the same whole
// number, which a double holds exactly up to kExactDigits digits.
double dateKeyValue(std::string_view key) {
  if (key.size() == kKeyLength) {
    int value = keyDigitsValue({key[0], key[1], key[2], key[3], key[4], key[5]});
    if (value >= 0) return value;
  }
  if (isPlainDigits(key)) return digitsValue(key);
  try {
    return textValue(key);
  } catch (const RunError&) {
    return 0;
  }
}

int16_t addSaturated(int16_t a, int16_t b) {
  int sum = int{a} + int{b};
  sum = std::clamp<int>(sum, std::numeric_limits<int16_t>::min(),
                        std::numeric_limits<int16_t>::max());
  return static_cast<int16_t>(sum);
}

}  // namespace venkalo
