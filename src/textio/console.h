// The display screen: cleared once at start-up, and only when standard output
// is a terminal, so a redirected report receives nothing from the clear.
#pragma once

namespace venkalo {

void clearScreen();

}  // namespace venkalo
