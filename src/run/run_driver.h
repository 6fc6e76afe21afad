// RunDriver: the whole run as one fixed list of steps, run in turn; each
// step gives back what it did, and the driver decides from that how the run
// goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "report/report_layout.h"
#include "report/report_stream.h"
#include "run/bulletin.h"
#include "run/configuration.h"
#include "run/count_mode.h"
#include "run/count_once.h"
#include "run/likely_mistakes.h"
#include "run/log_prescans.h"
#include "run/options.h"
#include "run/run_teller.h"
#include "scan/caller_log.h"
#include "stats/door_table.h"
#include "stats/statistics_file.h"
#include "textio/board_lock.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {

class RunDriver {
 public:
  // The report goes to the open file `out` (standard output in the
  // program), diagnostics to standard error or to `diagnostics`. The run
  // reaches the operating system through `system`: the system's own side,
  // or a test's double.
  explicit RunDriver(FileHandle out, OsFiles& system = systemFiles());
  RunDriver(FileHandle out, Diagnostics& diagnostics, OsFiles& system = systemFiles());

  // How many threads may scan the nodes' logs; one, unless set (the
  // program sets scanThreads()).
  void setThreads(int threads) { threads_ = threads; }

  // The program with its command line (argv[0] is the program's name).
  // Returns the exit status: 2 for a command-line error, 1 under --strict
  // when the run did not do its whole job, 0 otherwise.
  int run(int argc, const char* const* argv);
  // The run with `options`, from the change to -C's directory to its end.
  int run(const Options& options);

 private:
  void runSteps();
  bool readConfigurationStep();
  void acquireLock();
  void loadStatisticsStep();
  void writeHeader();
  void startPrescans();
  void scanNodes();
  std::optional<ScanResult> scanNode();
  std::optional<ScanResult> scanNodeLog();
  void endNode(const ScanResult& ended);
  std::unique_ptr<CountMode> chooseCountMode();
  void scanRenamedPart(int16_t node, const std::string& name);
  void closeReadChannel();
  void countLog(const LogScan& log);
  void checkSavedWhileWaiting();
  void checkLogAge(const LogScan& log);
  bool willSave() const;
  bool wholeJobSoFar() const;
  void writeReport();
  void save();
  void writeSave();
  void answerReportFailure();
  void releaseLock();
  bool writesBulletin() const;
  void openBulletin();
  void closeBulletin();
  void commitBulletin();
  int exitStatus() const;
  bool answerMemoryShortage();
  void reportAndSave();

  OsFiles& system_;
  ReportStream report_;
  StandardErrorDiagnostics standardError_;
  Diagnostics& diagnostics_;
  BoardLock lock_;
  int threads_ = 1;
  Options options_;
  ChannelTable channels_;
  Configuration config_;
  DoorTable table_;
  StatisticsLoad load_;
  ScanState scan_;
  ReportTotals totals_;
  RunRecord record_;
  VisitlessLogs visitless_;
  RunTeller teller_{diagnostics_, options_, record_, config_, channels_, scan_, table_};

  // What of each log is counted: whole, or with --new-only or
  // --mark-counted from where the last count stopped. Chosen once per run,
  // as soon as the options are read; plain until then.
  std::unique_ptr<CountMode> countMode_ = std::make_unique<PlainCount>(teller_);
  // With -o: the report's new file, put in FILE's place after the save.
  std::optional<Bulletin> bulletin_;
  // With more than one thread: the logs scanned ahead of their turn.
  std::unique_ptr<LogPrescans> prescans_;
  // The report's header is written: when memory runs out before its
  // table, the report shows the statistics as loaded.
  bool headerWritten_ = false;
  // The report's table is written: the report is whole.
  bool tableWritten_ = false;
  // Memory ran out: nothing is saved.
  bool memoryRanOut_ = false;
  // From the lock to the header (VENKALO.DAT is being loaded): memory that
  // runs out then has the header written with the statistics loaded again.
  bool loadingStatistics_ = false;
  // Memory held from the start and given back when memory runs out, for
  // the report.
  static constexpr std::size_t kMemoryReserve = 64 * 1024;
  std::unique_ptr<char[]> reserve_;
};

}  // namespace venkalo
