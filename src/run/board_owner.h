// The rights a run works with: one started by root in a board directory
// that another user owns takes that user's before it touches the board.
// Requires the working directory to be the board's; comes before the drive
// map and before any file of the board is opened.
#pragma once

#include "textio/diagnostics.h"

namespace venkalo {

// Takes the directory owner's rights when the run is root and the owner is
// another user, and tells it as a detail; names each board file the owner
// then cannot open. Gives false when the rights could not be settled: that
// is told, and the run must read and write nothing.
bool assumeBoardOwner(Diagnostics& diagnostics);

}  // namespace venkalo
