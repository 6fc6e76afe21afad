#include "report/day_count.h"

namespace venkalo {}  // namespace venkalo
