// The statistics file VENKALO.DAT: loaded into the DoorTable at start, saved
// from it at the end, one CR LF line of five items per door.
#pragma once

#include <string>
#include <string_view>

#include "stats/door_table.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/file_read.h"

namespace venkalo {

// The statistics file's name, in the current directory as DOS names go.
inline constexpr std::string_view kStatisticsFileName = "VENKALO.DAT";

// What the load found out about the file, for the save's safety rules.
struct StatisticsLoad {
  // The file exists but its content did not load as it stands: keep a copy
  // as VENKALO.BAK before saving. It is kept when a read fails by a fault of
  // its own other than its end; when a record has an unreadable number (it
  // is dropped); when a record's items are not ended in their places (a
  // comma after each of the first four, a line end or the end of the file
  // after the fifth); when the end cuts short a record with a name; when
  // bytes follow the 0x1A that ends the file; when a loaded name had to be
  // made safe to show (see makeShownSafe); when an item was cut at
  // kLongestText bytes; and beyond 80 records. A
  // failure of the system is the caller's to answer: it must not save at all.
  bool keepOld = false;
  // The file is there (it opened, or its open failed for a reason other
  // than its absence): a failed save leaves it as it was.
  bool found = false;
  // Where and why it was first marked to be kept (records counted from 1).
  int keptAtRecord = 0;
  std::string keptBecause;
  int recordsRead = 0;     // whole records, those dropped and those beyond the slots included
  int recordsDropped = 0;  // for an unreadable number
  bool unixLines = false;  // read with Unix line ends (see LineEnds)
};

// Reads records into slots 1, 2, ... to the file's end and gives how the
// load ended: read to its end, missing, not opened, or failed in the system
// (a record with an unreadable number does not end it). `load` is filled as
// the load goes. A failure of the system is the caller's to answer: it must
// not save at all.
// Each reason to keep the file is told to `diagnostics` (the first record
// off its line only, since the records after it are likely off theirs too).
FileRead loadStatistics(ChannelTable& channels, DoorTable& table, StatisticsLoad& load,
                        Diagnostics& diagnostics = noDiagnostics());

// The bytes a save writes: slots 1 to doorCount, one record a line, each
// name in the form that loads back as itself.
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
