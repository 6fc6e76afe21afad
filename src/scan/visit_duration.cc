#include "scan/visit_duration.h"

namespace venkalo {}  // namespace venkalo
