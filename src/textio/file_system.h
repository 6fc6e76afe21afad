// File-system helpers for DOS names (see dos_path.h): renaming a file;
// nothing stays open after it.
#pragma once

#include <string_view>

namespace venkalo {

// Renames `from` to `to` (DOS names), replacing `to`. RunError on failure:
// 53 when `from` is missing, 76 when its directory is, 75 when refused.
void renameFile(std::string_view from, std::string_view to);

}  // namespace venkalo
