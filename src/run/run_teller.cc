#include "run/run_teller.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "run/count_once.h"
#include "run/likely_mistakes.h"
#include "textio/ascii.h"
#include "textio/board_lock.h"
#include "textio/dos_path.h"
#include "textio/os_file.h"
#include "textio/whole_file.h"

namespace venkalo {

namespace {

constexpr std::size_t kStartDateWidth = 8;

std::string plural(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

bool hasLowerCase(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string visitedNodes(int16_t nodeCount) {
  return nodeCount >= 1 ? "the run visits nodes 1 to " + std::to_string(nodeCount)
                        : "the run visits no node";
}

}  // namespace

TableSums tableSums(const DoorTable& table) {
  TableSums sums;
  for (int slot = 1; slot <= usedSlots(table); ++slot) {
    sums.times += table.slots[slot].timesUsed;
    sums.minutes += table.slots[slot].minutesUsed;
  }
  return sums;
}

void RunTeller::tellConfigurationMissing(const RunError& error) {
  diagnostics_.problem(osFiles().currentDirectory(),
                       error.number() == kFileNotFound
                           ? "no VENKALO.CFG in this directory"
                       : error.fromSystem()
                           ? std::string("VENKALO.CFG cannot be opened or looked up (") +
                                 error.what() + ": " + reasonText(error.reason()) + ")"
                           : "VENKALO.CFG cannot be opened (" + causeOf(error) + ")",
                       "nothing is read or written");
}

void RunTeller::tellConfigurationEnd(const FileRead& read) {
  const int items = config_.itemCount;
  const std::string noLogs = items < 3 ? "; no caller log is read" : "";
  // A missing date line is told as the cause, with its consequence.
  // So is a file saved as UTF-16, which gives no items.
  ItemShift shift = itemShiftOf(config_);
  if (shift == ItemShift::kUtf16) return;
  if (read.end == FileRead::End::kReadToEnd && items < 3 && shift != ItemShift::kDateMissing) {
    diagnostics_.problem(resolveDosPath(kConfigurationName),
                         plural(items, "item", "items") +
                             ", fewer than the three needed (start date, caller-log base path, node count)",
                         "the report goes on with what is there" + noLogs);
  } else if (read.end != FileRead::End::kReadToEnd) {
    diagnostics_.problem(configurationItemPlace(items + 1),
                         "the item cannot be read (" + causeOf(*read.failure) + ")",
                         "the items from here on are not used" + noLogs);
  }
}

// The start date is shown in a place of eight characters in the box.
void RunTeller::tellStartDate() {
  ItemShift shift = itemShiftOf(config_);
  if (config_.startDate.size() <= kStartDateWidth || shift == ItemShift::kUtf16 ||
      shift == ItemShift::kDateMissing) {
    return;
  }
  diagnostics_.problem(configurationItemPlace(1),
                       "start date " + quotedText(config_.startDate) + " is " +
                           std::to_string(config_.startDate.size()) +
                           " characters wide, its place in the box 8",
                       "shown as it stands, pushing the box's right side out");
}

// The record's node count is what the loop goes by (0 when the item's value
// did not round to a 16-bit integer).
void RunTeller::tellNodeCount() {
  if (config_.itemCount < 3) return;
  const std::string& text = config_.nodeCountText;
  const int16_t nodeCount = record_.nodeCount;
  ItemShift shift = itemShiftOf(config_);
  // Told as the cause, with what the node count became.
  if (shift == ItemShift::kDateMissing || shift == ItemShift::kCommaInPath) return;
  if (!config_.nodeCountIsWhole()) {
    diagnostics_.problem(configurationItemPlace(3),
                         "the node count reads as " + quotedText(text) +
                             ", not a whole number from 1 to 32767",
                         visitedNodes(nodeCount));
  } else if (nodeCount > 99) {
    diagnostics_.problem(configurationItemPlace(3),
                         "node count " + std::to_string(nodeCount) +
                             " is above 99, and a log is named by its node's last two digits only",
                         visitedNodes(nodeCount) + "; node " + std::to_string(nodeCount) +
                             " reads " + logPlace(nodeCount));
  }
}

void RunTeller::tellPositionFileUnused() {
  diagnostics_.problem(resolveDosPath(kPositionFileName),
                       "found, but only --new-only and --mark-counted use it",
                       "every log is counted from its start; the file is left as it is");
}

void RunTeller::tellStatisticsEnd(const FileRead& read, const StatisticsLoad& load) {
  std::string where = resolveDosPath(kStatisticsFileName);
  if (read.end == FileRead::End::kMissing) {
    diagnostics_.detail(where, "not found", "the statistics start empty");
    return;
  }
  std::string done = !load.keepOld     ? "this run's visits are added to them"
                     : options_.dryRun ? "a real run would keep the file as VENKALO.BAK"
                                       : "the file is kept as VENKALO.BAK before the save";
  diagnostics_.detail(where, plural(table_.doorCount, "record", "records") + " loaded", done);
}

void RunTeller::tellSystemFailure(ReadFailedAt file, const RunError& error, long logLine) {
  std::string where;
  std::string what;
  switch (file) {
    case ReadFailedAt::kConfiguration:
      where = resolveDosPath(kConfigurationName);
      what = "reading failed";
      break;
    case ReadFailedAt::kStatistics:
      where = resolveDosPath(kStatisticsFileName);
      what = error.step() == SystemStep::kOpening ? "cannot be opened or looked up" : "reading failed";
      break;
    case ReadFailedAt::kCallerLog:
      where = logPlace(record_.nodeNumber) + ", line " + std::to_string(logLine);
      what = "node " + std::to_string(record_.nodeNumber) + ": reading the log failed";
      break;
  }
  what += std::string(" (") + error.what() + ": " + reasonText(error.reason()) + ")";
  diagnostics_.problem(where, what, "the report is written from what was read; nothing is saved");
}

// What one node's scan came to, as the scanner tells it. Only what is
// shown is built: a missing log of a clean run costs no lookup.
void RunTeller::tellNode() {
  const LogScan& log = scan_.log;
  if (!diagnostics_.wantsDetails() || log.outcome == LogScan::Outcome::kRefused) return;
  std::string where = logPlace(record_.nodeNumber);
  std::string node = "node " + std::to_string(record_.nodeNumber);
  if (log.outcome == LogScan::Outcome::kMissing) {
    diagnostics_.detail(where, node + ": log missing", "the node is passed over");
    return;
  }
  TableSums after = tableSums(table_);
  const TableSums& before = record_.beforeNode;
  diagnostics_.detail(where,
                      node + ": " + plural(log.linesRead, "line", "lines") + " read, " +
                          plural(after.times - before.times, "visit", "visits") + " recorded, " +
                          plural(after.minutes - before.minutes, "minute", "minutes"),
                      log.stoppedEarly ? "read up to where the scan stopped" : "read to its end");
}

// Says how the base path was resolved, since a drive letter is the usual
// reason: the path names the option that maps one.
void RunTeller::tellLogsFound() {
  const int16_t nodeCount = record_.nodeCount;
  if (nodeCount < 1 || record_.logsFound > 0) return;
  std::string first = callerLogName(config_.basePath, 1);
  // A path written in a code page names no file where names are UTF-8: the
  // file was likely saved so by an editor. A DOS board's path in CP437 that
  // finds its logs is right as it stands, so this is told only here.
  std::string encoding, mend;
  const std::string shown = resolveDosPath(first, channels_.drives());
  // A drive letter is told with its own mend (--drive).
  bool driveLetter = config_.basePath.size() >= 2 && config_.basePath[1] == ':';
  if (isWellFormedUtf8(config_.basePath) && !driveLetter) {
    // Nothing else points the sysop at a cause: name what to look at.
    std::string folder = folderOfPath(shown);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    folder = folder.empty() ? "the run's directory" : "the folder " + quotedText(folder);
    mend = "; check that " + folder + " holds the caller logs and that the base path in VENKALO.CFG (item 2) "
           "names them";
  } else if (!isWellFormedUtf8(config_.basePath)) {
    encoding = osFiles().resolvesDosNames()
                   ? " (its path holds bytes that are not UTF-8, which this system reads in its ANSI code page)"
                   : " (its path holds bytes that are not UTF-8, as a file saved in a Windows or DOS code page "
                     "has them, and this system's file names are UTF-8)";
    mend = osFiles().resolvesDosNames() ? "; if the folder's name is not in that code page, save VENKALO.CFG as UTF-8"
                                        : "; save VENKALO.CFG as UTF-8";
  }
  diagnostics_.problem(shown,
                       (nodeCount == 1 ? "the configured caller log is not found"
                                       : "none of the " + std::to_string(nodeCount) +
                                             " configured caller logs is found (this is node 1's)") +
                           ", " + resolutionOf(first, channels_.drives()) + encoding,
                       "no visit is counted; the report shows the statistics as loaded" + mend);
}

// Door names are saved so that they load back; a double quote could not be.
void RunTeller::tellApostrophes() {
  if (scan_.visit.apostrophedName.empty()) return;
  diagnostics_.detail(logPlace(record_.apostrophesAt), "a door name holds double quotes",
                      "recorded with apostrophes for them, as " + quotedText(scan_.visit.apostrophedName) +
                          " (and any other such name alike)");
}

void RunTeller::tellUncountedVisits() {
  const UncountedVisits& left = scan_.uncounted;
  if (left.total() == 0) return;
  std::string why;
  auto part = [&](const UncountedVisits::Reason& reason, std::string_view because, std::string_view where = {}) {
    if (reason.count == 0) return;
    std::string doors;
    for (const std::string& door : reason.doors) doors += (doors.empty() ? "" : ", ") + quotedText(door);
    if (reason.moreDoors) doors += ", and others";
    doors += where;
    why += why.empty() ? "" : ", ";
    why += std::to_string(reason.count) + " " + std::string(because) + " (" + doors + ")";
  };
  // The one visit open at the end is named by the log line that opened it.
  std::string openedAt;
  if (left.openAtEndNode > 0) {
    openedAt = ", opened on node " + std::to_string(left.openAtEndNode) + "'s log, line " +
               std::to_string(left.openAtEndLine);
  }
  part(left.openAtEnd, "still open when the last node's log ended", openedAt);
  part(left.endedByNextLog, "left open by one node's log when the next began with a door opened");
  part(left.openedAgain, "whose log opened a door again before the visit ended");
  // What the sysop can do differs by reason: a visit still open at the end,
  // or cut by a log begun during a call, is a caller in a door while the
  // logs were read or rotated; a door opened again is the log's own record.
  std::string mend;
  if (left.openAtEnd.count + left.endedByNextLog.count > 0) {
    mend = "a caller was in a door while the logs were read or rotated: run while no caller is in a "
           "door, or keep the logs and run with --new-only, which counts such a visit once it ends";
  } else {
    mend = "nothing to mend: the log shows no return from that door";
  }
  diagnostics_.problem("the caller logs",
                       plural(left.total(), "door visit is", "door visits are") +
                           " left uncounted by the counting rules: " + why,
                       mend + "; the README's \"Visits left uncounted\" says why each is left");
}

// What the door table could not hold, once the logs are scanned: the doors
// that found no free slot, and the counts that stopped at a 16-bit limit.
void RunTeller::tellTableEvents() {
  const TableEvents& events = table_.events;
  if (!events.doorsNotRecorded.empty()) {
    std::string names;
    for (const std::string& name : events.doorsNotRecorded) {
      names += names.empty() ? "" : ", ";
      names += quotedText(name);
    }
    long listed = static_cast<long>(events.doorsNotRecorded.size());
    std::string doors = plural(listed, "door", "doors");
    if (events.visitsNotListed > 0) {
      doors = "more than " + doors;
      names += ", and " + plural(events.visitsNotListed, "visit", "visits") + " to doors not named here";
    }
    diagnostics_.problem(resolveDosPath(kStatisticsFileName),
                         "the door table is full (80 doors); " + doors + " found no place: " + names,
                         "their visits are not recorded");
  }
  for (int slot = 1; slot <= usedSlots(table_); ++slot) {
    uint8_t stopped = events.stopped[slot];
    if (stopped == 0) continue;
    const DoorRecord& door = table_.slots[slot];
    auto tellStopped = [&](std::string_view figure, int16_t value) {
      diagnostics_.problem(resolveDosPath(kStatisticsFileName) + ", record " + std::to_string(slot),
                           "door " + quotedText(door.name) + ": " + std::string(figure) + " stopped at " +
                               std::to_string(value),
                           "the count stays there; later visits add nothing to it");
    };
    if (stopped & TableEvents::kTimesUsed) tellStopped("times used", door.timesUsed);
    if (stopped & TableEvents::kMinutesUsed) tellStopped("minutes used", door.minutesUsed);
  }
}

// An EX: name that no door name can match, unless a loaded record has it:
// door names from the logs are in capitals and never start with a blank.
void RunTeller::tellHiddenNothing() {
  for (const std::string& name : config_.exclusionList()) {
    bool suspect = name.empty() || name[0] == ' ' || hasLowerCase(name);
    if (!suspect) continue;
    bool matches = false;
    for (int slot = 1; slot <= usedSlots(table_); ++slot) matches |= table_.slots[slot].name == name;
    if (matches) continue;
    std::string what = name.empty()    ? "an EX: item without a name matches no door"
                       : name[0] == ' ' ? "EX: name " + quotedText(name) + " starts with a blank and matches no door"
                                        : "EX: name " + quotedText(name) + " has lower-case letters and matches no door";
    diagnostics_.problem(resolveDosPath(kConfigurationName), what, "it hides nothing");
  }
}

// The report's totals line, where a total stopped at a 16-bit limit.
void RunTeller::tellTotals(const ReportTotals& totals) {
  if (totals.timesStopped) {
    diagnostics_.problem("the report", "the total of times used stopped at " + std::to_string(totals.timesTotal),
                         "the totals line shows " + std::to_string(totals.timesTotal));
  }
  if (totals.time.hoursStopped) {
    diagnostics_.problem("the report", "the total of hours stopped at " + std::to_string(totals.time.totalHours),
                         "the totals line shows " + std::to_string(totals.time.totalHours) + " hours");
  }
}

void RunTeller::tellReportFailed(const ReportStream& report, bool saving, const std::string& where) {
  diagnostics_.problem(where,
                       std::string("a write of the report failed (") + reasonText(report.failure()) + ")",
                       std::string("what reached it is a prefix of the report") +
                           (saving ? "; the statistics are still saved" : ""));
}

void RunTeller::tellLockNotAcquired(const RunError& error, long waitMilliseconds) {
  // A lock that would wait is one that another run holds.
  bool held = error.reason() == OsReason::kBusy || error.reason() == OsReason::kWouldWait;
  std::string why = held
                        ? "another run on this board still holds its lock after " +
                              std::to_string(waitMilliseconds / 1000) + " s"
                        : std::string("the board's lock cannot be taken (") +
                              reasonText(error.reason()) + ")";
  diagnostics_.problem(resolveDosPath(BoardLock::kFileName), why,
                       "the report is written, nothing is saved");
}

void RunTeller::tellLockLeft(OsAnswer removal) {
  diagnostics_.problem(resolveDosPath(BoardLock::kFileName),
                       std::string("the lock file cannot be removed (") + reasonText(removal.reason) + ")",
                       "it is left; the next run takes the lock on it");
}

void RunTeller::tellSavedWhileWaiting() {
  diagnostics_.problem(resolveDosPath(kStatisticsFileName),
                       "another run saved it while this run waited for the board's lock, "
                       "so the logs were probably counted by that run",
                       "the report is written, nothing is saved");
}

void RunTeller::tellLogOlderThanStatistics() {
  diagnostics_.problem(logPlace(record_.nodeNumber),
                       "node " + std::to_string(record_.nodeNumber) +
                           ": the log was last changed before VENKALO.DAT was last saved, "
                           "so its visits were probably counted already",
                       "they are counted again; rotate the logs after each run, or use --new-only");
}

// Only the files that are there are named as left.
void RunTeller::tellStrictSavesNothing() {
  std::vector<std::string> there;
  for (std::string_view name : {"VENKALO.DAT", "VENKALO.BAK", "VENKALO.POS"}) {
    if (fileExists(name)) there.emplace_back(name);
  }
  std::string left;
  for (std::size_t i = 0; i < there.size(); ++i) {
    left += (i == 0 ? "" : i + 1 == there.size() ? " and " : ", ") + there[i];
  }
  if (!left.empty()) left += there.size() == 1 ? " is left as it was" : " are left as they were";
  diagnostics_.problem(saveFile_, "--strict, and the run did not do its whole job (see above)",
                       left.empty() ? "nothing is saved" : "nothing is saved: " + left);
}

void RunTeller::beforeSave() { saveFile_ = resolveDosPath(kStatisticsFileName); }

void RunTeller::tellSave(bool done) {
  const std::string& where = saveFile_;
  std::string records = plural(usedSlots(table_), "record", "records");
  if (done) {
    diagnostics_.detail(where, records + " saved", "the new file is in place");
  } else {
    diagnostics_.detail(where, records + " to save",
                        options_.dryRun ? "not saved: dry run" : "not saved: see above");
  }
}

std::string RunTeller::logPlace(int16_t node) const {
  return resolveDosPath(callerLogName(config_.basePath, node), channels_.drives());
}

}  // namespace venkalo
