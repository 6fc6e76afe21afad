// The POSIX side of OsFiles: how this system's errno values fall into the
// answer categories. Only the POSIX side and its tests include this.
#pragma once

#include "textio/os_file.h"

namespace venkalo {

// The answer for a call that failed with errno value `error`.
OsAnswer answerForErrno(int error);

}  // namespace venkalo
