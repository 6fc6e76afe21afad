#include "report/report_stream.h"

namespace venkalo {}  // namespace venkalo
