#include "textio/console.h"

#include <unistd.h>

namespace venkalo {

void clearScreen() {
  if (!isatty(STDOUT_FILENO)) return;
  static const char kClear[] = "\x1b[2J\x1b[H";
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kClear, sizeof kClear - 1);
}

}  // namespace venkalo
