// For tests and fuzz targets: a node's log scanned from the base path, as a
// run opens it and then scans it (openCallerLog, then scanOpenLog).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/caller_log.h"

namespace venkalo::test {

// Scans the node's log on kFileChannel until a read fails; always ends with
// the RunError that stopped it (a missing log, the end of the log, a bad
// line), as scanOpenLog does.
[[noreturn]] inline void scanCallerLog(ChannelTable& channels, std::string_view basePath,
                                       int16_t node, ScanState& scan, DoorTable& table,
                                       Diagnostics& diagnostics = noDiagnostics()) {
  std::string name = callerLogName(basePath, node);
  openCallerLog(channels, name, node, scan, diagnostics);
  scanOpenLog(channels, name, node, scan, table, diagnostics);
}

}  // namespace venkalo::test
