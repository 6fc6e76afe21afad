// Door names as they enter the table or the exclusion list: the report is a
// display file that the board shows to every caller, and callers choose the
// names in the logs.
#pragma once

#include <string>

namespace venkalo {

// Makes `name` safe to show: each byte below 0x20, 0x7F and "@" (which
// starts the board's colour codes and macros) becomes "?". True when it
// changed anything.
bool makeShownSafe(std::string& name);

// The same for a text of the sysop's own, whose "@" codes are meant: only
// the bytes below 0x20 and 0x7F become "?".
bool makeControlBytesSafe(std::string& text);

}  // namespace venkalo
