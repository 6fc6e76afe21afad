#include "report/time_text.h"

namespace venkalo {}  // namespace venkalo
