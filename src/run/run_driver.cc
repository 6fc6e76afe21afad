#include "run/run_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "report/ranking.h"
#include "run/board_owner.h"
#include "textio/ascii.h"
#include "textio/console.h"
#include "textio/dos_path.h"
#include "textio/number_text.h"
#include "textio/open_file.h"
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

RunDriver::RunDriver(FileHandle out) : report_(out), diagnostics_(standardError_) {}

RunDriver::RunDriver(FileHandle out, Diagnostics& diagnostics)
    : report_(out), diagnostics_(diagnostics) {}

int RunDriver::run(int argc, const char* const* argv) {
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  Options options = parseOptions(args);
  if (options.error.empty() && !options.help && !options.version && options.directory) {
    std::error_code error;
    if (!std::filesystem::is_directory(*options.directory, error)) {
      options.error = "-C " + quotedText(*options.directory) + ": not a directory";
    } else if (chdir(options.directory->c_str()) != 0) {
      options.error = "-C " + quotedText(*options.directory) + ": " + std::strerror(errno);
    }
  }
  if (!options.error.empty()) {
    writeStandardError(usageLine(options.error));
    return 2;
  }
  if (options.help || options.version) {
    report_.writeField(options.help ? helpText() : versionLine());
    report_.flush();
    return 0;
  }
  return run(options);
}

int RunDriver::run(const Options& options) {
  options_ = options;
  standardError_.showDetails(options.verbose);
  // In the board's directory, before its drives and files are looked at.
  if (!takeBoardOwner(diagnostics_)) return options_.strict ? 1 : 0;
  HeldListings listings;
  if (options.newOnly || options.markCounted) {
    countOnce_.emplace(options.newOnly ? CountOnce::Mode::kNewOnly : CountOnce::Mode::kMarkCounted,
                       diagnostics_);
  }
  // A reader of the report that has gone makes a write fail, which the run
  // answers, instead of ending the run before its save.
  osFiles().ignoreBrokenPipe();
  clearScreen();
  mapDrives();
  stage_ = RecoveryStage::kOpeningConfiguration;
  Step step = Step::kConfiguration;
  while (step != Step::kEnd) {
    try {
      step = runFrom(step);
    } catch (const RunError& error) {
      step = recover(error);
    }
  }
  try {
    channels_.closeAllChannels();
  } catch (const RunError&) {
    // The run ends all the same.
  }
  releaseLock();
  report_.flush();
  noteReport();
  return exitStatus();
}

// The steps of the run from `step` on; each reading phase ends by a RunError.
RunDriver::Step RunDriver::runFrom(Step step) {
  switch (step) {
    case Step::kConfiguration:
      readConfiguration(channels_, config_, stage_, diagnostics_);
    case Step::kStatistics:
      stage_ = RecoveryStage::kLoadingStatistics;
      takeLock();
      if (countOnce_) {
        countOnce_->begin();
      } else if (fileExists(kPositionFileName)) {
        diagnostics_.problem(resolveDosPath(kPositionFileName),
                             "found, but only --new-only and --mark-counted use it",
                             "every log is counted from its start; the file is left as it is");
      }
      loadStatistics(channels_, table_, load_, diagnostics_);
    case Step::kHeader:
      stage_ = RecoveryStage::kNodes;
      printReportHeader(report_, config_.nodeRange, config_.startDate);
      noteStartDate();
      nodeCount_ = roundToInteger(config_.nodeCount);
      nodeNumber_ = 0;
      [[fallthrough]];
    case Step::kNextNode:
      noteNodeCount();
      while (nextNode() == Step::kNextNode) {
        progress_.beforeNode = tableSums();
        scanNode();
      }
      noteLogsFound();
      noteTableEvents();
      noteApostrophes();
      [[fallthrough]];
    case Step::kReport:
      reportPhase();
      [[fallthrough]];
    case Step::kEnd:
      break;
  }
  return Step::kEnd;
}

// The next-node step: the node number goes up, and the loop ends after the
// node count (also when that is 32767, so the number never wraps).
RunDriver::Step RunDriver::nextNode() {
  if (nodeNumber_ >= nodeCount_) return Step::kReport;
  nodeNumber_++;
  return Step::kNextNode;
}

// A plain run scans the whole log; a count-once run the part it chooses,
// and passes over a node it chooses none of, as if its log were missing.
// A scan ends by a RunError, so only such a node goes on below.
void RunDriver::scanNode() {
  std::string name = callerLogName(config_.basePath, nodeNumber_);
  openCallerLog(channels_, name, nodeNumber_, scan_, diagnostics_);
  std::string logPath = resolveDosPath(name, channels_.drives());
  try {
    if (!countOnce_ || countOnce_->startNode(channels_, nodeNumber_, logPath)) {
      scanOpenLog(channels_, name, nodeNumber_, scan_, table_, diagnostics_);
    }
  } catch (const RunError& error) {
    // The scan has told its own failures; the choice of a part has not.
    if (scan_.log.outcome == LogScan::Outcome::kOpened) {
      passOverUnopenedLog(logPath, nodeNumber_, error, scan_, diagnostics_);
    }
    throw;
  }
  progress_.logsFound++;  // found and opened, though nothing of it is scanned
  progress_.logsOpened++;
  channels_.closeChannel(kLogChannel);
}

// Ranking, table and save run once: a failure here ends the run.
void RunDriver::reportPhase() {
  reportStarted_ = true;
  rankDoors(table_);
  noteHiddenNothing();
  printReportTable(report_, table_, config_.exclusionList(), totals_);
  noteTotals();
  report_.flush();
  noteReport();
  save();
  releaseLock();
}

void RunDriver::releaseLock() {
  if (!lock_.held()) return;
  if (OsAnswer removed = lock_.release(); !removed.done()) {
    faults_.any = true;
    diagnostics_.problem(resolveDosPath(BoardLock::kFileName),
                         std::string("the lock file cannot be removed (") +
                             reasonText(removed.reason) + ")",
                         "it is left; the next run takes the lock on it");
  }
}

// Before the load, so that no other run saves between this run's load and
// its save. A dry run saves nothing and takes no lock.
void RunDriver::takeLock() {
  if (options_.dryRun) return;
  try {
    lock_.take(lockWait_);
  } catch (const RunError& error) {
    faults_.keepFiles = faults_.any = true;
    std::string why = error.reason() == OsReason::kBusy
                          ? "another run on this board still holds its lock after " +
                                std::to_string(lockWait_ / 1000) + " s"
                          : std::string("the board's lock cannot be taken (") +
                                reasonText(error.reason()) + ")";
    diagnostics_.problem(resolveDosPath(BoardLock::kFileName), why,
                         "the report is written, nothing is saved");
  }
}

// A failure of the system is no end of a file: when a file that was there
// cannot be read, nothing is saved, so that a later run counts every visit
// once the fault is gone. A log or VENKALO.CFG that cannot be opened or
// looked up is passed over as a missing one is.
bool RunDriver::noteSystemFailure(const RunError& error) {
  if (!error.fromSystem()) return false;
  bool opening = error.step() == SystemStep::kOpening;
  std::string where;
  std::string what;
  switch (stage_) {
    case RecoveryStage::kOpeningConfiguration:
      return false;
    case RecoveryStage::kReadingConfiguration:
      where = resolveDosPath(kConfigurationName);
      what = "reading failed";
      break;
    case RecoveryStage::kLoadingStatistics:
      where = resolveDosPath(kStatisticsFileName);
      what = opening ? "cannot be opened or looked up" : "reading failed";
      opening = false;  // there or not, its history must not be replaced
      break;
    case RecoveryStage::kNodes:
      if (reportStarted_ || nodeNumber_ < 1) return false;
      // The scanner has told a log it could not open, and passed it over.
      if (opening) {
        faults_.any = true;
        return true;
      }
      where = logPlace(nodeNumber_) + ", line " + std::to_string(scan_.log.linesRead + 1);
      what = "node " + std::to_string(nodeNumber_) + ": reading the log failed";
      break;
  }
  faults_.any = true;
  if (!opening) faults_.keepFiles = true;
  what += std::string(" (") + error.what() + ": " + reasonText(error.reason()) + ")";
  diagnostics_.problem(where, what,
                       opening ? "passed over as a missing one"
                               : "the report is written from what was read; nothing is saved");
  return true;
}

// Once a write of the report has failed, nothing more is written to it.
void RunDriver::noteReport() {
  if (!report_.failed() || faults_.reportTold) return;
  faults_.reportTold = faults_.any = true;
  bool saving = reportStarted_ && !faults_.keepFiles && !options_.dryRun;
  diagnostics_.problem("standard output",
                       std::string("a write of the report failed (") +
                           reasonText(report_.failure()) + ")",
                       std::string("what reached it is a prefix of the report") +
                           (saving ? "; the statistics are still saved" : ""));
}

// A dry run leaves every file as it found it: the save is its one writer.
void RunDriver::save() {
  std::string where = resolveDosPath(kStatisticsFileName);
  std::string records = plural(usedSlots(table_), "record", "records");
  if (options_.dryRun) {
    if (countOnce_ && !countOnce_->save(channels_, table_, load_, true)) return;
    progress_.saveDone = true;
    diagnostics_.detail(where, records + " to save", "not saved: dry run");
    return;
  }
  if (faults_.keepFiles) {
    diagnostics_.detail(where, records + " to save", "not saved: see above");
    return;
  }
  if (!countOnce_) {
    saveStatistics(channels_, table_, load_, diagnostics_);
  } else if (!countOnce_->save(channels_, table_, load_, false)) {
    return;
  }
  progress_.saveDone = true;
  diagnostics_.detail(where, records + " saved", "the new file is in place");
}

RunDriver::Step RunDriver::recover(const RunError& error) {
  // A first read that would have waited is VENKALO.CFG's open failing.
  if (stage_ == RecoveryStage::kReadingConfiguration && error.fromSystem() &&
      error.step() == SystemStep::kOpening) {
    stage_ = RecoveryStage::kOpeningConfiguration;
  }
  bool told = noteSystemFailure(error);
  if (stage_ == RecoveryStage::kOpeningConfiguration) {
    if (error.fromSystem()) faults_.any = true;
    std::error_code ignored;
    diagnostics_.problem(std::filesystem::current_path(ignored).string(),
                         error.number() == kFileNotFound
                             ? "no VENKALO.CFG in this directory"
                         : error.fromSystem()
                             ? std::string("VENKALO.CFG cannot be opened or looked up (") +
                                   error.what() + ": " + reasonText(error.reason()) + ")"
                             : "VENKALO.CFG cannot be opened (" + causeOf(error) + ")",
                         "nothing is read or written");
    report_.writePiece("VENKALO.CFG file not found");
    report_.endLine();
    return Step::kEnd;
  }
  try {
    channels_.closeChannel(1);
  } catch (const RunError&) {
    // A failed close leaves the channel closed; the run goes on.
  }
  switch (stage_) {
    case RecoveryStage::kReadingConfiguration:
      if (told) {
        progress_.configurationFound = true;
      } else {
        noteConfiguration(error);
      }
      return Step::kStatistics;
    case RecoveryStage::kLoadingStatistics:
      if (!told) noteStatistics(error);
      return Step::kHeader;
    default:
      if (reportStarted_) return Step::kEnd;
      if (countOnce_) countOnce_->nodeEnded(error);
      if (nodeNumber_ >= 1) noteNode();
      return Step::kNextNode;
  }
}

// The configuration's items as read, once the read has ended.
void RunDriver::noteConfiguration(const RunError& end) {
  progress_.configurationFound = true;
  const int items = config_.itemCount;
  const std::string noLogs = items < 3 ? "; no caller log is read" : "";
  if (end.number() == kInputPastEnd && items < 3) {
    diagnostics_.problem(resolveDosPath(kConfigurationName),
                         plural(items, "item", "items") +
                             ", fewer than the three needed (start date, caller-log base path, node count)",
                         "the report goes on with what is there" + noLogs);
  } else if (end.number() != kInputPastEnd) {
    diagnostics_.problem(configurationItemPlace(items + 1),
                         "the item cannot be read (" + causeOf(end) + ")",
                         "the items from here on are not used" + noLogs);
  }
}

// The start date is shown in a place of eight characters in the box.
void RunDriver::noteStartDate() {
  if (config_.startDate.size() <= kStartDateWidth) return;
  diagnostics_.problem(configurationItemPlace(1),
                       "start date " + quotedText(config_.startDate) + " is " +
                           std::to_string(config_.startDate.size()) +
                           " characters wide, its place in the box 8",
                       "shown as it stands, pushing the box's right side out");
}

// Once, when the node loop first starts: nodeCount_ is then what the loop
// goes by (0 when the item's value did not round to a 16-bit integer).
void RunDriver::noteNodeCount() {
  if (progress_.nodeCountNoted || config_.itemCount < 3) return;
  progress_.nodeCountNoted = true;
  const std::string& text = config_.nodeCountText;
  bool digits = !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
  float value = config_.nodeCount;
  bool whole = digits && value >= 1 && value <= 32767;
  if (!whole) {
    diagnostics_.problem(configurationItemPlace(3),
                         "the node count reads as " + quotedText(text) +
                             ", not a whole number from 1 to 32767",
                         visitedNodes(nodeCount_));
  } else if (nodeCount_ > 99) {
    diagnostics_.problem(configurationItemPlace(3),
                         "node count " + std::to_string(nodeCount_) +
                             " is above 99, and a log is named by its node's last two digits only",
                         visitedNodes(nodeCount_) + "; node " + std::to_string(nodeCount_) +
                             " reads " + logPlace(nodeCount_));
  }
}

void RunDriver::noteStatistics(const RunError& end) {
  std::string where = resolveDosPath(kStatisticsFileName);
  if (end.number() == kFileNotFound) {
    diagnostics_.detail(where, "not found", "the statistics start empty");
    return;
  }
  std::string done = !load_.keepOld     ? "this run's visits are added to them"
                     : options_.dryRun ? "a real run would keep the file as VENKALO.BAK"
                                       : "the file is kept as VENKALO.BAK before the save";
  diagnostics_.detail(where, plural(table_.doorCount, "record", "records") + " loaded", done);
}

// What one node's scan came to, as the scanner tells it. Only what is
// shown is built: a missing log of a clean run costs no lookup.
void RunDriver::noteNode() {
  const LogScan& log = scan_.log;
  if (log.outcome != LogScan::Outcome::kMissing) progress_.logsFound++;
  if (log.outcome == LogScan::Outcome::kOpened) progress_.logsOpened++;
  if (!diagnostics_.wantsDetails() || log.outcome == LogScan::Outcome::kRefused) return;
  std::string where = logPlace(nodeNumber_);
  std::string node = "node " + std::to_string(nodeNumber_);
  if (log.outcome == LogScan::Outcome::kMissing) {
    diagnostics_.detail(where, node + ": log missing", "the node is passed over");
    return;
  }
  TableSums after = tableSums();
  diagnostics_.detail(where,
                      node + ": " + plural(log.linesRead, "line", "lines") + " read, " +
                          plural(after.times - progress_.beforeNode.times, "visit", "visits") + " recorded, " +
                          plural(after.minutes - progress_.beforeNode.minutes, "minute", "minutes"),
                      log.stoppedEarly ? "read up to where the scan stopped" : "read to its end");
}

// Says how the base path was resolved, since a drive letter is the usual
// reason: the path names the option that maps one.
void RunDriver::noteLogsFound() {
  if (nodeCount_ < 1 || progress_.logsFound > 0) return;
  std::string first = callerLogName(config_.basePath, 1);
  diagnostics_.problem(resolveDosPath(first, channels_.drives()),
                       (nodeCount_ == 1 ? "the configured caller log is not found"
                                        : "none of the " + std::to_string(nodeCount_) +
                                              " configured caller logs is found (this is node 1's)") +
                           ", " + resolutionOf(first, channels_.drives()),
                       "no visit is counted; the report shows the statistics as loaded");
}

// Door names are saved so that they load back; a double quote could not be.
void RunDriver::noteApostrophes() {
  if (scan_.visit.apostrophedName.empty()) return;
  diagnostics_.detail(resolveDosPath(config_.basePath, channels_.drives()) + "N",
                      "a door name in a caller log holds double quotes",
                      "recorded with apostrophes for them, as " + quotedText(scan_.visit.apostrophedName) +
                          " (and any other such name alike)");
}

// Where the drive letters of the board's paths lie: VENKALO_DRIVES, then
// each --drive over it, letter by letter. A relative directory is taken from
// the directory the run works in. A malformed entry is told and ignored.
void RunDriver::mapDrives() {
  DriveMap drives;
  if (const char* variable = std::getenv("VENKALO_DRIVES")) {
    std::string_view entries = variable;
    while (!entries.empty()) {
      std::size_t end = std::min(entries.find(';'), entries.size());
      if (end > 0) mapDrive(drives, entries.substr(0, end), "VENKALO_DRIVES");
      entries.remove_prefix(std::min(end + 1, entries.size()));
    }
  }
  for (const std::string& entry : options_.drives) mapDrive(drives, entry, "--drive");
  channels_.mapDrives(std::move(drives));
}

void RunDriver::mapDrive(DriveMap& drives, std::string_view entry, const std::string& from) {
  std::optional<std::pair<char, std::string>> parsed = parseDriveEntry(entry);
  if (!parsed) {
    diagnostics_.problem(from, "drive entry " + quotedText(entry) + " is not of the form X:=DIR",
                         "it is ignored");
    return;
  }
  std::error_code error;
  std::filesystem::path root = std::filesystem::absolute(parsed->second, error).lexically_normal();
  std::string drive = std::string(1, parsed->first) + ":";
  if (!std::filesystem::is_directory(root, error)) {
    diagnostics_.problem(from, drive + " = " + root.string() + " is not a directory",
                         "paths on " + drive + " resolve under it all the same");
  } else {
    diagnostics_.detail(from, drive + " = " + root.string(), "paths on " + drive + " resolve under it");
  }
  drives.map(parsed->first, root.string(), from);
}

// An EX: name that no door name can match, unless a loaded record has it:
// door names from the logs are in capitals and never start with a blank.
void RunDriver::noteHiddenNothing() {
  for (const std::string& name : config_.exclusionList()) {
    bool suspect = name.empty() || name[0] == ' ' || hasLowerCase(name);
    if (!suspect) continue;
    bool matches = false;
    for (int slot = 1; slot <= usedSlots(table_); ++slot) matches |= table_.slots[slot].name == name;
    if (matches) continue;
    std::string what = name.empty()    ? "an EX: item without a name matches no door"
                       : name[0] == ' ' ? "EX: name " + quotedText(name) + " starts with a blank and matches no door"
                                        : "EX: name " + quotedText(name) + " has lower-case letters and matches no door";
    diagnostics_.problem(resolveDosPath(kConfigurationName), what,
                         "it hides nothing");
  }
}

// What the door table could not take, once the logs are scanned: the doors
// that found no free slot, and the counts that stopped at a 16-bit limit.
void RunDriver::noteTableEvents() {
  const TableEvents& events = table_.events;
  if (!events.doorsNotRecorded.empty()) {
    std::string names;
    for (const std::string& name : events.doorsNotRecorded) {
      names += names.empty() ? "" : ", ";
      names += quotedText(name);
    }
    diagnostics_.problem(resolveDosPath(kStatisticsFileName),
                         "the door table is full (80 doors); " +
                             plural(static_cast<long>(events.doorsNotRecorded.size()), "door", "doors") +
                             " found no place: " + names,
                         "their visits are not recorded");
  }
  for (int slot = 1; slot <= usedSlots(table_); ++slot) {
    uint8_t stopped = events.stopped[slot];
    if (stopped == 0) continue;
    const DoorRecord& door = table_.slots[slot];
    auto tell = [&](std::string_view figure, int16_t value) {
      diagnostics_.problem(resolveDosPath(kStatisticsFileName) + ", record " + std::to_string(slot),
                           "door " + quotedText(door.name) + ": " + std::string(figure) + " stopped at " +
                               std::to_string(value),
                           "the count stays there; later visits add nothing to it");
    };
    if (stopped & TableEvents::kTimesUsed) tell("times used", door.timesUsed);
    if (stopped & TableEvents::kMinutesUsed) tell("minutes used", door.minutesUsed);
  }
}

// The report's totals line, where a total stopped at a 16-bit limit.
void RunDriver::noteTotals() {
  if (totals_.timesStopped) {
    diagnostics_.problem("the report", "the total of times used stopped at " + std::to_string(totals_.timesTotal),
                         "the totals line shows " + std::to_string(totals_.timesTotal));
  }
  if (totals_.time.hoursStopped) {
    diagnostics_.problem("the report", "the total of hours stopped at " + std::to_string(totals_.time.totalHours),
                         "the totals line shows " + std::to_string(totals_.time.totalHours) + " hours");
  }
}

// Where a node's caller log lies, for diagnostics.
std::string RunDriver::logPlace(int16_t node) const {
  return resolveDosPath(callerLogName(config_.basePath, node), channels_.drives());
}

RunDriver::TableSums RunDriver::tableSums() const {
  TableSums sums;
  for (int slot = 1; slot <= usedSlots(table_); ++slot) {
    sums.times += table_.slots[slot].timesUsed;
    sums.minutes += table_.slots[slot].minutesUsed;
  }
  return sums;
}

// Under --strict, 1 when the run did not do its whole job: no configuration,
// no caller log opened while a node was to be visited, no save, or a
// failure of the system that the run answered.
int RunDriver::exitStatus() const {
  if (!options_.strict) return 0;
  bool whole = progress_.configurationFound && (nodeCount_ < 1 || progress_.logsOpened > 0) &&
               progress_.saveDone && !faults_.any && !(countOnce_ && countOnce_->passedOverAny());
  return whole ? 0 : 1;
}

}  // namespace venkalo
