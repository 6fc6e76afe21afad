// venkalo-view: shows a display file (CP437 with @X colour codes) on a
// modern screen, as ANSI text, CP437 ANSI, HTML or plain text.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "view/view_program.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes as they are: in text mode each LF written would become CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return venkalo::view::runView(args, std::cin, std::cout, std::cerr);
}
