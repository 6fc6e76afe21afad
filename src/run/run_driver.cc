// The run's steps and where a failure takes the run. What the sysop is told
// is composed in run_teller.cc; the setting before the run in run_setup.cc.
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
#include "run/whole_job.h"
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

RunDriver::RunDriver(FileHandle out) : report_(out), diagnostics_(standardError_) {}

RunDriver::RunDriver(FileHandle out, Diagnostics& diagnostics)
    : report_(out), diagnostics_(diagnostics) {}

int RunDriver::run(int argc, const char* const* argv) {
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
  ListingCache listings;
  if (options_.newOnly || options_.markCounted) {
    countOnce_.emplace(options_.newOnly ? CountOnce::Mode::kNewOnly : CountOnce::Mode::kMarkCounted,
                       diagnostics_);
    if (options_.recountLast) countOnce_->recountLast();
    countOnce_->markOnly(options_.markCountedNodes);
    if (options_.countFromStart) countOnce_->countFromStart(options_.countFromStartNodes);
  }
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

  stage_ = RecoveryStage::kOpeningConfiguration;
  Step step = Step::kConfiguration;
  while (step != Step::kEnd) {
    try {
      try {
        step = runFrom(step);
      } catch (const RunError& error) {
        step = recover(error);
      }
    } catch (const std::bad_alloc&) {
      step = answerMemoryShortage();
    }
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

// The steps of the run from `step` on; each reading phase ends by a
// RunError, which recover() turns into the step the run goes on from.
RunDriver::Step RunDriver::runFrom(Step step) {
  switch (step) {
    case Step::kConfiguration:
      readConfiguration(channels_, config_, stage_, diagnostics_);
    case Step::kStatistics:
      stage_ = RecoveryStage::kLoadingStatistics;
      acquireLock();
      if (countOnce_) {
        countOnce_->begin(boundingNodes(config_.nodeCount));
      } else if (fileExists(kPositionFileName)) {
        teller_.tellPositionFileUnused();
      }
      loadStatistics(channels_, table_, load_, diagnostics_);
    case Step::kHeader:
      stage_ = RecoveryStage::kNodes;
      printReportHeader(report_, config_.nodeRange, config_.startDate);
      headerWritten_ = true;
      teller_.tellStartDate();
      tellStartDateMistakes(config_, diagnostics_);
      record_.nodeCount = roundToInteger(config_.nodeCount);
      record_.nodeNumber = 0;
      startPrescans();
      [[fallthrough]];
    case Step::kNextNode:
      // Once, when the node loop first starts.
      if (!record_.nodeCountTold) {
        record_.nodeCountTold = true;
        teller_.tellNodeCount();
        if (countOnce_) countOnce_->checkFirstCount(usedSlots(table_), record_.nodeCount);
      }
      while (nextNode() == Step::kNextNode) {
        record_.beforeNode = tableSums(table_);
        scanNode();
      }
      prescans_.reset();
      teller_.tellLogsFound();
      visitless_.tell(diagnostics_);
      // A plain run ends with its last log: a visit still open there ends never.
      if (!countOnce_ && scan_.visit.doorOpen) scan_.uncounted.openAtEnd.note(scan_.visit.doorName);
      teller_.tellUncountedVisits();
      teller_.tellTableEvents();
      teller_.tellApostrophes();
      [[fallthrough]];
    case Step::kReport:
      reportPhase();
      [[fallthrough]];
    case Step::kEnd:
      break;
  }
  return Step::kEnd;
}

// Memory ran out, also in a recovery. What the run holds may be partial:
// nothing is saved. The reserve made at the start is given back, so that
// the report can be written from the statistics loaded again (VENKALO.DAT
// is as it was: nothing was saved) when memory ran out before the report's
// table: while VENKALO.DAT was loaded (VENKALO.CFG read whole), the header
// is written first; after the header, the table follows it. Otherwise, or
// when memory runs out again, the run ends here, its report not whole.
RunDriver::Step RunDriver::answerMemoryShortage() {
  reserve_.reset();
  channels_.abandonAllChannels();
  prescans_.reset();
  memoryRanOut_ = true;
  record_.faults.saveNothing = record_.faults.any = true;
  bool beforeHeader = stage_ == RecoveryStage::kLoadingStatistics;
  if ((beforeHeader || headerWritten_) && !record_.reportStarted) {
    headerWritten_ = false;
    try {
      table_ = DoorTable{};
      StatisticsLoad again;
      try {
        loadStatistics(channels_, table_, again, noDiagnostics());
      } catch (const RunError&) {
        // The load ends so, at the end of the file or where it failed.
      }
      channels_.abandonAllChannels();
      if (beforeHeader) {
        stage_ = RecoveryStage::kNodes;
        printReportHeader(report_, config_.nodeRange, config_.startDate);
      }
      diagnostics_.problem("the run", "memory ran out",
                           "the report is written from the statistics as loaded; nothing is saved");
      return Step::kReport;
    } catch (const std::bad_alloc&) {
      channels_.abandonAllChannels();
    }
  }
  diagnostics_.problem("the run", "memory ran out", "it ends here; nothing is saved");
  return Step::kEnd;
}

// Where a RunError takes the run, by the stage it was raised in: no
// configuration ends the run; the end of the configuration or of the
// statistics goes on to the next phase; the end of a node's log to the next
// node; a failure once the report has started ends the run.
RunDriver::Step RunDriver::recover(const RunError& error) {
  // A first read that would have waited is VENKALO.CFG's open failing.
  if (stage_ == RecoveryStage::kReadingConfiguration && error.fromSystem() &&
      error.step() == SystemStep::kOpening) {
    stage_ = RecoveryStage::kOpeningConfiguration;
  }
  bool told = answerSystemFailure(error);
  if (stage_ == RecoveryStage::kOpeningConfiguration) {
    if (error.fromSystem()) record_.faults.any = true;
    teller_.tellConfigurationMissing(error);
    report_.writePiece("VENKALO.CFG file not found");
    report_.endLine();
    return Step::kEnd;
  }
  bool nodeEnds = stage_ == RecoveryStage::kNodes && !record_.reportStarted;
  // Before the log is closed: where a stopped count ends is read in it.
  if (nodeEnds && countOnce_) countOnce_->nodeEnded(channels_, error, scan_.log);
  try {
    channels_.closeChannel(kFileChannel);
  } catch (const RunError&) {
    // A failed close leaves the channel closed; the run goes on.
  }
  switch (stage_) {
    case RecoveryStage::kReadingConfiguration:
      record_.configurationFound = true;
      if (!told) teller_.tellConfigurationEnd(error);
      return Step::kStatistics;
    case RecoveryStage::kLoadingStatistics:
      if (!told) teller_.tellStatisticsEnd(error, load_);
      return Step::kHeader;
    default:
      if (record_.reportStarted) return Step::kEnd;
      if (record_.nodeNumber >= 1) {
        countLog(scan_.log);
        checkLogAge(scan_.log);
        teller_.tellNode();
      }
      return Step::kNextNode;
  }
}

// A failure of the system is no end of a file: when a file that was there
// cannot be read, nothing is saved, so that a later run counts every visit
// once the fault is gone. A log or VENKALO.CFG that cannot be opened or
// looked up is passed over as a missing one is; VENKALO.DAT, there or not,
// must not have its history replaced.
bool RunDriver::answerSystemFailure(const RunError& error) {
  if (!error.fromSystem() || stage_ == RecoveryStage::kOpeningConfiguration) return false;
  bool inNodes = stage_ == RecoveryStage::kNodes;
  if (inNodes && (record_.reportStarted || record_.nodeNumber < 1)) return false;
  bool passedOver =
      error.step() == SystemStep::kOpening && stage_ != RecoveryStage::kLoadingStatistics;
  record_.faults.any = true;
  if (!passedOver) record_.faults.saveNothing = true;
  // The scanner has told a log it could not open.
  if (inNodes && passedOver) return true;
  // The file's line: a count of a part counts the lines before it here.
  long logLine = scan_.log.linesRead + 1;
  if (inNodes) logLine = fileLineOf(channels_, kFileChannel, logLine);
  teller_.tellSystemFailure(stage_, error, passedOver, logLine);
  return true;
}

// Before the load, so that no other run saves between this run's load and
// its save. A dry run saves nothing and acquires no lock.
void RunDriver::acquireLock() {
  if (options_.dryRun) {
    record_.statisticsAtLock = statisticsStatus(record_.statisticsUnknown);
    return;
  }
  record_.statisticsBeforeLock = statisticsStatus(record_.statisticsUnknown);
  try {
    lock_.acquire(lockWait_);
    record_.statisticsAtLock = statisticsStatus(record_.statisticsUnknown);
    if (!countOnce_) checkSavedWhileWaiting();
  } catch (const RunError& error) {
    record_.faults.saveNothing = record_.faults.any = true;
    teller_.tellLockNotAcquired(error, lockWait_);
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

// The next-node step: the node number goes up, and the loop ends after the
// node count (also when that is 32767, so the number never wraps).
RunDriver::Step RunDriver::nextNode() {
  if (record_.nodeNumber >= record_.nodeCount) return Step::kReport;
  record_.nodeNumber++;
  return Step::kNextNode;
}

// A plain run of more than one node may have its logs scanned ahead on
// other threads, the same run as on one; a count-once run chooses the part
// of each log only when it comes to it, so it scans each log in turn.
void RunDriver::startPrescans() {
  if (!countOnce_) {
    prescans_ = LogPrescans::startFor(threads_, channels_.drives(), config_.basePath,
                                      record_.nodeCount, diagnostics_.wantsDetails());
  }
}

// A plain run scans the whole log; a count-once run the part it chooses,
// and passes over a node it chooses none of, as if its log were missing.
// A scan ends by a RunError, so only such a node goes on below: its log
// counts as found and opened, though nothing of it is scanned.
void RunDriver::scanNode() {
  const int16_t node = record_.nodeNumber;
  std::string name = callerLogName(config_.basePath, node);
  if (countOnce_) scanRenamedPart(node, name);
  openCallerLog(channels_, name, node, scan_, diagnostics_);
  scan_.partOnly = countOnce_.has_value();
  std::string logPath = resolveDosPath(name, channels_.drives());
  try {
    if (!countOnce_ || countOnce_->startNode(channels_, node, logPath)) {
      std::unique_ptr<LogPrescan> ahead = prescans_ ? prescans_->waitFor(node) : nullptr;
      scanOpenLog(channels_, name, node, scan_, table_, diagnostics_, ahead.get());
    }
  } catch (const RunError& error) {
    // The scan has told its own failures; the choice of a part has not.
    if (scan_.log.outcome == LogScan::Outcome::kOpened) {
      tellUnopenedLog(logPath, node, error, scan_, diagnostics_);
    }
    throw;
  }
  countLog(scan_.log);
  channels_.closeChannel(kFileChannel);
}

// A count-once node whose log was renamed away (rotated by a rename while
// a call was in progress) first has the rest of that log counted, up to its
// last cut line; then the log now under its name.
void RunDriver::scanRenamedPart(int16_t node, const std::string& name) {
  std::optional<std::string> renamed =
      countOnce_->renamedLog(channels_, node, name, resolveDosPath(name, channels_.drives()));
  if (!renamed) return;
  try {
    openCallerLog(channels_, *renamed, node, scan_, diagnostics_);
    countOnce_->startRenamed(channels_, node, *renamed);
    scan_.partOnly = true;
    scanOpenLog(channels_, *renamed, node, scan_, table_, diagnostics_);
  } catch (const RunError& error) {
    countOnce_->nodeEnded(channels_, error, scan_.log);
  }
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
  if (!countOnce_ && log.stoppedEarly && !log.readFailed) record_.scansStopped++;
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
  if (countOnce_ || !statistics || log.outcome != LogScan::Outcome::kOpened) return;
  if (tableSums(table_).times <= record_.beforeNode.times) return;
  std::string name = resolveDosPath(callerLogName(config_.basePath, record_.nodeNumber), channels_.drives());
  if (changedBefore(name, *statistics)) teller_.tellLogOlderThanStatistics();
}

// Ranking, table and save run once: a failure here ends the run.
void RunDriver::reportPhase() {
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
  closeBulletin();
  save();
  commitBulletin();
  releaseLock();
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
void RunDriver::save() {
  teller_.beforeSave();
  if (options_.dryRun) {
    if (countOnce_ && !countOnce_->save(channels_, table_, load_, true)) return;
    record_.saveDone = true;
    teller_.tellSave(false);
    return;
  }
  if (record_.faults.saveNothing) {
    teller_.tellSave(false);
    return;
  }
  if (options_.strict && !wholeJobSoFar()) {
    teller_.tellStrictSavesNothing();
    return;
  }
  if (!countOnce_) {
    saveStatistics(channels_, table_, load_, diagnostics_);
  } else if (!countOnce_->save(channels_, table_, load_, false)) {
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

// The run's whole job up to its save, as --strict judges it (whole_job.h).
bool RunDriver::wholeJobSoFar() const {
  bool reportFailed = report_.failed() || (bulletin_ && bulletin_->failed());
  return didWholeJob({record_, config_, load_, reportFailed, countOnce_ && countOnce_->failsStrictRun()});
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
