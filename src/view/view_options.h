// The viewer's command line: one output form, at most one file, or --help
// or --version.
#pragma once

#include <string>
#include <vector>

#include "view/render.h"

namespace venkalo::view {

struct ViewOptions {
  OutputForm form = OutputForm::kAnsi;
  std::string path;  // empty or "-": standard input
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  ViewOptions options;
  std::string error;  // empty when the command line is good
};

// `args` are the arguments after the program name. "--" ends the options.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The texts that --help and --version print, their lines ended as the
// system's text files end theirs.
std::string helpText();
std::string versionText();

}  // namespace venkalo::view
