#include "run/count_mode.h"

#include "run/count_once.h"
#include "textio/whole_file.h"

namespace venkalo {

// A VENKALO.POS left by count-once runs is told of, and left as it is.
void PlainCount::beforeLoad(int) {
  if (fileExists(kPositionFileName)) teller_.tellPositionFileUnused();
}

}  // namespace venkalo
