#include "stats/statistics_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/door_name.h"
#include "textio/dos_path.h"
#include "textio/file_system.h"
#include "textio/line_ends.h"
#include "textio/number_text.h"
#include "textio/open_file.h"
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
  int line = 0;             // the line it starts on
  bool onItsLine = false;   // ... at that line's start
};

constexpr const char* kItemNames[] = {"name", "times used", "minutes used", "last date",
                                      "first date"};

// Where the load stands among the file's lines, as the item ends show them:
// a record starts on its own line when the item before it ended the line.
struct LineTally {
  int line = 1;          // the line the next item starts on
  bool atStart = true;   // ... at its start
  void ended(ItemEnd end) {
    atStart = end == ItemEnd::kLine;
    if (atStart) line++;
  }
};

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

// False at the end of the file; a number that does not fit is given in
// `unreadable`.
template <class T>
bool readValue(ChannelTable& channels, RecordReading&, const char*, T& field, std::optional<RunError>&) {
  return channels.readItemIfAny<T>(kFileChannel, field);
}

template <>
bool readValue<int16_t>(ChannelTable& channels, RecordReading& reading, const char* item, int16_t& field,
                        std::optional<RunError>& unreadable) {
  std::string text;
  if (!channels.readItemIfAny<int16_t>(kFileChannel, field, text, unreadable)) return false;
  if (!unreadable && !writtenAsCount(text) && reading.oddCount.empty()) {
    reading.oddCount = std::string("the ") + item + " " + quotedText(text) + " is not written as a count: it is read as " +
                       std::to_string(field);
  }
  return true;
}

// Reads the next item into `field` and notes how it ended; false at the end
// of the file. A number whose value does not fit (6, 13) leaves `field` as
// it was: its item and what ended it have been read, so the rest of the
// record is read as usual.
template <class T>
bool readField(ChannelTable& channels, RecordReading& reading, LineTally& lines, T& field) {
  const char* item = kItemNames[reading.itemsRead];
  std::optional<RunError> unreadable;
  if (!readValue<T>(channels, reading, item, field, unreadable)) return false;
  if (unreadable) {
    if (!reading.unreadable) {
      reading.unreadableItem = std::string(item) + " (" + unreadable->what() + ")";
    }
    reading.unreadable = true;
  }
  ItemEnd end = channels.itemEnd(kFileChannel);
  lines.ended(end);
  bool last = reading.itemsRead == 4;
  bool inPlace = last ? end == ItemEnd::kLine || end == ItemEnd::kEnd : end == ItemEnd::kComma;
  if (!inPlace && reading.offLine.empty()) {
    reading.offLine =
        std::string(item) + (last ? " not ended by a line end" : " not ended by a comma");
  }
  reading.itemsRead++;
  return true;
}

// The five items of one record; false when the end of the file ends the
// record (and the load) where it stands.
bool readRecord(ChannelTable& channels, RecordReading& reading, LineTally& lines) {
  reading = {};
  reading.line = lines.line;
  reading.onItsLine = lines.atStart;
  return readField(channels, reading, lines, reading.record.name) &&
         readField(channels, reading, lines, reading.record.timesUsed) &&
         readField(channels, reading, lines, reading.record.minutesUsed) &&
         readField(channels, reading, lines, reading.record.lastDate) &&
         readField(channels, reading, lines, reading.record.firstDate);
}

// The load's findings go to the sink with the record they concern.
struct LoadNotes {
  Diagnostics& diagnostics;
  StatisticsLoad& load;
  bool offLineTold = false;
  std::string firstName;  // the first record's, as read
  bool surplusTold = false;
  bool cutTold = false;

  std::string where(int record) const {
    return resolveDosPath(kStatisticsFileName) + (record > 0 ? ", record " + std::to_string(record) : "");
  }
  // Tells a flaw of the file, for which a copy of it is kept as VENKALO.BAK
  // when the statistics are saved; the first reason is remembered.
  void tellFlaw(int record, const std::string& happened, const std::string& done, bool sayKept = true) {
    if (!load.keepOld) {
      load.keptAtRecord = record;
      load.keptBecause = happened;
    }
    load.keepOld = true;
    diagnostics.problem(where(record), happened, sayKept ? done + "; " + std::string(kKept) : done);
  }
  // Once, at the first record that held an item longer than the channel
  // keeps.
  void tellFlawIfCut(ChannelTable& channels, int record) {
    if (cutTold || !channels.cutLongText(kFileChannel)) return;
    cutTold = true;
    tellFlaw(record, "an item is longer than " + std::to_string(kLongestText) + " bytes",
            "only its first " + std::to_string(kLongestText) + " bytes are read (so for any other such item)");
  }

  // The first record off its line is the cause: every record after it that
  // is off its line too, or starts inside one, is read out of place because
  // of it and is told with the others in one line at the load's end.
  int shiftedBy = 0;     // the record named as the cause; 0 while none
  int lastShifted = 0;   // the last record read out of place after it
  int shiftedDropped = 0;
  bool shiftedCutShort = false;  // the file's end cut the last one short

  bool outOfPlace(const RecordReading& reading) const {
    return shiftedBy > 0 && (!reading.offLine.empty() || !reading.onItsLine);
  }
  void tellShifted(int record, bool dropped) {
    if (record > shiftedBy) lastShifted = record;
    if (dropped) shiftedDropped++;
  }
  void tellShiftedRecords() {
    if (lastShifted == 0) return;
    std::string records = lastShifted == shiftedBy + 1
                              ? "record " + std::to_string(lastShifted)
                              : "records " + std::to_string(shiftedBy + 1) + " to " + std::to_string(lastShifted);
    std::string dropped;
    if (shiftedDropped > 0) {
      dropped = ", " + std::to_string(shiftedDropped) + " of them" +
                " dropped (" + (shiftedCutShort && shiftedDropped == 1 ? "cut short by the file's end"
                                : shiftedCutShort ? "an unreadable number, or cut short by the file's end"
                                                  : "an unreadable number") +
                ")";
    }
    diagnostics.problem(resolveDosPath(kStatisticsFileName) + ", " + records,
                        "read out of place because of record " + std::to_string(shiftedBy) +
                            ": each takes its items from where the one before left off",
                        "loaded as read" + dropped + "; they load right once record " +
                            std::to_string(shiftedBy) + " is mended");
  }
};

// The items of one line of a statistics file as the item rules part them: at
// commas, but not at one inside double quotes that open an item.
std::vector<std::string> lineItems(std::string_view line) {
  std::vector<std::string> items(1);
  bool quoted = false;
  for (char c : line) {
    std::string& item = items.back();
    if (quoted) {
      quoted = c != '"';
    } else if (c == ',') {
      items.emplace_back();
      continue;
    } else if (c == '"' && item.find_first_not_of(" \t") == std::string::npos) {
      quoted = true;
    }
    item += c;
  }
  for (std::string& item : items) {
    std::size_t first = item.find_first_not_of(" \t");
    item = first == std::string::npos ? "" : item.substr(first, item.find_last_not_of(" \t") - first + 1);
  }
  return items;
}

// Line `number` (from 1) of the open file, as the channel parts lines (an LF
// too when it reads Unix lines), without a byte-order mark; nothing when it
// lies beyond the first kLineSearch bytes or cannot be read.
constexpr uint64_t kLineSearch = 1 << 20;
constexpr std::size_t kLineKept = 4096;

std::optional<std::string> fileLine(ChannelTable& channels, int number) {
  bool unixLines = channels.readsUnixLines(kFileChannel);
  std::string block(65536, '\0');
  std::string line;
  int at = 1;
  bool afterCr = false;
  try {
    for (uint64_t offset = 0; offset < kLineSearch;) {
      std::size_t length = channels.readAt(kFileChannel, offset, block.data(), block.size());
      if (length == 0) break;
      for (std::size_t i = 0; i < length; ++i) {
        char c = block[i];
        bool lfAfterCr = afterCr && c == '\n';
        afterCr = c == '\r';
        if (lfAfterCr) continue;
        if (c == '\r' || (unixLines && c == '\n') || c == '\x1A') {
          if (at == number) return line;
          if (c == '\x1A') return std::nullopt;
          at++;
          continue;
        }
        if (at == number && line.size() < kLineKept) line += c;
      }
      offset += length;
    }
  } catch (const RunError&) {
    return std::nullopt;
  }
  if (at != number) return std::nullopt;
  if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
  return line;
}

// What is wrong with the line of a record off its line, and what to do:
// empty when its items do not show it.
std::pair<std::string, std::string> lineFault(ChannelTable& channels, int line) {
  std::optional<std::string> text = fileLine(channels, line);
  if (!text) return {};
  std::vector<std::string> items = lineItems(*text);
  std::string count = "the record holds " + std::to_string(items.size()) + (items.size() == 1 ? " item" : " items") +
                      " on its line (line " + std::to_string(line) +
                      "), where a record has 5 (name, times used, minutes used, last date, first date)";
  if (items.size() > 5) {
    std::string name;
    for (std::size_t i = 0; i + 4 < items.size(); ++i) name += (i == 0 ? "" : ", ") + items[i];
    bool quotable = name.find('"') == std::string::npos;
    return {count + ": a name with a comma needs double quotes",
            quotable ? "write the name as \"" + name + "\"" : "write the name between double quotes, without its own"};
  }
  if (items.size() < 5) {
    return {count + ": an item is missing, or a line end splits the record",
            "write the record's five items on its one line"};
  }
  return {};
}

// The first record off its line, named by what its line holds where that
// shows the fault (a name with a comma, an item missing), else by the item
// that ended off its place.
void tellOffLine(ChannelTable& channels, LoadNotes& notes, const RecordReading& reading, int record) {
  auto [fault, mend] = reading.onItsLine ? lineFault(channels, reading.line) : std::pair<std::string, std::string>{};
  if (fault.empty()) {
    fault = "the record's " + reading.offLine;
    mend = "end each of its first four items by a comma and its fifth by a line end";
  }
  notes.tellFlaw(record, fault, mend + "; if the statistics are saved, the file as it was is kept as VENKALO.BAK: "
                                       "mend it there and copy it over VENKALO.DAT",
                 false);
}

// Fills slots 1 to 80 in file order to the end of the file. A record with an
// unreadable number is dropped, its slot left free; a record off its line
// is loaded as read. Records beyond the 80th are read but not kept. A name
// and the dates are made safe to show as they are loaded. Each of these marks the file to be
// kept.
void readRecords(ChannelTable& channels, DoorTable& table, LoadNotes& notes, RecordReading& reading,
                 LineTally& lines) {
  StatisticsLoad& load = notes.load;
  while (readRecord(channels, reading, lines)) {
    load.recordsRead++;
    if (load.recordsRead == 1) notes.firstName = reading.record.name;
    notes.tellFlawIfCut(channels, load.recordsRead);
    // What follows from the record named as the cause is its consequence,
    // not a fault of its own: its own counts are out of place too.
    bool consequence = notes.outOfPlace(reading);
    if (!reading.offLine.empty() && !notes.offLineTold) {
      notes.offLineTold = true;
      consequence = true;
      notes.shiftedBy = load.recordsRead;
      tellOffLine(channels, notes, reading, load.recordsRead);
    }
    if (consequence) {
      notes.tellShifted(load.recordsRead, reading.unreadable);
    } else if (!reading.oddCount.empty()) {
      notes.tellFlaw(load.recordsRead, reading.oddCount, "the value stands");
    }
    if (reading.unreadable) {
      if (!consequence) {
        notes.tellFlaw(load.recordsRead, "the " + reading.unreadableItem + " cannot be read",
                       "the record is dropped, its door starts afresh if the logs name it");
      }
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
// or absence, keeps the file: tell which record and why. A failure of the
// system is the run's to answer and tell.
FileRead loadStatistics(ChannelTable& channels, DoorTable& table, StatisticsLoad& load,
                        Diagnostics& diagnostics) {
  LoadNotes notes{diagnostics, load};
  RecordReading reading;
  LineTally lines;
  try {
    Presence presence =
        channels.openForInputIfThere(kFileChannel, kStatisticsFileName, Sharing::kShared, LineEnds::kEditedText);
    load.found = presence != Presence::kFileMissing && presence != Presence::kFolderMissing;
    if (presence == Presence::kFileMissing) return FileRead{.end = FileRead::End::kMissing};
    // A name whose way leads through something that is no folder (a link
    // to "CALLER1/stats.dat") holds no file to keep, and a save cannot
    // write one there either: that is told once, by the save.
    if (presence == Presence::kFolderMissing) {
      RunError failure(kPathNotFound);
      std::string way = "a place that holds no folder";
      if (std::optional<BlockedLink> link =
              blockedLinkAt(lookUpDosPath(kStatisticsFileName, channels.drives()))) {
        way = quotedText(link->target);
        if (!link->notFolder.empty()) {
          way += ", and " + quotedText(link->notFolder) +
                 (link->notFolderIsFile ? " is a file, not a folder" : " is not a folder");
        }
      }
      notes.diagnostics.problem(notes.where(0),
                                "the file cannot be opened (" + causeOf(failure) +
                                    "): its name leads through a link to " + way,
                                "the statistics start empty; make VENKALO.DAT a file, or a link to one in a folder");
      return FileRead{.end = FileRead::End::kNotOpened, .failure = failure};
    }
    if (presence == Presence::kBadName) {
      RunError failure(kBadFileName);
      notes.tellFlaw(0, "the file cannot be opened (" + causeOf(failure) + ")", "the statistics start empty");
      return FileRead{.end = FileRead::End::kNotOpened, .failure = failure};
    }
  } catch (const RunError& error) {
    load.found = true;
    if (error.fromSystem()) return FileRead{.end = FileRead::End::kSystemFailed, .failure = error};
    notes.tellFlaw(0, "the file cannot be opened (" + causeOf(error) + ")", "the statistics start empty");
    return FileRead{.end = FileRead::End::kNotOpened, .failure = error};
  }
  try {
    readRecords(channels, table, notes, reading, lines);
  } catch (const RunError& error) {
    if (!error.fromSystem()) {
      notes.tellFlaw(load.recordsRead + 1, "the file cannot be read (" + causeOf(error) + ")",
                     "the records before are loaded");
    }
    return FileRead{.end = error.fromSystem() ? FileRead::End::kSystemFailed : FileRead::End::kStoppedAtItem,
                    .failure = error};
  }
  // At the end of the file: a record cut short by it, and bytes hidden
  // behind a 0x1A, are kept. A
  // trailing empty or blank line (or one holding a lone "," or "") ends in a
  // record cut short with an empty name, kept not, unless a number of it
  // could not be read.
  int next = load.recordsRead + 1;
  notes.tellFlawIfCut(channels, next);
  bool cutShort = reading.unreadable || (reading.itemsRead > 0 && !reading.record.name.empty());
  if (cutShort && notes.outOfPlace(reading)) {
    notes.shiftedCutShort = true;
    notes.tellShifted(next, true);
  } else if (reading.unreadable) {
    notes.tellFlaw(next,
                   "the " + reading.unreadableItem +
                       " cannot be read, and the end of the file cuts the record short",
                   "the record is dropped");
  } else if (cutShort) {
    notes.tellFlaw(next, "the end of the file cuts the record short after its " +
                             std::string(kItemNames[reading.itemsRead - 1]),
                   "the record is dropped");
  }
  notes.tellShiftedRecords();
  load.unixLines = channels.readsUnixLines(kFileChannel);
  if (!tellUtf16(notes.firstName, notes.where(0), diagnostics)) {
    tellLineEnds(channels, kFileChannel, notes.where(0), diagnostics);
  }
  if (channels.bytesFollowEndMark(kFileChannel)) {
    notes.tellFlaw(0, "bytes follow the 0x1A that ends the file", "they are not read");
  }
  return FileRead{};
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
    // A record at a time: the file is never held whole (its names may be
    // long), and its bytes are statisticsText's.
    std::string record;
    for (int slot = 1, count = usedSlots(table); slot <= count; ++slot) {
      record.clear();
      appendRecord(record, table.slots[slot]);
      channels.writeText(kFileChannel, record);
    }
    channels.closeChannel(kFileChannel);
  } catch (const RunError& error) {
    if (!error.leftover().empty()) kept += "; the new file " + error.leftover() + " could not be removed";
    diagnostics.problem(resolveDosPath(kStatisticsFileName), "the statistics cannot be saved (" + causeOf(error) + ")",
                        kept + "; this run's visits are not saved");
    throw;
  }
}

}  // namespace venkalo
