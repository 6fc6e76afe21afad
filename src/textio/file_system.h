// File-system helpers for DOS names (see dos_path.h): copying a file, and
// clearing away what a dead run left; nothing stays open after.
#pragma once

#include <string_view>

namespace venkalo {

// Writes a new file `to` holding the bytes of the regular file `from`, with
// its permission bits, owner and group, renamed into place once complete:
// a `to` that is a link is replaced by the file, never written through. Any
// failure leaves `to` as it was (the RunError names a new file that could
// not be removed).
void copyFile(std::string_view from, std::string_view to);

// Removes the new files that a replacement of `name` or a copy onto `name`
// leaves beside `name` when a run dies; never those beside a link's target.
// For a holder of the board's lock only. Best effort: what cannot be
// removed stays.
void removeLeftovers(std::string_view name);

}  // namespace venkalo
