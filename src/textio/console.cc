// The screen clear: one write of the clear sequence, straight to standard
// output, made only when it is a terminal.
#include "textio/console.h"

#include "textio/os_file.h"

namespace venkalo {

void clearScreen() {
  if (!osFiles().screenIsTerminal()) return;
  osFiles().writeToScreen("\x1b[2J\x1b[H");
}

}  // namespace venkalo
