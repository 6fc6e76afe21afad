/*
 * Rewrites bare LFs in one pass, or copies the text unchanged.
 */
#include "textio/system_line_ends.h"

namespace venkalo {

std::string withSystemLineEnds(std::string_view text) {
  if (kSystemLineEnd == "\n") return std::string(text);  // the fast path: nothing to change
  std::string lines;
  // Room for one added CR per 32 bytes; beyond that it grows.
  lines.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      lines += kSystemLineEnd;
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace venkalo
