// Text positions: characters counted from 1, a phrase's position is that of
// its first occurrence (0 when absent), and a negative count is an error.
#pragma once

#include <cstddef>
#include <string_view>

namespace venkalo {

// Position (from 1) of the first occurrence of `c` in `text`; 0 if absent.
// Inline, as the scan asks it for each door opening.
inline std::size_t positionOf(std::string_view text, char c) {
  std::size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Raises RunError 5, as charsAt does for a negative count.
[[noreturn]] void failForNegativeCount();

// The `count` characters of `text` at position `start` (from 1): fewer at the
// end of the text, empty when `start` lies beyond it. A negative count raises
// RunError 5. Inline, as the scan asks it for each text it keeps of a line.
inline std::string_view charsAt(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t count) {
  if (count < 0) [[unlikely]] failForNegativeCount();
  if (start < 1) start = 1;
  auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(count));
}

}  // namespace venkalo
