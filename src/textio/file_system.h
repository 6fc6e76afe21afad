// File-system helpers for DOS names (see dos_path.h): whether a file is
// there, and renaming one; nothing stays open after either.
#pragma once

#include <string_view>

namespace venkalo {

// Whether a file `name` (a DOS name) exists as a regular file.
bool fileExists(std::string_view name);
// Renames `from` to `to` (DOS names), replacing `to`. RunError on failure:
// 53 when `from` is missing, 76 when its directory is, 75 when refused.
void renameFile(std::string_view from, std::string_view to);

}  // namespace venkalo
