// For tests: VENKALO.POS read from bytes in memory, all at once, as a run
// reads its file piece by piece with PositionFileReader.
#pragma once

#include <string_view>

#include "stats/position_file.h"

namespace venkalo::test {

inline PositionFile parsePositionFile(std::string_view bytes) {
  PositionFileReader reader;
  reader.add(bytes);
  return reader.finish();
}

}  // namespace venkalo::test
