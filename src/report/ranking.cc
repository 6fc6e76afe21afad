#include "report/ranking.h"

namespace venkalo {}  // namespace venkalo
