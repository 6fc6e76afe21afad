/*
 * Walks the bytes once, taking a colour code, a line end or a single character at each step. The
 * colour state lasts for the whole scan, so a colour carries over line ends.
 */
#include "view/display_scanner.h"

#include <cstddef>

namespace venkalo::view {
namespace {

// Hands the piece at `pos` to `sink` and gives the position after it.
std::size_t scanPiece(std::string_view bytes, std::size_t pos,
                      ColourState& colours, DisplaySink& sink) {
  if (std::optional<uint8_t> code = colourCodeAt(bytes, pos)) {
    colours.apply(*code);
    return pos + 4;
  }
  if (bytes.substr(pos, 2) == "\r\n") {
    sink.lineEnd("\r\n");
    return pos + 2;
  }
  if (bytes[pos] == '\n') {
    sink.lineEnd("\n");
    return pos + 1;
  }
  // A CR without an LF after it also arrives here, as does an "@" that begins no complete code.
  sink.character(static_cast<unsigned char>(bytes[pos]), colours.current());
  return pos + 1;
}

}  // namespace

void scanDisplayFile(std::string_view bytes, DisplaySink& sink) {
  ColourState colours;
  for (std::size_t pos = 0; pos < bytes.size();) {
    pos = scanPiece(bytes, pos, colours, sink);
  }
  sink.finish();
}

}  // namespace venkalo::view
