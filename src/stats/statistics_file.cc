#include "stats/statistics_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "stats/door_name.h"
#include "textio/dos_path.h"
#include "textio/file_system.h"
#include "textio/line_ends.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {

namespace {

constexpr std::string_view kBackupName = "VENKALO.BAK";
constexpr std::string_view kKept = "a copy of the file is kept as VENKALO.BAK when the statistics are saved";

// What reading one record has seen, item by item. A record whose five items
// were read belongs in its line when items 1 to 4 ended by a comma and item
// 5 by a line end or the end of the file.
struct RecordReading {
  DoorRecord record;
  int itemsRead = 0;
  bool unreadable = false;  // a number item's value raised 6 or 13
  std::string offLine;      // the first item that ended off its place
  std::string unreadableItem;
  std::string oddCount;     // the first count not written as one, told
};

constexpr const char* kItemNames[] = {"name", "times used", "minutes used", "last date",
                                      "first date"};

// Whether a count's text is digits with an optional sign, blanks and tabs
// around them allowed. Any other text ("2O5", "12.7", "2E2") is read by the
// number rules all the same, but it is likely a typo the sysop should see.
bool writtenAsCount(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  if (text[at] == '+' || text[at] == '-') at++;
  std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') at++;
  if (at == digits) return false;
  return text.find_first_not_of(" \t", at) == std::string_view::npos;
}

template <class T>
T readValue(ChannelTable& channels, RecordReading&, const char*) {
  return channels.readItem<T>(kFileChannel);
}

template <>
int16_t readValue<int16_t>(ChannelTable& channels, RecordReading& reading, const char* item) {
  std::string text;
  int16_t value = channels.readItem<int16_t>(kFileChannel, text);
  if (!writtenAsCount(text) && reading.oddCount.empty()) {
    reading.oddCount = std::string("the ") + item + " " + quotedText(text) + " is not written as a count: it is read as " +
                       std::to_string(value);
  }
  return value;
}

// Reads the next item into `field` and notes how it ended. A number whose
// value does not fit (6, 13) leaves `field` as it was: its item and what
// ended it have been read, so the rest of the record is read as usual.
template <class T>
void readField(ChannelTable& channels, RecordReading& reading, T& field) {
  const char* item = kItemNames[reading.itemsRead];
  try {
    field = readValue<T>(channels, reading, item);
  } catch (const RunError& error) {
    if (error.number() != kOverflow && error.number() != kTypeMismatch) throw;
    if (!reading.unreadable) {
      reading.unreadableItem = std::string(item) + " (" + error.what() + ")";
    }
    reading.unreadable = true;
  }
  ItemEnd end = channels.itemEnd(kFileChannel);
  bool last = reading.itemsRead == 4;
  bool inPlace = last ? end == ItemEnd::kLine || end == ItemEnd::kEnd : end == ItemEnd::kComma;
  if (!inPlace && reading.offLine.empty()) {
    reading.offLine =
        std::string(item) + (last ? " not ended by a line end" : " not ended by a comma");
  }
  reading.itemsRead++;
}

// The five items of one record; a read that fails otherwise than by an
// unreadable number ends the record (and the load) where it stands.
void readRecord(ChannelTable& channels, RecordReading& reading) {
  reading = {};
  readField(channels, reading, reading.record.name);
  readField(channels, reading, reading.record.timesUsed);
  readField(channels, reading, reading.record.minutesUsed);
  readField(channels, reading, reading.record.lastDate);
  readField(channels, reading, reading.record.firstDate);
}

// The load's findings go to the sink with the record they concern.
struct LoadNotes {
  Diagnostics& diagnostics;
  StatisticsLoad& load;
  bool offLineTold = false;
  bool surplusTold = false;
  bool cutTold = false;

  std::string where(int record) const {
    return resolveDosPath(kStatisticsFileName) + (record > 0 ? ", record " + std::to_string(record) : "");
  }
  // Tells a flaw of the file, for which a copy of it is kept as VENKALO.BAK
  // when the statistics are saved; the first reason is remembered.
  void tellFlaw(int record, const std::string& happened, const std::string& done) {
    if (!load.keepOld) {
      load.keptAtRecord = record;
      load.keptBecause = happened;
    }
    load.keepOld = true;
    diagnostics.problem(where(record), happened, done + "; " + std::string(kKept));
  }
  // Once, at the first record that held an item longer than the channel
  // keeps.
  void tellFlawIfCut(ChannelTable& channels, int record) {
    if (cutTold || !channels.cutLongText(kFileChannel)) return;
    cutTold = true;
    tellFlaw(record, "an item is longer than " + std::to_string(kLongestText) + " bytes",
            "only its first " + std::to_string(kLongestText) + " bytes are read (so for any other such item)");
  }
};

// Fills slots 1 to 80 in file order until a read fails. A record with an
// unreadable number is dropped, its slot left free; a record off its line
// is loaded as read. Records beyond the 80th are read but not kept. A name
// and the dates are made safe to show as they are loaded. Each of these marks the file to be
// kept.
[[noreturn]] void readRecords(ChannelTable& channels, DoorTable& table, LoadNotes& notes,
                              RecordReading& reading) {
  StatisticsLoad& load = notes.load;
  for (;;) {
    readRecord(channels, reading);
    load.recordsRead++;
    notes.tellFlawIfCut(channels, load.recordsRead);
    if (!reading.offLine.empty() && !notes.offLineTold) {
      notes.offLineTold = true;
      notes.tellFlaw(load.recordsRead, "the record's " + reading.offLine,
                     std::string(reading.unreadable ? "dropped" : "loaded as read") +
                         ", and the records after it as they come");
    }
    if (!reading.oddCount.empty()) {
      notes.tellFlaw(load.recordsRead, reading.oddCount, "the value stands");
    }
    if (reading.unreadable) {
      notes.tellFlaw(load.recordsRead, "the " + reading.unreadableItem + " cannot be read",
                     "the record is dropped, its door starts afresh if the logs name it");
      load.recordsDropped++;
      continue;
    }
    if (table.doorCount >= DoorTable::kSlots) {
      if (!notes.surplusTold) {
        notes.surplusTold = true;
        notes.tellFlaw(load.recordsRead, "more than 80 records",
                       "this record and those after it are not loaded");
      }
      continue;
    }
    std::string asFound = reading.record.name;
    if (makeShownSafe(reading.record.name)) {
      notes.tellFlaw(load.recordsRead,
                    "door name " + quotedText(asFound) +
                        " holds bytes that a display file acts on (control bytes, \"@\")",
                    "loaded as " + quotedText(reading.record.name));
    }
    for (std::string* date : {&reading.record.lastDate, &reading.record.firstDate}) {
      std::string dateFound = *date;
      if (makeShownSafe(*date)) {
        notes.tellFlaw(load.recordsRead,
                      "date " + quotedText(dateFound) +
                          " holds bytes that a display file acts on (control bytes, \"@\")",
                      "loaded as " + quotedText(*date));
      }
    }
    table.doorCount++;
    table.slots[table.doorCount] = std::move(reading.record);
  }
}

// The end of the file and a missing file are the normal ends of the load.
bool isNormalEnd(const RunError& error) {
  return error.number() == kInputPastEnd || error.number() == kFileNotFound;
}

// Whether a name, written as it is, would not be read back as itself by the
// item rules: a comma, CR or LF would end or change it, blanks and tabs in
// front and blanks behind would be dropped, and a byte-order mark in front
// would be dropped from the first record. Between double quotes it is read
// back whole; a name holding a double quote cannot be quoted (only a hand
// edit brings one) and is written as it is.
bool needsQuotes(std::string_view name) {
  if (name.find('"') != std::string_view::npos) return false;
  if (name.find_first_of(",\r\n") != std::string_view::npos) return true;
  if (name.starts_with("\xEF\xBB\xBF")) return true;
  return !name.empty() && (name.front() == ' ' || name.front() == '\t' || name.back() == ' ');
}

void appendName(std::string& text, const std::string& name) {
  if (!needsQuotes(name)) {
    text += name;
    return;
  }
  text += '"';
  text += name;
  text += '"';
}

void appendRecord(std::string& text, const DoorRecord& record) {
  appendName(text, record.name);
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
// or absence, keeps the file: tell which record and why.
void loadStatistics(ChannelTable& channels, DoorTable& table, StatisticsLoad& load,
                    Diagnostics& diagnostics) {
  LoadNotes notes{diagnostics, load};
  RecordReading reading;
  try {
    channels.openForInput(kFileChannel, kStatisticsFileName, Sharing::kShared, LineEnds::kEditedText);
  } catch (const RunError& error) {
    load.found = error.number() != kFileNotFound && error.number() != kPathNotFound;
    // A failure of the system is the run's to answer and tell.
    if (!isNormalEnd(error) && !error.fromSystem()) {
      notes.tellFlaw(0, "the file cannot be opened (" + causeOf(error) + ")", "the statistics start empty");
    }
    throw;
  }
  load.found = true;
  try {
    readRecords(channels, table, notes, reading);
  } catch (const RunError& error) {
    if (!isNormalEnd(error) && !error.fromSystem()) {
      notes.tellFlaw(load.recordsRead + 1, "the file cannot be read (" + causeOf(error) + ")",
                     "the records before are loaded");
    }
    if (error.number() != kInputPastEnd) throw;
  }
  // The end of the file (62) is looked at before it is raised again: a
  // record cut short by it, and bytes hidden behind a 0x1A, are kept. A
  // trailing empty or blank line (or one holding a lone "," or "") ends in a
  // record cut short with an empty name, kept not, unless a number of it
  // could not be read.
  int next = load.recordsRead + 1;
  notes.tellFlawIfCut(channels, next);
  if (reading.unreadable) {
    notes.tellFlaw(next,
                   "the " + reading.unreadableItem +
                       " cannot be read, and the end of the file cuts the record short",
                   "the record is dropped");
  } else if (reading.itemsRead > 0 && !reading.record.name.empty()) {
    notes.tellFlaw(next, "the end of the file cuts the record short after its " +
                             std::string(kItemNames[reading.itemsRead - 1]),
                   "the record is dropped");
  }
  load.unixLines = channels.readsUnixLines(kFileChannel);
  tellLineEnds(channels, kFileChannel, notes.where(0), diagnostics);
  if (channels.bytesFollowEndMark(kFileChannel)) {
    notes.tellFlaw(0, "bytes follow the 0x1A that ends the file", "they are not read");
  }
  throw RunError(kInputPastEnd);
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
    channels.closeChannel(kFileChannel);
    removeLeftovers(kStatisticsFileName);
    removeLeftovers(kBackupName);
    if (load.keepOld) {
      copyFile(kStatisticsFileName, kBackupName);
      kept += ", a copy of it in VENKALO.BAK";
    }
    channels.openForReplace(kFileChannel, kStatisticsFileName);
    channels.writeText(kFileChannel, statisticsText(table));
    channels.closeChannel(kFileChannel);
  } catch (const RunError& error) {
    if (!error.leftover().empty()) kept += "; the new file " + error.leftover() + " could not be removed";
    diagnostics.problem(resolveDosPath(kStatisticsFileName), "the statistics cannot be saved (" + causeOf(error) + ")",
                        kept + "; this run's visits are not saved");
    throw;
  }
}

}  // namespace venkalo
