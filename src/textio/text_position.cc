/*
 * Turns positions counted from 1 into string_view offsets.
 */
#include "textio/text_position.h"

#include "textio/run_error.h"

namespace venkalo {

std::size_t positionOf(std::string_view text, char c) {
  std::size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view charsAt(std::string_view text, std::ptrdiff_t start, std::ptrdiff_t count) {
  if (count < 0) throw RunError(kIllegalFunctionCall);
  // Must come before the cast: start 0 would otherwise wrap to a huge offset and give an empty
  // result.
  if (start < 1) start = 1;
  auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(count));
}

}  // namespace venkalo
