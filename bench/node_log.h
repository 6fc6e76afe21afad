// The caller log of one node, simulated from a seed: callers log on, join
// conferences, move files, leave messages and visit doors, then log off.
#pragma once

#include <cstdint>

#include "log_sink.h"

namespace venkalo {

// How many door visits the calls hold. kUsual: about one visit in eleven lines,
// one a call on average. kDense: about one visit in seven lines, two or more
// in most calls.
enum class DoorDensity { kUsual, kDense };

struct NodeLogPlan {
  int node = 1;                   // written into the call lines
  std::uint64_t seed = 1;         // the same seed and node give the same log
  std::uint64_t targetBytes = 0;  // whole calls are written until this is reached
  int startYear = 2000;           // the log starts at midnight, January 1
  bool endsOnline = false;        // the last caller is still inside a door
  DoorDensity doors = DoorDensity::kUsual;
};

// Writes the node's log into `sink` and flushes it.
void writeNodeLog(const NodeLogPlan& plan, LogSink& sink);

}  // namespace venkalo
