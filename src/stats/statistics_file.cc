#include "stats/statistics_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "textio/dos_path.h"
#include "textio/file_system.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

constexpr int kChannel = 1;
constexpr std::string_view kFileName = "VENKALO.DAT";
constexpr std::string_view kBackupName = "VENKALO.BAK";
constexpr const char* kItemNames[] = {"the door name", "times used", "minutes used", "the last date",
                                      "the first date"};
constexpr std::string_view kKept = "a copy of the file is kept as VENKALO.BAK when the statistics are saved";

std::string recordPlace(int record) {
  return resolveDosPath(kFileName) + ", record " + std::to_string(record);
}

// The five items of one record, read as a whole: a record cut short by a
// failing read leaves nothing behind in the table.
// `items` counts the items read, for a diagnostic of the one that failed.
DoorRecord readRecord(ChannelTable& channels, int& items) {
  DoorRecord record;
  items = 0;
  record.name = channels.readItem<std::string>(kChannel);
  items++;
  record.timesUsed = channels.readItem<int16_t>(kChannel);
  items++;
  record.minutesUsed = channels.readItem<int16_t>(kChannel);
  items++;
  record.lastDate = channels.readItem<std::string>(kChannel);
  items++;
  record.firstDate = channels.readItem<std::string>(kChannel);
  items++;
  return record;
}

// Fills slots 1 to 80 in file order until a read fails. Complete records
// beyond the 80th are read but not kept; they mark the file to be kept.
[[noreturn]] void readRecords(ChannelTable& channels, DoorTable& table,
                              StatisticsLoad& load, int& items, Diagnostics& diagnostics) {
  for (;;) {
    DoorRecord record = readRecord(channels, items);
    load.records++;
    if (table.doorCount >= DoorTable::kSlots) {
      if (!load.keepOld) {
        diagnostics.problem(recordPlace(load.records), "more than 80 records",
                            "this record and those after it are not loaded; " + std::string(kKept));
      }
      load.keepOld = true;
      continue;
    }
    table.doorCount++;
    table.slots[table.doorCount] = std::move(record);
  }
}

// The end of the file and a missing file are the normal ends of the load.
bool isNormalEnd(const RunError& error) {
  return error.number() == kInputPastEnd || error.number() == kFileNotFound;
}

void appendRecord(std::string& text, const DoorRecord& record) {
  text += record.name;
  text += ',';
  text += numberItemText(record.timesUsed);
  text += ',';
  text += numberItemText(record.minutesUsed);
  text += ',';
  text += record.lastDate;
  text += ',';
  text += record.firstDate;
  text += "\r\n";
}

}  // namespace

// A failure at the open or in a record's items, other than the file's end
// or absence, keeps the file: tell which record, which item and why.
void loadStatistics(ChannelTable& channels, DoorTable& table,
                    StatisticsLoad& load, Diagnostics& diagnostics) {
  int items = 0;
  try {
    channels.openForInput(kChannel, kFileName, Sharing::kShared);
  } catch (const RunError& error) {
    load.found = error.number() != kFileNotFound && error.number() != kPathNotFound;
    // A failure of the system is the run's to answer and tell.
    if (!isNormalEnd(error) && !error.fromSystem()) {
      load.keepOld = true;
      diagnostics.problem(resolveDosPath(kFileName), "the file cannot be opened (" + causeOf(error) + ")",
                          "the statistics start empty; " + std::string(kKept));
    }
    throw;
  }
  load.found = true;
  try {
    readRecords(channels, table, load, items, diagnostics);
  } catch (const RunError& error) {
    if (!isNormalEnd(error) && !error.fromSystem()) {
      bool wasKept = load.keepOld;
      load.keepOld = true;
      if (!wasKept) {
        diagnostics.problem(recordPlace(load.records + 1),
                            std::string(kItemNames[items]) + " cannot be read (" + causeOf(error) + ")",
                            "the records before it are loaded, this one and those after it not; " +
                                std::string(kKept));
      }
    }
    throw;
  }
}

std::string statisticsText(const DoorTable& table) {
  std::string text;
  int count = usedSlots(table);
  for (int slot = 1; slot <= count; ++slot) appendRecord(text, table.slots[slot]);
  return text;
}

// New files that a dead run left are cleared first. A file that did not
// load cleanly is copied to VENKALO.BAK before anything else is written;
// when that fails, the RunError ends the save with both files as they were.
void saveStatistics(ChannelTable& channels, const DoorTable& table,
                    const StatisticsLoad& load, Diagnostics& diagnostics) {
  // What holds the old statistics, should the save fail from here on.
  std::string kept = load.found ? "VENKALO.DAT is left as it was" : "no VENKALO.DAT is written";
  try {
    channels.closeChannel(kChannel);
    removeLeftovers(kFileName);
    removeLeftovers(kBackupName);
    if (load.keepOld) {
      copyFile(kFileName, kBackupName);
      kept += ", a copy of it in VENKALO.BAK";
    }
    channels.openForReplace(kChannel, kFileName);
    channels.writeText(kChannel, statisticsText(table));
    channels.closeChannel(kChannel);
  } catch (const RunError& error) {
    if (!error.leftover().empty()) kept += "; the new file " + error.leftover() + " could not be removed";
    diagnostics.problem(resolveDosPath(kFileName), "the statistics cannot be saved (" + causeOf(error) + ")",
                        kept + "; this run's visits are not saved");
    throw;
  }
}

}  // namespace venkalo
