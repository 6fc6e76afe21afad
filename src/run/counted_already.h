// What tells a plain run that the logs it reads were probably counted
// already: VENKALO.DAT changed while the run waited for the board's lock,
// or a log last changed before VENKALO.DAT was. These only look; the
// driver answers and the teller tells.
#pragma once

#include <optional>
#include <string>

#include "textio/os_file.h"

namespace venkalo {

// VENKALO.DAT as it stands now; none when it is absent. A look that failed
// also gives none, and sets `unknown`: it says nothing either way.
std::optional<FileStatus> statisticsStatus(bool& unknown);

// Whether VENKALO.DAT is another file, of another size or time, or has come
// or gone, between the two looks.
bool changedBetween(const std::optional<FileStatus>& before, const std::optional<FileStatus>& after);

// Whether the file at `path` was last changed before `statistics` was (a
// file that cannot be looked at is not).
bool changedBefore(const std::string& path, const FileStatus& statistics);

}  // namespace venkalo
