/*
 * Turns a screen colour into one ANSI sequence, translating the IBM colour numbers through a table
 * and expressing brightness in the way the style asks for.
 */
#include "view/sgr_sequence.h"

namespace venkalo::view {

int ansiColourNumber(int ibmColour) {
  // The table swaps the lowest and highest of the three bits: 1 becomes 4, and 3 (011) becomes 6
  // (110).
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The mask drops the bright bit, so 12 is looked up as 4 and gives 1.
  return kAnsi[ibmColour & 0x07];
}

std::string sgrSequence(Colour colour, SgrStyle style) {
  bool bright = colour.foreground() >= 8;
  std::string foreground = std::to_string(ansiColourNumber(colour.foreground()));
  std::string sequence = "\x1b[0";
  if (bright && style == SgrStyle::kClassic) sequence += ";1";
  if (colour.blinks()) sequence += ";5";
  // Foreground 15 becomes 97 in the modern style, and 37 after the bold 1 in the classic one.
  sequence += (bright && style == SgrStyle::kModern ? ";9" : ";3") + foreground;
  sequence += ";4" + std::to_string(ansiColourNumber(colour.background()));
  return sequence + "m";
}

}  // namespace venkalo::view
