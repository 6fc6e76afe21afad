#include "textio/file_channel.h"

namespace venkalo {}  // namespace venkalo
