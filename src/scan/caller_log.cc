#include "scan/caller_log.h"

namespace venkalo {}  // namespace venkalo
