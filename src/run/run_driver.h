// RunDriver: the whole run as one fixed list of steps. Phases end by a
// RunError; the RecoveryStage alone decides where the run goes on.
#pragma once

#include <cstdint>
#include <cstdio>

#include "report/report_layout.h"
#include "report/report_stream.h"
#include "run/configuration.h"
#include "run/recovery_stage.h"
#include "scan/caller_log.h"
#include "stats/door_table.h"
#include "stats/statistics_file.h"
#include "textio/file_channel.h"

namespace venkalo {

class RunDriver {
 public:
  // The report goes to `out` (standard output in the program).
  explicit RunDriver(std::FILE* out);

  // The run from start-up to its end. Returns the exit status: always 0.
  int run();

  // The door table as the run left it (for checks after a run).
  const DoorTable& table() const { return table_; }

 private:
  // Where the run takes up again: the steps at which a recovery continues.
  enum class Step { kConfiguration, kStatistics, kHeader, kNextNode, kReport, kEnd };

  Step runFrom(Step step);
  Step recover();
  Step nextNode();
  void reportPhase();

  ReportStream report_;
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
};

}  // namespace venkalo
