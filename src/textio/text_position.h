// Text positions: characters counted from 1, a phrase's position is that of
// its first occurrence (0 when absent), and a negative count is an error.
#pragma once

#include <cstddef>
#include <string_view>

namespace venkalo {

// Position (from 1) of the first occurrence of `c` in `text`; 0 if absent.
std::size_t positionOf(std::string_view text, char c);

// The `count` characters of `text` at position `start` (from 1): fewer at the
// end of the text, empty when `start` lies beyond it. A negative count raises
// RunError 5.
std::string_view charsAt(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t count);

}  // namespace venkalo
