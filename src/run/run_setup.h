// The run's setting, resolved before its first step: the command line, the
// working directory (-C), the environment and the drive map. Nothing here
// opens a file of the board.
#pragma once

#include <string>
#include <string_view>

#include "run/options.h"
#include "textio/diagnostics.h"
#include "textio/dos_path.h"

namespace venkalo {

// The command line (argv[0] is the program's name), read into Options; an
// error is left in Options::error.
Options readCommandLine(int argc, const char* const* argv);

// Tells the usage line for the command-line error `error` on standard
// error; gives the exit status of a command-line error, 2.
int tellUsageError(std::string_view error);

// Makes the directory of -C the working directory, when one is given.
// Returns "" when the run may go on, else the error for the usage line.
std::string enterDirectory(const Options& options);

// Where the drive letters of the board's paths lie: VENKALO_DRIVES, then
// each --drive over it, letter by letter. A relative directory is found from
// the working directory. Each entry is told; a malformed entry of
// VENKALO_DRIVES maps nothing and sets `entryMalformed` (--drive's entries
// are checked with the command line). Blank entries are passed over.
DriveMap mapDrives(const Options& options, Diagnostics& diagnostics, bool& entryMalformed);

// How many threads may scan the nodes' logs: VENKALO_THREADS when it is a
// whole number from 1 to kMostThreads, else as many as the processors, at
// most kUsualThreads.
inline constexpr int kMostThreads = 64;
inline constexpr int kUsualThreads = 16;
int scanThreads();

}  // namespace venkalo
