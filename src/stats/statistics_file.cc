#include "stats/statistics_file.h"

namespace venkalo {}  // namespace venkalo
