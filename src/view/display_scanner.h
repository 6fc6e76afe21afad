// Reads a display file into characters, each with the colour it is shown
// in, and line ends; the colour codes themselves are taken out.
#pragma once

#include <string_view>

#include "view/colour_code.h"

namespace venkalo::view {

// Receives a display file piece by piece; each output form is one sink.
class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  // Any byte that is neither part of a colour code nor of a line end.
  virtual void character(unsigned char byte, Colour colour) = 0;
  // `bytes` is the line end as the file has it: "\r\n" or "\n".
  virtual void lineEnd(std::string_view bytes) = 0;
  // After the last byte.
  virtual void finish() = 0;
};

// Feeds `bytes` to `sink`. "@X" with two hexadecimal digits is a colour code;
// every other "@" text is a character like any other.
void scanDisplayFile(std::string_view bytes, DisplaySink& sink);

}  // namespace venkalo::view
