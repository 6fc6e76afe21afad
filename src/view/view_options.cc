/*
 * Turns the command line into an output form, a path and the help and version flags, and builds
 * the texts those flags print. parseOptions walks the arguments in order, offering each to
 * takeOption until "--" and handing what that declines to takePath. The helpers share the
 * ParsedOptions and the two seen flags, and report a bad argument by filling the error, which ends
 * the walk.
 */
#include "view/view_options.h"

#include <optional>

#include "program_version.h"
#include "textio/system_line_ends.h"

namespace venkalo::view {
namespace {

std::optional<OutputForm> formOption(const std::string& arg) {
  if (arg == "--ansi") return OutputForm::kAnsi;
  if (arg == "--cp437") return OutputForm::kAnsiCp437;
  if (arg == "--html") return OutputForm::kHtml;
  if (arg == "--plain") return OutputForm::kPlain;
  return std::nullopt;
}

// Takes one option into `parsed`; false when it is not an option.
bool takeOption(const std::string& arg, bool& formSeen, ParsedOptions& parsed) {
  if (arg == "--help" || arg == "-h") {
    parsed.options.help = true;
  } else if (arg == "--version") {
    parsed.options.version = true;
  } else if (std::optional<OutputForm> form = formOption(arg)) {
    // formSeen is needed because the form starts as kAnsi: without it a lone --html would clash
    // with that default. Repeating a form is accepted, so --ansi --ansi passes and --html --plain
    // fails.
    if (formSeen && *form != parsed.options.form) {
      parsed.error = "choose one of --ansi, --cp437, --html and --plain";
    }
    parsed.options.form = *form;
    formSeen = true;
  } else if (arg.size() > 1 && arg[0] == '-') {
    parsed.error = "unknown option '" + arg + "'";
  } else {
    // Reached by plain names and also by a lone "-", whose size of 1 keeps it from being an
    // unknown option.
    return false;
  }
  return true;
}

void takePath(const std::string& arg, bool& pathSeen, ParsedOptions& parsed) {
  // The flag, not an empty path, marks that a file was given, so an empty argument counts as one
  // too.
  if (pathSeen) parsed.error = "only one file at a time ('" + arg + "' is one too many)";
  parsed.options.path = arg;
  pathSeen = true;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  bool formSeen = false, pathSeen = false, optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (optionsEnded || !takeOption(arg, formSeen, parsed)) {
      takePath(arg, pathSeen, parsed);
    }
    // Checked after each argument so that the first error is the one reported, even after --help.
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

std::string helpText() {
  return withSystemLineEnds(
      "Usage: venkalo-view [FORM] [FILE]\n"
      "Shows a PCBoard display file (CP437 text with @X colour codes) on a\n"
      "modern screen. FILE is read from standard input when absent or '-'.\n"
      "\n"
      "Forms:\n"
      "  --ansi    UTF-8 text with ANSI colour sequences (the default)\n"
      "  --cp437   ANSI colour sequences with the CP437 bytes kept, for ANSI\n"
      "            terminals, BBS tools and ANSI-to-image renderers\n"
      "  --html    a standalone HTML page\n"
      "  --plain   UTF-8 text with the colour codes removed\n"
      "  --help    show this text\n"
      "  --version show the version\n"
      "\n"
      "@Xbf sets background b and foreground f (hexadecimal, IBM colour\n"
      "order; 8-F: blinking background, bright foreground). @X00 saves the\n"
      "colour, @XFF restores it. Every other @ text is shown as it stands.\n"
      "Exit status: 0 on success, 1 when the file cannot be read or the\n"
      "output cannot be written, 2 for a bad command line.\n");
}

std::string versionText() {
  return withSystemLineEnds("venkalo-view " + std::string(kProgramVersion) + "\n");
}

}  // namespace venkalo::view
