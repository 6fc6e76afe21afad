// RecoveryStage: where a RunError takes the run. The driver sets each stage
// as the run reaches its step (readConfiguration sets stage 1 once
// VENKALO.CFG is open), and its recovery reads it after a RunError:
//
//   '0' opening VENKALO.CFG     the sysop is told, the report says the file
//                               is not found, and the run ends
//   '1' reading VENKALO.CFG     on with the statistics load
//   '3' loading VENKALO.DAT     on with the report's header
//   '2' the nodes and after     on with the next node; from the ranking on
//                               (the table, the save), the run ends
//
// A run passes them in the order listed, so 3 comes before 2. The values
// are only the stages' numbers, as the comments name them: no code orders
// stages or reckons with the values.
#pragma once

namespace venkalo {

enum class RecoveryStage : char {
  kOpeningConfiguration = '0',
  kReadingConfiguration = '1',
  kLoadingStatistics = '3',
  kNodes = '2',
};

}  // namespace venkalo
