#include "stats/statistics_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "textio/file_system.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

constexpr int kChannel = 1;
constexpr std::string_view kFileName = "VENKALO.DAT";
constexpr std::string_view kBackupName = "VENKALO.BAK";

// The five items of one record, read as a whole: a record cut short by a
// failing read leaves nothing behind in the table.
DoorRecord readRecord(ChannelTable& channels) {
  DoorRecord record;
  record.name = channels.readItem<std::string>(kChannel);
  record.timesUsed = channels.readItem<int16_t>(kChannel);
  record.minutesUsed = channels.readItem<int16_t>(kChannel);
  record.lastDate = channels.readItem<std::string>(kChannel);
  record.firstDate = channels.readItem<std::string>(kChannel);
  return record;
}

// Fills slots 1 to 80 in file order until a read fails. Complete records
// beyond the 80th are read but not kept; they mark the file to be kept.
[[noreturn]] void readRecords(ChannelTable& channels, DoorTable& table,
                              StatisticsLoad& load) {
  for (;;) {
    DoorRecord record = readRecord(channels);
    if (table.doorCount >= DoorTable::kSlots) {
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

// Whether a name, written as it is, would not be read back as itself by the
// item rules: a comma, CR or LF would end or change it, blanks and tabs in
// front and blanks behind would be dropped. Between double quotes it is read
// back whole; a name holding a double quote cannot be quoted (only a hand
// edit brings one) and is written as it is.
bool needsQuotes(std::string_view name) {
  if (name.find('"') != std::string_view::npos) return false;
  if (name.find_first_of(",\r\n") != std::string_view::npos) return true;
  return !name.empty() && (name.front() == ' ' || name.front() == '\t' || name.back() == ' ');
}

void writeName(ChannelTable& channels, const std::string& name) {
  if (!needsQuotes(name)) {
    channels.writeText(kChannel, name);
    return;
  }
  channels.writeText(kChannel, "\"");
  channels.writeText(kChannel, name);
  channels.writeText(kChannel, "\"");
}

void writeRecord(ChannelTable& channels, const DoorRecord& record) {
  writeName(channels, record.name);
  channels.writeText(kChannel, ",");
  channels.writeInteger(kChannel, record.timesUsed);
  channels.writeText(kChannel, ",");
  channels.writeInteger(kChannel, record.minutesUsed);
  channels.writeText(kChannel, ",");
  channels.writeText(kChannel, record.lastDate);
  channels.writeText(kChannel, ",");
  channels.writeText(kChannel, record.firstDate);
  channels.endLine(kChannel);
}

}  // namespace

void loadStatistics(ChannelTable& channels, DoorTable& table,
                    StatisticsLoad& load) {
  try {
    channels.openForInput(kChannel, kFileName, Sharing::kShared);
    readRecords(channels, table, load);
  } catch (const RunError& error) {
    if (!isNormalEnd(error) && !error.fromSystem()) load.keepOld = true;
    throw;
  }
}

// New files that a dead run left are cleared first. A file that did not
// load cleanly is copied to VENKALO.BAK before anything else is written;
// when that fails, the RunError ends the save with both files as they were.
void saveStatistics(ChannelTable& channels, const DoorTable& table,
                    const StatisticsLoad& load) {
  channels.closeChannel(kChannel);
  removeLeftovers(kFileName);
  removeLeftovers(kBackupName);
  if (load.keepOld) copyFile(kFileName, kBackupName);
  channels.openForReplace(kChannel, kFileName);
  int count = usedSlots(table);
  for (int slot = 1; slot <= count; ++slot) {
    writeRecord(channels, table.slots[slot]);
  }
  channels.closeChannel(kChannel);
}

}  // namespace venkalo
