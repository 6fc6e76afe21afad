// The statistics file VENKALO.DAT: loaded into the DoorTable at start, saved
// from it at the end, one CR LF line of five items per door.
#pragma once

#include <string>

#include "stats/door_table.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"

namespace venkalo {

// What the load found out about the file, for the save's safety rules.
struct StatisticsLoad {
  // The file exists but its content did not load cleanly (a failure of its
  // own other than its end, or more than 80 records): keep a copy as
  // VENKALO.BAK before saving. A failure of the system is the caller's to
  // answer: it must not save at all.
  bool keepOld = false;
  // The file is there (it opened, or its open failed for a reason other
  // than its absence): a failed save leaves it as it was.
  bool found = false;
  // Complete records read, those beyond the table's slots included.
  int records = 0;
};

// Reads records into slots 1, 2, ... until a read fails; always ends with the
// RunError that stopped it. `load` is filled as the load goes. A record that
// cannot be read and records beyond the slots are told to `diagnostics`.
[[noreturn]] void loadStatistics(ChannelTable& channels, DoorTable& table,
                                 StatisticsLoad& load,
                                 Diagnostics& diagnostics = noDiagnostics());

// The bytes a save writes: slots 1 to doorCount, one record a line.
std::string statisticsText(const DoorTable& table);

// Writes slots 1 to doorCount, replacing VENKALO.DAT (or the file its link
// names) only once the new file is complete; with `load.keepOld` a copy of
// the old file first replaces VENKALO.BAK. Requires the board's lock: it
// clears away new files of an earlier run that died. Raises RunError on
// failure, VENKALO.DAT intact; the failure, with its reason and what holds
// the old statistics, is told to `diagnostics` first.
void saveStatistics(ChannelTable& channels, const DoorTable& table,
                    const StatisticsLoad& load,
                    Diagnostics& diagnostics = noDiagnostics());

}  // namespace venkalo
