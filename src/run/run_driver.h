// RunDriver: the whole run as one fixed list of steps. Phases end by a
// RunError; the RecoveryStage alone decides where the run goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/report_layout.h"
#include "report/report_stream.h"
#include "run/configuration.h"
#include "run/count_once.h"
#include "run/likely_mistakes.h"
#include "run/options.h"
#include "run/recovery_stage.h"
#include "scan/caller_log.h"
#include "stats/door_table.h"
#include "stats/statistics_file.h"
#include "textio/board_lock.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

namespace venkalo {

class RunDriver {
 public:
  // The report goes to the open file `out` (standard output in the
  // program), diagnostics to standard error or to `diagnostics`.
  explicit RunDriver(FileHandle out);
  RunDriver(FileHandle out, Diagnostics& diagnostics);

  // How long a run waits for another run on the board to finish.
  static constexpr long kLockWaitMilliseconds = 60 * 1000;
  void setLockWait(long milliseconds) { lockWait_ = milliseconds; }

  // The program with its command line (argv[0] is the program's name).
  // Returns the exit status: 2 for a command-line error, 1 under --strict
  // when the run did not do its whole job, 0 otherwise.
  int run(int argc, const char* const* argv);
  // The run with `options`, from start-up to its end.
  int run(const Options& options);

  // The door table as the run left it (for checks after a run).
  const DoorTable& table() const { return table_; }

 private:
  // Where the run takes up again: the steps at which a recovery continues.
  enum class Step { kConfiguration, kStatistics, kHeader, kNextNode, kReport, kEnd };

  // Visits and minutes in the table, to tell what one node's log added.
  struct TableSums {
    long times = 0;
    long minutes = 0;
  };

  // What the system refused the run: a file that was there could not be
  // read, another run held the board, the report could not be written.
  struct SystemFaults {
    bool keepFiles = false;  // nothing is saved: a later run counts every visit once
    bool reportTold = false;
    bool any = false;        // makes --strict exit 1
  };

  // What the run did, for the diagnostics and --strict.
  struct Progress {
    bool configurationFound = false;
    bool nodeCountNoted = false;
    int logsFound = 0;
    int logsOpened = 0;
    TableSums beforeNode;  // the table's sums before the node now scanned
    bool saveDone = false;
    int16_t apostrophesAt = 0;  // the node whose log first had a double quote in a name
    VisitlessLogs visitless;
  };

  Step runFrom(Step step);
  Step recover(const RunError& error);
  void takeLock();
  void releaseLock();
  // True when `error` was the system's and has been told and answered.
  bool noteSystemFailure(const RunError& error);
  void noteReport();
  Step nextNode();
  void scanNode();
  void reportPhase();
  void save();

  void noteConfiguration(const RunError& end);
  void noteStartDate();
  void noteNodeCount();
  void noteStatistics(const RunError& end);
  void noteNode();
  void noteLogsFound();
  void noteTableEvents();
  void noteApostrophes();
  void mapDrives();
  void mapDrive(DriveMap& drives, std::string_view entry, const std::string& from);
  void noteHiddenNothing();
  void noteTotals();
  std::string logPlace(int16_t node) const;
  TableSums tableSums() const;
  int exitStatus() const;

  ReportStream report_;
  StandardErrorDiagnostics standardError_;
  Diagnostics& diagnostics_;
  BoardLock lock_;
  long lockWait_ = kLockWaitMilliseconds;
  SystemFaults faults_;
  Options options_;
  ChannelTable channels_;
  RecoveryStage stage_ = RecoveryStage::kOpeningConfiguration;
  Configuration config_;
  DoorTable table_;
  StatisticsLoad load_;
  ScanState scan_;
  ReportTotals totals_;
  int16_t nodeNumber_ = 0;
  int16_t nodeCount_ = 0;
  bool reportStarted_ = false;

  Progress progress_;

  // With --new-only or --mark-counted: what the logs are counted from.
  std::optional<CountOnce> countOnce_;
};

}  // namespace venkalo
