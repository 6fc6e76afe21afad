// The run's steps, in order, and how each step's outcome takes the run on.
// What the sysop is told is composed in run_teller.cc; the setting before
// the run in run_setup.cc.
#include "run/run_driver.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "report/ranking.h"
#include "run/board_owner.h"
#include "run/counted_already.h"
#include "run/run_setup.h"
#include "textio/console.h"
#include "textio/dos_path.h"
#include "textio/number_text.h"
#include "textio/os_file.h"
#include "textio/whole_file.h"

namespace venkalo {

namespace {

// The node count that bounds VENKALO.POS: the configured one, within 0 to
// 32767 (a count that reads as no number bounds as none).
int boundingNodes(float nodeCount) {
  if (nodeCount >= 32767) return 32767;
  return nodeCount >= 1 ? static_cast<int>(nodeCount) : 0;
}

}  // namespace

RunDriver::RunDriver(FileHandle out, OsFiles& system)
    : system_(system), report_(out), diagnostics_(standardError_) {}

RunDriver::RunDriver(FileHandle out, Diagnostics& diagnostics, OsFiles& system)
    : system_(system), report_(out), diagnostics_(diagnostics) {}

int RunDriver::run(int argc, const char* const* argv) {
  UseOsFiles system(system_);
  Options options = readCommandLine(argc, argv);
  if (!options.error.empty()) return tellUsageError(options.error);
  if (options.help || options.version) {
    report_.writeField(options.help ? helpText() : versionLine());
    report_.flush();
    return 0;
  }
  return run(options);
}

int RunDriver::run(const Options& options) {
  // Everything of the run, its scan-ahead threads too, goes through the
  // side it was given.
  UseOsFiles system(system_);
  options_ = options;
  reserve_.reset(new (std::nothrow) char[kMemoryReserve]);
  // An argument the Windows side mended is a detail of a run that goes on,
  // and a likely cause of a folder not found.
  const std::string mend = "write a folder without its last backslash, as -C \"C:\\PCB\\MAIN\"";
  if (std::string error = enterDirectory(options_); !error.empty()) {
    for (const std::string& mended : osFiles().mendedArguments()) diagnostics_.problem("the command line", mended, mend);
    return tellUsageError(error);
  }
  standardError_.showDetails(options_.verbose);
  for (const std::string& mended : osFiles().mendedArguments()) {
    diagnostics_.detail("the command line", mended, "the run goes on so; " + mend);
  }
  // Here, in the board's directory and before any of its files or drives
  // is looked at, is where the run's rights are settled.
  if (!assumeBoardOwner(diagnostics_)) return options_.strict ? 1 : 0;
  // This thread's listings of the board's folders, for its DOS names; each
  // scan-ahead thread holds its own.
  ListingCache listings;
  countMode_ = chooseCountMode();
  // A reader of the report that has gone, or the file-size limit, makes a
  // write fail, which the run answers, instead of ending the run before its
  // save.
  osFiles().ignoreWriteSignals();
  if (!writesBulletin()) clearScreen();
  bool driveEntryMalformed = false;
  channels_.mapDrives(mapDrives(options_, diagnostics_, driveEntryMalformed));
  // The board's paths may lead to another board's files: not a whole job.
  if (driveEntryMalformed) record_.faults.any = true;
  openBulletin();
  try {
    try {
      runSteps();
    } catch (const std::bad_alloc&) {
      // With the statistics loaded again, the report is written and the
      // save tells that nothing is saved.
      if (answerMemoryShortage()) reportAndSave();
    }
  } catch (const std::bad_alloc&) {
    answerMemoryShortage();
  } catch (const RunError&) {
    // A failure that no step answers ends the run where it stands.
    closeReadChannel();
  }
  try {
    channels_.closeAllChannels();
  } catch (const RunError&) {
    // The run ends all the same.
  }
  releaseLock();
  report_.flush();
  answerReportFailure();
  // A run that ended before its save (no VENKALO.CFG, a failure in the save).
  if (bulletin_) {
    report_.setOutput(-1);
    bulletin_->abandon("nothing was saved");
  }
  return exitStatus();
}

// The run's steps, in their order. Without VENKALO.CFG the run ends after
// telling so; every other step's outcome is answered where the step ends,
// and the run goes on to the next.
void RunDriver::runSteps() {
  if (!readConfigurationStep()) return;
  acquireLock();
  loadStatisticsStep();
  writeHeader();
  scanNodes();
  reportAndSave();
}

// The report, the save, and the lock released.
void RunDriver::reportAndSave() {
  writeReport();
  closeBulletin();
  save();
  commitBulletin();
  releaseLock();
}

// Memory ran out. What the run holds may be partial: nothing is saved. The
// reserve made at the start is given back, so that the report can be
// written from the statistics loaded again (VENKALO.DAT is as it was:
// nothing was saved) when memory ran out before the report's table: while
// VENKALO.DAT was loaded (VENKALO.CFG read whole), the header is written
// first; after the header, the table follows it; true is then given.
// Otherwise, or when memory runs out again, the run ends here, its report
// not whole.
bool RunDriver::answerMemoryShortage() {
  reserve_.reset();
  channels_.abandonAllChannels();
  prescans_.reset();
  memoryRanOut_ = true;
  record_.faults.saveNothing = record_.faults.any = true;
  bool beforeHeader = loadingStatistics_;
  if ((beforeHeader || headerWritten_) && !record_.reportStarted) {
    headerWritten_ = false;
    try {
      table_ = DoorTable{};
      StatisticsLoad again;
      loadStatistics(channels_, table_, again, noDiagnostics());
      channels_.abandonAllChannels();
      if (beforeHeader) printReportHeader(report_, config_.nodeRange, config_.startDate);
      diagnostics_.problem("the run", "memory ran out",
                           "the report is written from the statistics as loaded; nothing is saved");
      return true;
    } catch (const std::bad_alloc&) {
      channels_.abandonAllChannels();
    }
  }
  diagnostics_.problem("the run", "memory ran out", "it ends here; nothing is saved");
  return false;
}

// A configuration that is not there, or cannot be opened, ends the run; one
// that is read, to its end or to an item it cannot take, is used as far as
// it goes. A read that the system failed saves nothing.
bool RunDriver::readConfigurationStep() {
  FileRead read = readConfiguration(channels_, config_, diagnostics_);
  if (read.end == FileRead::End::kNotOpened) {
    if (read.failure->fromSystem()) record_.faults.any = true;
    teller_.tellConfigurationMissing(*read.failure);
    report_.writePiece("VENKALO.CFG file not found");
    report_.endLine();
    return false;
  }
  if (read.systemFailed()) {
    record_.faults.saveNothing = record_.faults.any = true;
    teller_.tellSystemFailure(ReadFailedAt::kConfiguration, *read.failure);
  }
  closeReadChannel();
  record_.configurationFound = true;
  if (!read.systemFailed()) teller_.tellConfigurationEnd(read);
  return true;
}

// A failure of the system is no end of a file: when VENKALO.DAT, there or
// not, cannot be read, nothing is saved, so that its history is not
// replaced and a later run counts every visit once the fault is gone.
void RunDriver::loadStatisticsStep() {
  countMode_->beforeLoad(boundingNodes(config_.nodeCount));
  FileRead read = loadStatistics(channels_, table_, load_, diagnostics_);
  if (read.systemFailed()) {
    record_.faults.saveNothing = record_.faults.any = true;
    teller_.tellSystemFailure(ReadFailedAt::kStatistics, *read.failure);
  }
  closeReadChannel();
  if (!read.systemFailed()) teller_.tellStatisticsEnd(read, load_);
}

// A failed close leaves the channel closed; the run goes on.
void RunDriver::closeReadChannel() {
  try {
    channels_.closeChannel(kFileChannel);
  } catch (const RunError&) {
  }
}

// The node loop goes by the node count's value rounded to a 16-bit integer,
// 0 when it does not fit.
void RunDriver::writeHeader() {
  loadingStatistics_ = false;
  printReportHeader(report_, config_.nodeRange, config_.startDate);
  headerWritten_ = true;
  teller_.tellStartDate();
  tellStartDateMistakes(config_, diagnostics_);
  std::optional<int16_t> nodeCount = integerIfFits(config_.nodeCount);
  record_.nodeCount = nodeCount.value_or(0);
  record_.nodeNumber = 0;
  if (nodeCount) startPrescans();
}

// Each node in turn, from 1 to the node count (also when that is 32767, so
// the number never wraps).
void RunDriver::scanNodes() {
  teller_.tellNodeCount();
  countMode_->beforeNodes(usedSlots(table_), record_.nodeCount);
  while (record_.nodeNumber < record_.nodeCount) {
    record_.nodeNumber++;
    record_.beforeNode = tableSums(table_);
    if (std::optional<ScanResult> ended = scanNode()) endNode(*ended);
  }
  prescans_.reset();
  teller_.tellLogsFound();
  visitless_.tell(diagnostics_);
  // A plain run ends with its last log: a visit still open there ends never.
  if (countMode_->countsWholeLogs() && scan_.visit.doorOpen) scan_.uncounted.noteOpenAtEnd(scan_.visit);
  teller_.tellUncountedVisits();
  teller_.tellTableEvents();
  teller_.tellApostrophes();
}

// How a node's scan ended takes the node to its end. A log that the system
// failed to read saves nothing, so that a later run counts every visit once
// the fault is gone; a log whose open the system failed is passed over as
// a missing one (the scanner has told it).
void RunDriver::endNode(const ScanResult& ended) {
  if (ended.end == ScanEnd::kSystemFailed) {
    record_.faults.any = true;
    if (ended.failure->step() != SystemStep::kOpening) {
      record_.faults.saveNothing = true;
      // The file's line: a count of a part counts the lines before it here.
      long logLine = fileLineOf(channels_, kFileChannel, scan_.log.linesRead + 1);
      teller_.tellSystemFailure(ReadFailedAt::kCallerLog, *ended.failure, logLine);
    }
  }
  // Before the log is closed: where a stopped count ends is read in it.
  countMode_->nodeEnded(channels_, ended, scan_.log);
  closeReadChannel();
  countLog(scan_.log);
  checkLogAge(scan_.log);
  teller_.tellNode();
}

// Before the load, so that no other run saves between this run's load and
// its save. A dry run saves nothing and acquires no lock.
void RunDriver::acquireLock() {
  loadingStatistics_ = true;
  if (options_.dryRun) {
    record_.statisticsAtLock = statisticsStatus(record_.statisticsUnknown);
    return;
  }
  record_.statisticsBeforeLock = statisticsStatus(record_.statisticsUnknown);
  try {
    lock_.acquire(options_.lockWaitMilliseconds);
    record_.statisticsAtLock = statisticsStatus(record_.statisticsUnknown);
    if (countMode_->countsWholeLogs()) checkSavedWhileWaiting();
  } catch (const RunError& error) {
    record_.faults.saveNothing = record_.faults.any = true;
    teller_.tellLockNotAcquired(error, options_.lockWaitMilliseconds);
  }
}

// Two plain runs started together: the second waits for the lock while the
// first saves, and would then count the same logs again on top of that
// save. A count-once run reads where the counts stand once it holds the lock.
void RunDriver::checkSavedWhileWaiting() {
  if (record_.statisticsUnknown ||
      !changedBetween(record_.statisticsBeforeLock, record_.statisticsAtLock)) {
    return;
  }
  record_.faults.saveNothing = record_.faults.any = true;
  teller_.tellSavedWhileWaiting();
}

void RunDriver::releaseLock() {
  if (!lock_.held()) return;
  if (OsAnswer removed = lock_.release(); !removed.done()) {
    record_.faults.any = true;
    teller_.tellLockLeft(removed);
  }
}

// A plain run of more than one node may have its logs scanned ahead on
// other threads, the same run as on one; a count-once run chooses the part
// of each log only when it comes to it, so it scans each log in turn.
void RunDriver::startPrescans() {
  if (countMode_->countsWholeLogs()) {
    prescans_ = LogPrescans::startFor(threads_, channels_.drives(), config_.basePath,
                                      record_.nodeCount, diagnostics_.wantsDetails());
  }
}

// A plain run scans the whole log; a count-once run the part it chooses.
// Gives how the scan ended, or nothing for a count-once node it chooses no
// part of: that node ends here, its log counted as found and opened, though
// nothing of it is scanned.
std::optional<ScanResult> RunDriver::scanNode() {
  try {
    return scanNodeLog();
  } catch (const RunError& error) {
    // What the scan's own steps did not answer (a look at the log that the
    // system failed) ends the node as its scan would have.
    return ScanResult{.end = error.fromSystem() ? ScanEnd::kSystemFailed : ScanEnd::kRefused,
                      .failure = error};
  }
}

std::optional<ScanResult> RunDriver::scanNodeLog() {
  const int16_t node = record_.nodeNumber;
  std::string name = callerLogName(config_.basePath, node);
  scanRenamedPart(node, name);
  if (std::optional<ScanResult> unopened = openCallerLog(channels_, name, node, scan_, diagnostics_)) {
    return unopened;
  }
  scan_.partOnly = !countMode_->countsWholeLogs();
  std::string logPath = resolveDosPath(name, channels_.drives());
  bool counted = false;
  try {
    counted = countMode_->startNode(channels_, node, logPath);
  } catch (const RunError& error) {
    // The system failed a read of the log as its part was chosen.
    tellUnopenedLog(logPath, node, error, scan_, diagnostics_);
    return ScanResult{.end = ScanEnd::kSystemFailed, .failure = error};
  }
  if (!counted) {
    countLog(scan_.log);
    channels_.closeChannel(kFileChannel);
    return std::nullopt;
  }
  std::unique_ptr<LogPrescan> ahead = prescans_ ? prescans_->waitFor(node) : nullptr;
  return scanOpenLog(channels_, name, node, scan_, table_, diagnostics_, ahead.get());
}

// The mode the options choose, once for the run.
std::unique_ptr<CountMode> RunDriver::chooseCountMode() {
  if (!options_.newOnly && !options_.markCounted) return std::make_unique<PlainCount>(teller_);
  auto countOnce = std::make_unique<CountOnce>(
      options_.newOnly ? CountOnce::Mode::kNewOnly : CountOnce::Mode::kMarkCounted, diagnostics_);
  if (options_.recountLast) countOnce->recountLast();
  countOnce->markOnly(options_.markCountedNodes);
  if (options_.countFromStart) countOnce->countFromStart(options_.countFromStartNodes);
  return countOnce;
}

// A count-once node whose log was renamed away (rotated by a rename while
// a call was in progress) first has the rest of that log counted, up to its
// last cut line; then the log now under its name.
void RunDriver::scanRenamedPart(int16_t node, const std::string& name) {
  std::optional<std::string> renamed =
      countMode_->renamedLog(channels_, node, name);
  if (!renamed) return;
  std::optional<ScanResult> ended = openCallerLog(channels_, *renamed, node, scan_, diagnostics_);
  if (!ended) {
    try {
      countMode_->startRenamed(channels_, node, *renamed);
      scan_.partOnly = true;
      ended = scanOpenLog(channels_, *renamed, node, scan_, table_, diagnostics_);
    } catch (const RunError& error) {
      ended = ScanResult{.end = ScanEnd::kSystemFailed, .failure = error};
    }
  }
  countMode_->nodeEnded(channels_, *ended, scan_.log);
  // The renamed log is one of the node's logs found, read or not.
  countLog(scan_.log);
  channels_.closeChannel(kFileChannel);
}

// The one place where the logs found and opened are counted, once a node's
// scan is over, for the diagnostics and --strict.
void RunDriver::countLog(const LogScan& log) {
  if (log.outcome != LogScan::Outcome::kMissing) record_.logsFound++;
  if (log.outcome == LogScan::Outcome::kOpened) record_.logsOpened++;
  if (log.outcome == LogScan::Outcome::kRefused || log.readFailed) record_.logsRefused++;
  if (countMode_->countsWholeLogs() && log.stoppedEarly && !log.readFailed) record_.scansStopped++;
  if (record_.apostrophesAt == 0 && !scan_.visit.apostrophedName.empty()) record_.apostrophesAt = record_.nodeNumber;
  // Only a log read to its end shows that it holds no visit.
  if (log.outcome == LogScan::Outcome::kOpened && !log.stoppedEarly) {
    bool visitless = log.linesRead > 0 && log.doorsOpened == 0;
    visitless_.logScanned(visitless ? resolveDosPath(callerLogName(config_.basePath, record_.nodeNumber),
                                                     channels_.drives())
                                    : std::string(),
                          record_.nodeNumber, log.linesRead, log.doorsOpened);
  }
}

// A plain run counts whole logs, so a log that has not changed since the
// last save was probably counted by it. A restored VENKALO.DAT is newer
// than the logs it should count, so this is told and the run goes on.
void RunDriver::checkLogAge(const LogScan& log) {
  const std::optional<FileStatus>& statistics = record_.statisticsAtLock;
  if (!countMode_->countsWholeLogs() || !statistics || log.outcome != LogScan::Outcome::kOpened) return;
  if (tableSums(table_).times <= record_.beforeNode.times) return;
  std::string name = resolveDosPath(callerLogName(config_.basePath, record_.nodeNumber), channels_.drives());
  if (changedBefore(name, *statistics)) teller_.tellLogOlderThanStatistics();
}

// Ranking and table, once.
void RunDriver::writeReport() {
  record_.reportStarted = true;
  settleLatestDate(table_);
  rankDoors(table_);
  teller_.tellHiddenNothing();
  tellExclusionsMatchingNoDoor(config_, table_, diagnostics_);
  printReportTable(report_, table_, config_.exclusionList(), totals_);
  tableWritten_ = true;
  teller_.tellTotals(totals_);
  report_.flush();
  answerReportFailure();
}

// With -o (and no --dry-run) the report goes into a new file beside FILE,
// and standard output carries nothing.
bool RunDriver::writesBulletin() const { return options_.output && !options_.dryRun; }

// Here, with the run's own rights settled: the new file is one of this run.
void RunDriver::openBulletin() {
  if (!writesBulletin()) return;
  bulletin_.emplace(*options_.output, diagnostics_);
  bulletin_->open();
  report_.setOutput(bulletin_->handle());
}

// Before the save: a bulletin that cannot be written whole is known before
// any statistics are, so that under --strict nothing is saved.
void RunDriver::closeBulletin() {
  if (!bulletin_) return;
  bulletin_->close(report_.failed());
  report_.setOutput(-1);
}

// After the save, the lock still held: the bulletin of the run that saved
// last is the one in place. A run that saved nothing leaves FILE as it was.
void RunDriver::commitBulletin() {
  if (!bulletin_) return;
  if (!record_.saveDone) {
    bulletin_->abandon("nothing was saved");
  } else if (!bulletin_->commit()) {
    record_.faults.any = true;
  }
}

// A dry run leaves every file as it found it: the save is its one writer.
// Whether the save writes is willSave()'s answer; when it does not, the
// sysop is told why.
void RunDriver::save() {
  teller_.beforeSave();
  if (willSave()) return writeSave();
  if (options_.dryRun) {
    // What a real run would save, decided in memory.
    if (!countMode_->beforeSaveOfStatistics(channels_, table_, true)) return;
    record_.saveDone = true;
    teller_.tellSave(false);
  } else if (record_.faults.saveNothing) {
    teller_.tellSave(false);
  } else {
    teller_.tellStrictSavesNothing();
  }
}

// A save that fails has told why, VENKALO.DAT left as it was.
void RunDriver::writeSave() {
  try {
    if (!countMode_->beforeSaveOfStatistics(channels_, table_, false)) return;
    if (countMode_->savesStatistics()) saveStatistics(channels_, table_, load_, diagnostics_);
  } catch (const RunError&) {
    closeReadChannel();
    return;
  }
  record_.saveDone = true;
  teller_.tellSave(true);
}

// Once a write of the report has failed, nothing more is written to it; it
// is told once.
void RunDriver::answerReportFailure() {
  if (!report_.failed() || record_.faults.reportTold) return;
  record_.faults.reportTold = record_.faults.any = true;
  bool saving = record_.reportStarted && willSave();
  teller_.tellReportFailed(report_, saving, writesBulletin() ? *options_.output : "standard output");
}

// Whether the save writes: no dry run, no fault, under --strict a whole job.
bool RunDriver::willSave() const {
  return !options_.dryRun && !record_.faults.saveNothing && (!options_.strict || wholeJobSoFar());
}

// The run's whole job up to its save, as --strict judges it, before anything
// is saved, so that a night that went wrong changes no file and the next
// night counts both. The run has not done its whole job when
//   - there is no VENKALO.CFG, or it does not give a start date, a base
//     path and a node count that is a whole number from 1 to 32767;
//   - no caller log was found, or a log that is there could not be
//     opened or read to its end;
//   - a plain run's scan of a log stopped before the log's end (those
//     visits would be lost once the log is rotated);
//   - VENKALO.DAT could not be read, or did not load as it stands;
//   - the report was not written whole, or the lock was not acquired, or
//     another run saved while this one waited for it;
//   - a count-once node was passed over for an edit or damage.
bool RunDriver::wholeJobSoFar() const {
  bool reportFailed = report_.failed() || (bulletin_ && bulletin_->failed());
  return record_.configurationFound && config_.nodeCountIsWhole() && record_.logsFound > 0 &&
         record_.logsRefused == 0 && record_.scansStopped == 0 && !load_.keepOld && !record_.faults.any &&
         !reportFailed && !countMode_->failsStrictRun();
}

// Under --strict, 1 when the run did not do its whole job, its save
// included (under --dry-run the save counts as done).
int RunDriver::exitStatus() const {
  // A report that memory left empty or cut is no success of any run.
  if (memoryRanOut_ && !tableWritten_) return 1;
  if (!options_.strict) return 0;
  return wholeJobSoFar() && record_.saveDone ? 0 : 1;
}

}  // namespace venkalo
