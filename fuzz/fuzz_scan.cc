// Scans arbitrary bytes as the caller logs of two nodes. The scan of each
// log ends, and the door table keeps its shape: at most 80 doors, every
// counted door named, nothing behind the count.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_board.h"
#include "scan/caller_log.h"
#include "testing/caller_log_scan.h"
#include "stats/door_table.h"
#include "textio/run_error.h"

using namespace venkalo;

namespace {

void checkTable(const DoorTable& table) {
  if (table.doorCount < 0 || table.doorCount > DoorTable::kSlots) fuzz::violated("door count");
  for (int slot = 1; slot <= DoorTable::kSlots; slot++) {
    const DoorRecord& door = table.slots[slot];
    if (slot <= table.doorCount && (door.name.empty() || door.timesUsed < 1)) {
      fuzz::violated("a counted door without name or use");
    }
    if (slot > table.doorCount && !door.name.empty()) fuzz::violated("a door behind the count");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterScratchDirectory();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::writeFile("CALLER1", bytes.substr(0, size / 2));
  fuzz::writeFile("CALLER2", bytes.substr(size / 2));
  ChannelTable channels;
  ScanState scan;
  DoorTable table;
  for (int16_t node = 1; node <= 3; node++) {
    try {
      test::scanCallerLog(channels, "caller", node, scan, table);
    } catch (const RunError&) {
      channels.closeChannel(1);
    }
  }
  checkTable(table);
  return 0;
}
