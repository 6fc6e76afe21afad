#include "report/ranking.h"

#include <algorithm>
#include <array>
#include <utility>

#include "report/day_count.h"

namespace venkalo {

namespace {

struct RankSlot {
  DoorRecord door;
  float rate = 0;
};

using RankTable = std::array<RankSlot, DoorTable::kSlots + 1>;

// One pass over slots 1 to `end`: a slot is exchanged with the next only when
// its rate is strictly lower. Returns the slot of the last exchange, 0 if none.
int bubblePass(RankTable& rank, int end) {
  int lastExchange = 0;
  for (int k = 1; k < end; ++k) {
    if (rank[k].rate < rank[k + 1].rate) {
      std::swap(rank[k], rank[k + 1]);
      lastExchange = k;
    }
  }
  return lastExchange;
}

}  // namespace

float timesPerDay(const DoorRecord& door, std::string_view latestDateKey) {
  int16_t divisor = latestDateKey.empty()
                        ? dayCount(door.firstDate, door.lastDate)
                        : dayCount(door.firstDate, dateText(latestDateKey));
  return static_cast<float>(door.timesUsed) / static_cast<float>(divisor);
}

// Behind the last exchange of a pass everything is in order, so the next pass
// ends there.
void rankDoors(DoorTable& table) {
  int count = usedSlots(table);
  RankTable rank;
  for (int i = 1; i <= count; ++i) {
    const DoorRecord& door = table.slots[i];
    rank[i] = {door, timesPerDay(door, table.latestDateKey)};
  }
  for (int end = count; end > 1;) end = bubblePass(rank, end);
  for (int i = 1; i <= count; ++i) table.slots[i] = std::move(rank[i].door);
}

}  // namespace venkalo
