// For tests and fuzz targets: a node's log scanned from the base path, as a
// run opens it and then scans it (openCallerLog, then scanOpenLog).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/caller_log.h"

namespace venkalo::test {

// Scans the node's log on kFileChannel and gives how the scan ended (a
// missing log, the end of the log, a line that stops it, a failure of the
// system), as openCallerLog and scanOpenLog give it.
inline ScanResult scanCallerLog(ChannelTable& channels, std::string_view basePath, int16_t node,
                                ScanState& scan, DoorTable& table,
                                Diagnostics& diagnostics = noDiagnostics()) {
  std::string name = callerLogName(basePath, node);
  if (std::optional<ScanResult> unopened = openCallerLog(channels, name, node, scan, diagnostics)) {
    return *unopened;
  }
  return scanOpenLog(channels, name, node, scan, table, diagnostics);
}

}  // namespace venkalo::test
