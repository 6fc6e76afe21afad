// Options: the command line, in GNU form, read into a plain struct that the
// run driver follows. Reading it touches no file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

struct Options {
  bool dryRun = false;   // -n, --dry-run: create, change and remove no file
  bool verbose = false;  // -v, --verbose: a line per node and per load and save
  bool strict = false;   // --strict: exit 1 when the run did not do its whole job
  bool newOnly = false;      // --new-only: count only what the logs gained (no short form)
  bool markCounted = false;  // --mark-counted: remember the logs as counted, count nothing
  bool recountLast = false;  // --recount-last: with --new-only, count the last run's part again
  // --mark-counted=NODES: only these nodes are remembered as counted; the
  // others keep what VENKALO.POS says of them. Empty: every node.
  std::vector<int16_t> markCountedNodes;
  // --count-from-start[=NODES]: with --new-only, these nodes' logs (every
  // node's when the list is empty) are counted from their start, whatever
  // VENKALO.POS says of them.
  bool countFromStart = false;
  std::vector<int16_t> countFromStartNodes;
  std::optional<std::string> output;     // -o FILE, --output FILE: the report into FILE
  bool help = false;     // --help
  bool version = false;  // --version
  std::optional<std::string> directory;  // -C DIR, --directory DIR
  std::vector<std::string> drives;       // --drive X:=DIR, each as given

  // Set for a command-line error (an unknown or ambiguous option, a missing
  // or unwanted argument, any operand): what was wrong, for the usage line.
  std::string error;
};

// The arguments after the program name. Long options may be shortened to
// any prefix that names one option; short options combine ("-nv", "-nCDIR");
// "--" ends the options.
Options parseOptions(std::span<const std::string_view> args);

// The one line of a command-line error: the error and the usage.
std::string usageLine(std::string_view error);

// The --help text and the --version line, for standard output.
std::string helpText();
std::string versionLine();

}  // namespace venkalo
