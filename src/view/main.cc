// venkalo-view: shows a display file (CP437 with @X colour codes) on a
// modern screen, as ANSI text, CP437 ANSI, HTML or plain text.
#include <iostream>
#include <string>
#include <vector>

#include "view/view_program.h"
#include "view/view_system.h"

int main(int argc, char** argv) {
  venkalo::view::useBinaryStandardStreams();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return venkalo::view::runView(args, std::cin, std::cout, std::cerr);
}
