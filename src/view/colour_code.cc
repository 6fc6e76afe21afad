/*
 * Decodes colour codes and keeps the current and the saved colour.
 */
#include "view/colour_code.h"

namespace venkalo::view {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<uint8_t> colourCodeAt(std::string_view text, std::size_t pos) {
  // The first test guards the subtraction, which is unsigned: pos 9 in a text of 4 would wrap and
  // look like plenty of room.
  if (pos > text.size() || text.size() - pos < 4) return std::nullopt;
  if (text[pos] != '@' || text[pos + 1] != 'X') return std::nullopt;
  int high = hexDigit(text[pos + 2]);
  int low = hexDigit(text[pos + 3]);
  if (high < 0 || low < 0) return std::nullopt;
  // "@X4E" gives 4 * 16 + 14 = 0x4E.
  return static_cast<uint8_t>(high * 16 + low);
}

void ColourState::apply(uint8_t code) {
  if (code == 0x00) {
    saved_ = current_;
  } else if (code == 0xFF) {
    current_ = saved_;
  } else {
    current_ = Colour{code};
  }
}

}  // namespace venkalo::view
