#include "stats/door_table.h"

namespace venkalo {}  // namespace venkalo
