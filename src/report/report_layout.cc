#include "report/report_layout.h"

namespace venkalo {}  // namespace venkalo
