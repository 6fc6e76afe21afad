// RunTeller: what the sysop is told of a run. Each tell* composes one or a
// few diagnostics from the plain record of what the run did (RunRecord) and
// what it read; it decides nothing, and the driver calls it where the thing
// told has happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/report_layout.h"
#include "report/report_stream.h"
#include "run/configuration.h"
#include "run/options.h"
#include "run/recovery_stage.h"
#include "scan/caller_log.h"
#include "stats/door_table.h"
#include "stats/statistics_file.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {

// Visits and minutes in the table, to tell what one node's log added.
struct TableSums {
  long times = 0;
  long minutes = 0;
};
TableSums tableSums(const DoorTable& table);

// What the system refused the run: a file that was there could not be read,
// another run held the board, the report could not be written.
struct SystemFaults {
  bool saveNothing = false;  // nothing is saved: a later run counts every visit once
  bool reportTold = false;
  // Whether any fault of the system was met, told or not, whatever it cost:
  // --strict then exits 1.
  bool any = false;
};

// What the run has done so far, as plain facts: what the sysop is told is
// composed from it, and --strict judges it.
struct RunRecord {
  int16_t nodeCount = 0;   // what the node loop goes by
  int16_t nodeNumber = 0;  // the node now scanned; 0 before the first
  bool configurationFound = false;
  bool nodeCountTold = false;
  int logsFound = 0;    // nodes whose log was there
  int logsOpened = 0;   // nodes whose log was opened
  int logsRefused = 0;  // nodes whose log was there but not opened or not read to its end
  int scansStopped = 0;  // a plain run's scans that ended before their log's end
  TableSums beforeNode;  // the table's sums before the node now scanned
  int16_t apostrophesAt = 0;  // the node whose log first had a double quote in a door name
  bool reportStarted = false;
  bool saveDone = false;
  SystemFaults faults;
  // VENKALO.DAT before the lock was acquired and once it was held; absent
  // when there was none. Unknown when a look at it failed.
  std::optional<FileStatus> statisticsBeforeLock;
  std::optional<FileStatus> statisticsAtLock;
  bool statisticsUnknown = false;
};

class RunTeller {
 public:
  // Reads the driver's own state, which outlives it.
  RunTeller(Diagnostics& diagnostics, const Options& options, const RunRecord& record,
            const Configuration& config, const ChannelTable& channels, const ScanState& scan,
            const DoorTable& table)
      : diagnostics_(diagnostics), options_(options), record_(record), config_(config),
        channels_(channels), scan_(scan), table_(table) {}

  // No VENKALO.CFG could be opened: nothing is read or written.
  void tellConfigurationMissing(const RunError& error);
  // The configuration's items as read, once the read has ended by `end`.
  void tellConfigurationEnd(const RunError& end);
  void tellStartDate();
  void tellNodeCount();
  // A VENKALO.POS that a plain run does not use.
  void tellPositionFileUnused();
  void tellStatisticsEnd(const RunError& end, const StatisticsLoad& load);
  // A failure of the system at `stage`; `passedOver` when the file is
  // passed over as a missing one, not read in part. A log's failed read is
  // told at `logLine`, the file's line it would have read next.
  void tellSystemFailure(RecoveryStage stage, const RunError& error, bool passedOver, long logLine);
  void tellNode();
  void tellLogsFound();
  void tellApostrophes();
  // The visits the counting rules left uncounted, in one line (see
  // UncountedVisits), once the logs are scanned.
  void tellUncountedVisits();
  void tellTableEvents();
  void tellHiddenNothing();
  void tellTotals(const ReportTotals& totals);
  void tellReportFailed(const ReportStream& report, bool saving, const std::string& where);
  void tellLockNotAcquired(const RunError& error, long waitMilliseconds);
  // VENKALO.DAT changed while the run waited for the lock: saved by another run.
  void tellSavedWhileWaiting();
  // The node's log, which added visits, is older than VENKALO.DAT.
  void tellLogOlderThanStatistics();
  // --strict found that the run did not do its whole job: nothing is saved.
  void tellStrictSavesNothing();
  void tellLockLeft(OsAnswer removal);
  // Names VENKALO.DAT as it stands before the save, for tellSave.
  void beforeSave();
  // Where the save stands: `done` when the new file is in place.
  void tellSave(bool done);

 private:
  // Where a node's caller log lies.
  std::string logPlace(int16_t node) const;

  Diagnostics& diagnostics_;
  const Options& options_;
  const RunRecord& record_;
  const Configuration& config_;
  const ChannelTable& channels_;
  const ScanState& scan_;
  const DoorTable& table_;
  std::string saveFile_;
};

}  // namespace venkalo
