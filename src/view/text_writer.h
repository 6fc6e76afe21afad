// Writes a display file as terminal text: UTF-8 or the CP437 bytes kept,
// coloured with ANSI sequences or with the colours left out.
#pragma once

#include <optional>
#include <string>

#include "view/display_scanner.h"

namespace venkalo::view {

enum class TextForm {
  kAnsi,       // UTF-8 glyphs, modern ANSI colours, LF line ends
  kAnsiCp437,  // the bytes as they are, classic ANSI colours, line ends kept
  kPlain,      // UTF-8 glyphs, no colour, LF line ends
};

// A colour sequence is written only before a character whose colour differs
// from the one shown; the colour is reset before every line end and at the
// end, so that no colour spills into the rest of the terminal line.
class TextWriter : public DisplaySink {
 public:
  TextWriter(TextForm form, std::string& out) : form_(form), out_(out) {}

  void character(unsigned char byte, Colour colour) override;
  void lineEnd(std::string_view bytes) override;
  void finish() override;

 private:
  void resetColour();

  TextForm form_;
  std::string& out_;
  std::optional<Colour> shown_;  // nothing: the terminal's own colours
};

}  // namespace venkalo::view
