// The Unicode glyph of every code-page-437 byte, as a DOS screen shows it,
// and the UTF-8 form in which the viewer writes it.
#pragma once

#include <string>

namespace venkalo::view {

// The screen glyph of `byte`: 0x01-0x1F are the symbols (smileys, arrows,
// notes), 0x00 a blank, 0x7F the house, 0x80-0xFF letters, boxes and blocks.
char32_t glyphOf(unsigned char byte);

// Appends `code` to `out` in UTF-8.
void appendUtf8(std::string& out, char32_t code);

// Appends `byte` as it is displayed: a tab stays a tab, every other byte
// becomes its glyph in UTF-8. Line ends are handled before this.
void appendCharacter(std::string& out, unsigned char byte);

}  // namespace venkalo::view
