// Where the viewer's text goes when standard output is a console that takes
// characters rather than bytes (a Windows console): the text is given to it
// as wide characters, whatever the console's code page, with its colour
// sequences taken as such. Elsewhere standard output takes the bytes.
#pragma once

#include <string_view>

namespace venkalo::view {

// Whether standard output is such a console (never on POSIX).
bool screenIsConsole();

// Writes `text` to that console: UTF-8, or with `cp437` the CP437 bytes of
// the --cp437 form. Escape-sequence processing is turned on for the write
// where the console has it, and the console's mode put back after. False
// when the console took not all of it.
bool writeToConsole(std::string_view text, bool cp437);

}  // namespace venkalo::view
