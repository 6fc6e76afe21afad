// Display-file colour codes: "@X" and two hexadecimal digits, background
// first, foreground second, with "@X00" saving and "@XFF" restoring a colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace venkalo::view {

// A screen attribute in the IBM PC order: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey; 8-F the bright foregrounds, or
// for the background the same colour blinking.
struct Colour {
  uint8_t attribute;

  int background() const { return (attribute >> 4) & 0x07; }
  bool blinks() const { return (attribute & 0x80) != 0; }
  int foreground() const { return attribute & 0x0F; }  // 0-15
  bool operator==(const Colour&) const = default;
};

// Light grey on black: the colour at the start of every file.
inline constexpr Colour kStartColour{0x07};

// The two digits of the colour code at `pos` ("@X1F" gives 0x1F), or nothing
// when `text` holds no complete code there. The digits may be upper or lower
// case; the X must be a capital.
std::optional<uint8_t> colourCodeAt(std::string_view text, std::size_t pos);

// The colour in force while a file is read.
class ColourState {
 public:
  // 0x00 saves the current colour, 0xFF restores the one last saved (the
  // start colour before any save); any other code becomes the colour.
  void apply(uint8_t code);
  Colour current() const { return current_; }

 private:
  Colour current_ = kStartColour;
  Colour saved_ = kStartColour;
};

}  // namespace venkalo::view
