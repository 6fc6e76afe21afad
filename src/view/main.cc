// venkalo-view: shows a display file (CP437 with @X colour codes) on a
// modern screen, as ANSI text, CP437 ANSI, HTML or plain text.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "textio/os_file.h"
#include "view/screen_output.h"
#include "view/view_options.h"
#include "view/view_program.h"
#include "view/view_system.h"

int main(int argc, char** argv) {
  venkalo::view::useBinaryStandardStreams();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args = venkalo::osFiles().commandLineArguments(argc, argv);
  if (!venkalo::view::screenIsConsole()) {
    return venkalo::view::runView(args, std::cin, std::cout, std::cerr);
  }
  // A console takes characters: the whole text is made first, then given
  // to it as such.
  std::ostringstream text;
  int status = venkalo::view::runView(args, std::cin, text, std::cerr);
  bool cp437 = venkalo::view::parseOptions(args).options.form == venkalo::view::OutputForm::kAnsiCp437;
  if (!venkalo::view::writeToConsole(text.str(), cp437)) {
    std::cerr << "venkalo-view: cannot write the output\n";
    return 1;
  }
  return status;
}
