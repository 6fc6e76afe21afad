#include "textio/field_format.h"

namespace venkalo {}  // namespace venkalo
