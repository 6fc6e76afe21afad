// RecoveryStage: where a RunError takes the run. Set in the order 0, 1, 3, 2.
#pragma once

namespace venkalo {

enum class RecoveryStage : char {
  kOpeningConfiguration = '0',  // message, then the end of the run
  kReadingConfiguration = '1',  // on with the statistics load
  kLoadingStatistics = '3',     // on with the report header
  kNodes = '2',                 // on with the next node
};

}  // namespace venkalo
