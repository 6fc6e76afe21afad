#include "run/run_driver.h"

#include "report/ranking.h"
#include "textio/console.h"
#include "textio/number_text.h"
#include "textio/run_error.h"

namespace venkalo {

RunDriver::RunDriver(std::FILE* out) : report_(out) {}

int RunDriver::run() {
  clearScreen();
  stage_ = RecoveryStage::kOpeningConfiguration;
  Step step = Step::kConfiguration;
  while (step != Step::kEnd) {
    try {
      step = runFrom(step);
    } catch (const RunError&) {
      step = recover();
    }
  }
  try {
    channels_.closeAllChannels();
  } catch (const RunError&) {
    // The run ends all the same.
  }
  report_.flush();
  return 0;
}

// The steps of the run from `step` on; each reading phase ends by a RunError.
RunDriver::Step RunDriver::runFrom(Step step) {
  switch (step) {
    case Step::kConfiguration:
      readConfiguration(channels_, config_, stage_);
    case Step::kStatistics:
      stage_ = RecoveryStage::kLoadingStatistics;
      loadStatistics(channels_, table_, load_);
    case Step::kHeader:
      stage_ = RecoveryStage::kNodes;
      printReportHeader(report_, config_.nodeRange, config_.startDate);
      nodeCount_ = roundToInteger(config_.nodeCount);
      nodeNumber_ = 0;
      [[fallthrough]];
    case Step::kNextNode:
      while (nextNode() == Step::kNextNode) {
        scanCallerLog(channels_, config_.basePath, nodeNumber_, scan_, table_);
      }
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
  printReportTable(report_, table_, config_.exclusionList(), totals_);
  report_.flush();
  saveStatistics(channels_, table_, load_);
}

RunDriver::Step RunDriver::recover() {
  if (stage_ == RecoveryStage::kOpeningConfiguration) {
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
    case RecoveryStage::kReadingConfiguration: return Step::kStatistics;
    case RecoveryStage::kLoadingStatistics: return Step::kHeader;
    default: return reportStarted_ ? Step::kEnd : Step::kNextNode;
  }
}

}  // namespace venkalo
