/*
 * Turns the command line, the working directory and two environment variables into the settings a
 * run starts from. Parsing comes first, since the later steps read the parsed options.
 * enterDirectory has to run before mapDrives, because relative drive directories are made absolute
 * against the working directory of that moment. Errors of -C come back as text for the caller,
 * while drive entries are told through Diagnostics.
 */
#include "run/run_setup.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "textio/os_file.h"

namespace venkalo {

namespace {

// False for an entry not of the form X:=DIR, which is told and maps nothing.
bool mapDrive(DriveMap& drives, std::string_view entry, const std::string& from,
              Diagnostics& diagnostics) {
  std::optional<std::pair<char, std::string>> parsed = parseDriveEntry(entry);
  if (!parsed) {
    diagnostics.problem(from, "drive entry " + quotedText(entry) + " is not of the form X:=DIR",
                        "it maps no drive, so the board's paths on its drive may lead elsewhere; "
                        "--strict fails the run");
    return false;
  }
  // Fixed as an absolute path here, so a later change of working directory does not move the
  // drive.
  std::string root = osFiles().absolutePath(parsed->second);
  std::string drive = std::string(1, parsed->first) + ":";
  if (!osFiles().isDirectory(root)) {
    diagnostics.problem(from, drive + " = " + root + " is not a directory",
                        "paths on " + drive + " resolve under it all the same");
  } else {
    diagnostics.detail(from, drive + " = " + root, "paths on " + drive + " resolve under it");
  }
  // Reached for a root that is not a directory too: only an entry that fails to parse gives false.
  drives.map(parsed->first, root, from);
  return true;
}

}  // namespace

Options readCommandLine(int argc, const char* const* argv) {
  // With argc 0 the range is empty instead of starting past argv's end.
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  return parseOptions(args);
}

int tellUsageError(std::string_view error) {
  writeStandardError(usageLine(error));
  return 2;
}

std::string enterDirectory(const Options& options) {
  if (!options.directory) return "";
  const std::string& directory = *options.directory;
  if (!osFiles().isDirectory(directory)) return "-C " + quotedText(directory) + ": not a directory";
  std::string failure;
  if (!osFiles().changeDirectory(directory, failure).done()) {
    return "-C " + quotedText(directory) + ": " + failure;
  }
  return "";
}

DriveMap mapDrives(const Options& options, Diagnostics& diagnostics, bool& entryMalformed) {
  DriveMap drives;
  entryMalformed = false;
  if (std::optional<std::string> variable = osFiles().environmentVariable("VENKALO_DRIVES")) {
    std::string_view entries = *variable;
    while (!entries.empty()) {
      // Without a further ';' find gives npos, and the minimum makes the rest of the text the
      // entry.
      std::size_t end = std::min(entries.find(';'), entries.size());
      std::string_view entry = entries.substr(0, end);
      bool blank = entry.find_first_not_of(" \t") == std::string_view::npos;
      // Only ever set here, so a good entry after a malformed one does not clear it.
      if (!blank && !mapDrive(drives, entry, "VENKALO_DRIVES", diagnostics)) entryMalformed = true;
      // Steps over the ';' as well, but not past the end: for "C:=a;D:=b" it removes 5 characters,
      // then the last 4, which ends the loop.
      entries.remove_prefix(std::min(end + 1, entries.size()));
    }
  }
  // The command line's entries were checked as it was read.
  for (const std::string& entry : options.drives) mapDrive(drives, entry, "--drive", diagnostics);
  return drives;
}

int scanThreads() {
  unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the number is not known; 32 processors give 16 threads.
  int unset = processors == 0 ? 1 : static_cast<int>(std::min<unsigned>(processors, kUsualThreads));
  std::optional<std::string> variable = osFiles().environmentVariable("VENKALO_THREADS");
  // Two characters at most keep the sum below 100, so it cannot overflow; "064" is refused for its
  // length.
  if (!variable || variable->empty() || variable->size() > 2) return unset;
  int threads = 0;
  for (char c : *variable) {
    if (c < '0' || c > '9') return unset;
    threads = threads * 10 + (c - '0');
  }
  // Out of range is not clamped: "65" or "0" falls back to the processor-based number.
  return threads >= 1 && threads <= kMostThreads ? threads : unset;
}

}  // namespace venkalo
