#include "textio/dos_path.h"

namespace venkalo {}  // namespace venkalo
