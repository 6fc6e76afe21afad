// A POSIX terminal takes the bytes as they are: standard output is never
// written as a console.
#include "view/screen_output.h"

namespace venkalo::view {

bool screenIsConsole() { return false; }

bool writeToConsole(std::string_view, bool) { return false; }

}  // namespace venkalo::view
