// The ANSI select-graphic-rendition sequence that shows a screen colour on a
// terminal; ANSI numbers red and blue the other way round from the IBM order.
#pragma once

#include <string>

#include "view/colour_code.h"

namespace venkalo::view {

enum class SgrStyle {
  // Bright foregrounds as 90-97: what today's terminals show as bright.
  kModern,
  // Bright foregrounds as bold (1) with 30-37: what BBS terminals and ANSI
  // renderers understand.
  kClassic,
};

// The ANSI colour number (0-7) of an IBM colour (0-7).
int ansiColourNumber(int ibmColour);

// "\x1b[0;...m": resets, then sets blink, foreground and background.
std::string sgrSequence(Colour colour, SgrStyle style);

}  // namespace venkalo::view
