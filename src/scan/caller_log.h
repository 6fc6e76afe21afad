// The caller-log scanner: reads one node's log line by line, follows the date
// and each door visit, and hands finished visits to the visit duration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/line_window.h"
#include "stats/door_table.h"
#include "textio/file_channel.h"

namespace venkalo {

// The scanner's flags and pending visit; never reset between logs.
struct VisitState {
  bool doorOpen = false;
  bool backFromDos = false;
  std::string doorName;
  std::string openTime;
  std::string backTime;
  std::string currentDate;
  int16_t pendingMinutes = 0;
};

struct ScanState {
  LineWindow window;
  VisitState visit;
  // Whether the current line holds the door opening, when the reader has
  // searched it already, together with the lines around it.
  std::optional<bool> opening;
};

// The log name of a node: the base path and the node's last one or two digits.
std::string callerLogName(std::string_view basePath, int16_t node);

// Scans the node's log on channel 1 until a read fails; always ends with the
// RunError that stopped it (a missing log, the end of the log, a bad line).
[[noreturn]] void scanCallerLog(ChannelTable& channels, std::string_view basePath,
                                int16_t node, ScanState& scan, DoorTable& table);

// The steps after the read for one line in scan.window.current() (exposed
// for tests). Raises RunError 5 for an opening line without ")" after its "(".
void examineLine(ScanState& scan, DoorTable& table);

}  // namespace venkalo
