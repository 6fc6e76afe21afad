#include "run/run_driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "report/ranking.h"
#include "textio/console.h"
#include "textio/dos_path.h"
#include "textio/number_text.h"

namespace venkalo {

namespace {

constexpr std::string_view kStatisticsName = "VENKALO.DAT";
constexpr std::string_view kBackupName = "VENKALO.BAK";
constexpr std::size_t kStartDateWidth = 8;

std::string plural(long count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A missing log, or one whose name cannot exist, is passed over as absent.
bool meansMissing(const RunError& error) {
  return error.number() == kFileNotFound || error.number() == kPathNotFound ||
         error.number() == kBadFileName;
}

// The failures of an open that found the log: refused, not a regular file,
// no handle left, no disk. Any other end of a scan came after the open.
bool meansRefused(const RunError& error) {
  switch (error.number()) {
    case kPathFileAccessError: case kPermissionDenied: case kTooManyFiles:
    case kDiskNotReady: case kDiskMediaError:
      return true;
  }
  return false;
}

// Whether the DOS name `name` is there as a regular file.
bool isFile(std::string_view name) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(resolveDosPath(name), ignored);
}

bool hasLowerCase(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string visitedNodes(int16_t nodeCount) {
  return nodeCount >= 1 ? "the run visits nodes 1 to " + std::to_string(nodeCount)
                        : "the run visits no node";
}

}  // namespace

RunDriver::RunDriver(std::FILE* out) : report_(out), out_(out) {}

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
    std::string text = options.help ? helpText() : versionLine();
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    return 0;
  }
  return run(options);
}

int RunDriver::run(const Options& options) {
  options_ = options;
  standardError_.showDetails(options.verbose);
  clearScreen();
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
  report_.flush();
  return exitStatus();
}

// The steps of the run from `step` on; each reading phase ends by a RunError.
RunDriver::Step RunDriver::runFrom(Step step) {
  switch (step) {
    case Step::kConfiguration:
      readConfiguration(channels_, config_, stage_, diagnostics_);
    case Step::kStatistics:
      stage_ = RecoveryStage::kLoadingStatistics;
      loadStatistics(channels_, table_, load_);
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
        beforeNode_ = tableSums();
        scanCallerLog(channels_, config_.basePath, nodeNumber_, scan_, table_);
      }
      noteLogsFound();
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

// Ranking, table and save run once: a failure here ends the run.
void RunDriver::reportPhase() {
  reportStarted_ = true;
  rankDoors(table_);
  noteHiddenNothing();
  printReportTable(report_, table_, config_.exclusionList(), totals_);
  report_.flush();
  save();
}

// A dry run leaves every file as it found it: the save is its one writer.
void RunDriver::save() {
  std::string where = resolveDosPath(kStatisticsName);
  std::string records = plural(std::clamp<int>(table_.doorCount, 0, DoorTable::kSlots), "record", "records");
  if (options_.dryRun) {
    saveDone_ = true;
    diagnostics_.detail(where, records + " to save", "not saved: dry run");
    return;
  }
  try {
    saveStatistics(channels_, table_, load_);
  } catch (const RunError& error) {
    noteSaveFailed(error);
    throw;
  }
  saveDone_ = true;
  diagnostics_.detail(where, records + " saved", "the new file is in place");
}

RunDriver::Step RunDriver::recover(const RunError& error) {
  if (stage_ == RecoveryStage::kOpeningConfiguration) {
    std::error_code ignored;
    diagnostics_.problem(std::filesystem::current_path(ignored).string(),
                         error.number() == kFileNotFound
                             ? "no VENKALO.CFG in this directory"
                             : std::string("VENKALO.CFG cannot be opened (") + error.what() + ")",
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
      noteConfiguration(error);
      return Step::kStatistics;
    case RecoveryStage::kLoadingStatistics:
      noteStatistics(error);
      return Step::kHeader;
    default:
      if (reportStarted_) return Step::kEnd;
      if (nodeNumber_ >= 1) noteNode(error);
      return Step::kNextNode;
  }
}

// The configuration's items as read, once the read has ended.
void RunDriver::noteConfiguration(const RunError& end) {
  configurationFound_ = true;
  const int items = config_.itemCount;
  const std::string noLogs = items < 3 ? "; no caller log is read" : "";
  if (end.number() == kInputPastEnd && items < 3) {
    diagnostics_.problem(resolveDosPath("VENKALO.CFG"),
                         plural(items, "item", "items") +
                             ", fewer than the three needed (start date, caller-log base path, node count)",
                         "the report goes on with what is there" + noLogs);
  } else if (end.number() != kInputPastEnd) {
    diagnostics_.problem(configurationItemPlace(items + 1),
                         std::string("the item cannot be read (") + end.what() + ")",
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
  if (nodeCountNoted_ || config_.itemCount < 3) return;
  nodeCountNoted_ = true;
  float value = config_.nodeCount;
  bool whole = value == std::floor(value) && value >= 1 && value <= 32767;
  if (!whole) {
    diagnostics_.problem(configurationItemPlace(3),
                         "the node count reads as " + quotedText(numberText(value).substr(value < 0 ? 0 : 1)) +
                             ", not a whole number from 1 to 32767",
                         visitedNodes(nodeCount_));
  } else if (nodeCount_ > 99) {
    diagnostics_.problem(configurationItemPlace(3),
                         "node count " + std::to_string(nodeCount_) +
                             " is above 99, and a log is named by its node's last two digits only",
                         visitedNodes(nodeCount_) + "; node " + std::to_string(nodeCount_) +
                             " reads " + resolveDosPath(callerLogName(config_.basePath, nodeCount_)));
  }
}

void RunDriver::noteStatistics(const RunError& end) {
  std::string where = resolveDosPath(kStatisticsName);
  if (end.number() == kFileNotFound) {
    diagnostics_.detail(where, "not found", "the statistics start empty");
    return;
  }
  std::string done = !load_.keepOld     ? "this run's visits are added to them"
                     : options_.dryRun ? "a real run would keep the file as VENKALO.BAK"
                                       : "the file is kept as VENKALO.BAK before the save";
  diagnostics_.detail(where, plural(table_.doorCount, "record", "records") + " loaded", done);
}

// What one node's scan gave, as its RunError ended it. Only what is shown
// is built: a missing log of a clean run costs no lookup.
void RunDriver::noteNode(const RunError& end) {
  bool missing = meansMissing(end);
  bool whole = end.number() == kInputPastEnd;
  if (!missing) logsFound_++;
  if (!missing && !meansRefused(end)) logsOpened_++;
  if (!diagnostics_.wantsDetails() && (missing || whole)) return;
  std::string where = resolveDosPath(callerLogName(config_.basePath, nodeNumber_));
  std::string node = "node " + std::to_string(nodeNumber_);
  if (missing) {
    diagnostics_.detail(where, node + ": log missing", "the node is passed over");
    return;
  }
  if (meansRefused(end)) {
    diagnostics_.problem(where, node + ": the log cannot be opened (" + std::string(end.what()) + ")",
                         "the node is passed over");
    return;
  }
  TableSums after = tableSums();
  diagnostics_.detail(where,
                      node + ": " + plural(after.times - beforeNode_.times, "visit", "visits") +
                          " recorded, " + plural(after.minutes - beforeNode_.minutes, "minute", "minutes"),
                      whole ? "read to its end" : "read up to where the scan stopped");
  if (whole) return;
  // The scanner raises 5 for an opening line without ")" after its "(".
  std::string why = end.number() == kIllegalFunctionCall ? "at an opening line without \")\""
                                                         : std::string("(") + end.what() + ")";
  diagnostics_.problem(where, node + ": the scan stopped early " + why,
                       "the rest of the node's log is passed over");
}

void RunDriver::noteLogsFound() {
  if (nodeCount_ < 1 || logsFound_ > 0) return;
  diagnostics_.problem(resolveDosPath(callerLogName(config_.basePath, 1)),
                       nodeCount_ == 1 ? "the configured caller log is not found"
                                       : "none of the " + std::to_string(nodeCount_) +
                                             " configured caller logs is found (this is node 1's)",
                       "no visit is counted; the report shows the statistics as loaded");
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
    diagnostics_.problem(resolveDosPath("VENKALO.CFG"), what,
                         "it hides nothing");
  }
}

void RunDriver::noteSaveFailed(const RunError& error) {
  std::string kept = isFile(kStatisticsName) ? "VENKALO.DAT is left as it was"
                     : load_.keepOld && isFile(kBackupName)
                         ? "the old statistics are intact as VENKALO.BAK"
                         : "no VENKALO.DAT is written";
  diagnostics_.problem(resolveDosPath(kStatisticsName),
                       std::string("the statistics cannot be saved (") + error.what() + ")",
                       kept + "; this run's visits are not saved");
}

RunDriver::TableSums RunDriver::tableSums() const {
  TableSums sums;
  for (int slot = 1; slot <= std::clamp<int>(table_.doorCount, 0, DoorTable::kSlots); ++slot) {
    sums.times += table_.slots[slot].timesUsed;
    sums.minutes += table_.slots[slot].minutesUsed;
  }
  return sums;
}

// Under --strict, 1 when the run did not do its whole job: no configuration,
// no caller log opened while a node was to be visited, or no save.
int RunDriver::exitStatus() const {
  if (!options_.strict) return 0;
  bool whole = configurationFound_ && (nodeCount_ < 1 || logsOpened_ > 0) && saveDone_;
  return whole ? 0 : 1;
}

}  // namespace venkalo
