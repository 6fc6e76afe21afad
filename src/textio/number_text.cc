#include "textio/number_text.h"

namespace venkalo {}  // namespace venkalo
