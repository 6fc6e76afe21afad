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

}  // namespace venkalo
