/*
 * Folds the run's counts and flags into one yes or no, changing none of them.
 */
#include "run/whole_job.h"

namespace venkalo {

// Three logs found with one refused still gives false.
bool didWholeJob(const JobFacts& facts) {
  const RunRecord& record = facts.record;
  return record.configurationFound && facts.config.nodeCountIsWhole() && record.logsFound > 0 &&
         record.logsRefused == 0 && record.scansStopped == 0 && !facts.load.keepOld &&
         !record.faults.any && !facts.reportFailed && !facts.nodePassedOver;
}

}  // namespace venkalo
