#include "stats/door_visits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/table_expectations.h"

namespace venkalo {
namespace {

using test::tableOf;

// Every addition from every start, against addSaturatedTo one by one.
TEST(SaturatedSum, EveryStartAsAdditionsOneByOne) {
  const std::vector<std::vector<int16_t>> runs = {
      {},
      {5},
      {32767},
      {-32768},
      {30000, 30000, -30000},
      {-20000, -20000, 32767, 1},
      {100, -32768, 32767, -5, 7},
      {32767, 32767, -32768, -32768, 1},
      {32767, 1, 32767},
      {-32768, -1, -32768},
      {-32767, -32768},
  };
  for (const auto& run : runs) {
    SaturatedSum sum;
    for (int16_t value : run) sum.add(value);
    for (int start = -32768; start <= 32767; ++start) {
      int16_t total = static_cast<int16_t>(start);
      bool stopped = false;
      for (int16_t value : run) stopped |= addSaturatedTo(total, value);
      bool summedStopped = false;
      int16_t summed = sum.from(static_cast<int16_t>(start), summedStopped);
      ASSERT_EQ(summed, total) << "start " << start << ", run of " << run.size();
      ASSERT_EQ(summedStopped, stopped) << "start " << start << ", run of " << run.size();
    }
  }
}

struct Visit {
  std::string name;
  int16_t minutes;
  std::string date;
};

void expectSameTable(const DoorTable& got, const DoorTable& want) {
  for (int slot = 0; slot <= DoorTable::kSlots; ++slot) {
    ASSERT_EQ(got.slots[slot], want.slots[slot]) << "slot " << slot;
  }
  EXPECT_EQ(got.doorCount, want.doorCount);
  EXPECT_EQ(got.latestDateKey, want.latestDateKey);
  EXPECT_EQ(got.datedInRun, want.datedInRun);
  EXPECT_EQ(got.events.doorsNotRecorded, want.events.doorsNotRecorded);
  EXPECT_EQ(got.events.visitsNotListed, want.events.visitsNotListed);
  EXPECT_EQ(got.events.stopped, want.events.stopped);
}

// Logs of visits recorded log by log through the summary, against the same
// visits recorded one by one: tables near full or with names twice, counts
// near their limits, dates of every form (odd ones value alike, empty
// ones), empty names (never recorded, never noted as finding no slot).
TEST(DoorVisits, RecordsAsVisitsOneByOne) {
  const std::vector<std::string> dates = {"01-05-26", "12-31-25", "01-05-26", "07-04-99", "",
                                          "1-2-3",    "xx-yy-zz", "02-29-00", "01-05-2x", "10-10-10",
                                          // Two keys of one value: the first visit of the highest moves the key.
                                          "01- 5-26", "01-5 -26"};
  std::mt19937 random(28);
  for (int round = 0; round < 3000; ++round) {
    std::vector<DoorRecord> loaded;
    int loadedCount = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < loadedCount; ++i) {
      DoorRecord record;
      record.name = "D" + std::to_string(std::uniform_int_distribution<int>(0, 90)(random));
      // Half of the counts a few visits short of the limit.
      record.timesUsed = static_cast<int16_t>(
          i % 2 == 0 ? 32767 - std::uniform_int_distribution<int>(0, 8)(random)
                     : std::uniform_int_distribution<int>(-5, 32767)(random));
      record.minutesUsed = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(random));
      record.lastDate = dates[random() % dates.size()];
      record.firstDate = dates[random() % dates.size()];
      loaded.push_back(record);
    }
    DoorTable oneByOne = tableOf(loaded, round % 3 == 0 ? "" : round % 3 == 1 ? "000101" : "260105");
    DoorTable summed = oneByOne;
    SlotIndex index;
    int logs = std::uniform_int_distribution<int>(1, 4)(random);
    for (int log = 0; log < logs; ++log) {
      DoorVisits visits;
      int count = std::uniform_int_distribution<int>(0, 60)(random);
      int names = std::uniform_int_distribution<int>(1, round % 2 == 0 ? 6 : 100)(random);
      for (int i = 0; i < count; ++i) {
        int door = std::uniform_int_distribution<int>(0, names)(random);
        Visit visit{door == 0 ? std::string() : "D" + std::to_string(door),
                    static_cast<int16_t>(random() % 4 == 0
                                             ? std::uniform_int_distribution<int>(-32768, 32767)(random)
                                             : std::uniform_int_distribution<int>(-10, 200)(random)),
                    dates[random() % dates.size()]};
        recordVisit(oneByOne, index, visit.name, visit.minutes, visit.date);
        visits.add(visit.name, visit.minutes, visit.date);
      }
      visits.recordInto(summed);
      index.reset();
      ASSERT_NO_FATAL_FAILURE(expectSameTable(summed, oneByOne)) << "round " << round << ", log " << log;
    }
  }
}

}  // namespace
}  // namespace venkalo
