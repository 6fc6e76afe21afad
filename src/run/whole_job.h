// Whether a run did its whole job, the rule --strict goes by: judged from
// the plain record of what the run did, before anything is saved, so that
// a night that went wrong changes no file and the next night counts both.
#pragma once

#include "run/configuration.h"
#include "run/run_teller.h"
#include "stats/statistics_file.h"

namespace venkalo {

// What the judgment looks at beyond the run's record.
struct JobFacts {
  const RunRecord& record;
  const Configuration& config;
  const StatisticsLoad& load;
  bool reportFailed = false;    // a write of the report failed
  bool nodePassedOver = false;  // a count-once node passed over for an edit or damage
};

// The run has not done its whole job when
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
bool didWholeJob(const JobFacts& facts);

}  // namespace venkalo
