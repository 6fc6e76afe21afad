// How a DOS file name meets this file system: backslashes are separators, a
// drive letter is mapped to a directory or dropped, and each component is
// matched ignoring case.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace venkalo {

// True when `name` is empty or holds characters that no DOS file name can
// hold (wildcards, control characters, quotes, "<", ">", "|").
bool isBadFileName(std::string_view name);

// Where the roots of drive letters lie on this file system (a DOS box's C:
// is a directory of the host). A letter without a root is not mapped.
struct DriveMap {
  struct Drive {
    std::string root;  // the directory, as this file system names it
    std::string from;  // what mapped it, for diagnostics ("--drive", ...)
  };
  std::array<Drive, 26> drives;  // A: to Z:

  // The drive of `letter` (either case), or null when it is not mapped.
  const Drive* find(char letter) const;
  void map(char letter, std::string root, std::string from);
};

// One "X:=DIR" entry: the letter (upper case) and DIR, or nothing when the
// entry is not of that form (a letter, a colon, "=", a directory not empty).
std::optional<std::pair<char, std::string>> parseDriveEntry(std::string_view entry);

// The path on this file system that `name` denotes. An existing entry whose
// name differs only in case is found; components that do not exist keep the
// spelling given. A drive letter that `drives` maps starts the path at its
// root ("C:CALLER" as "C:\CALLER"), and so does a name that starts with a
// backslash, when C: is mapped; under such a root "." and ".." are taken as
// DOS takes them, and ".." never climbs above the root. Any other drive
// letter is dropped; a name
// that starts with a separator then starts at this file system's root.
// A directory that cannot be read counts as one without the entry: for
// naming a file in a message. A system that takes DOS names itself gets
// `name` as it is, but for a mapped drive's root, and with backslashes for
// every separator.
std::string resolveDosPath(std::string_view name, const DriveMap& drives = {});

// The same path for opening the file: a lookup that the system fails (for a
// reason other than a missing entry) raises a RunError of the system, since
// the entry may well be there.
std::string lookUpDosPath(std::string_view name, const DriveMap& drives = {});

// How resolveDosPath took `name`, for a diagnostic: "resolved under C: =
// DIR, from --drive", "resolved with C: dropped: no drive mapping for C:,
// which --drive C:=DIR gives", "resolved from the root", "resolved in the
// run's directory". A system that takes DOS names says what it did with an
// unmapped name: "looked for by Windows on this computer's drive C: as
// named; ...".
std::string resolutionOf(std::string_view name, const DriveMap& drives);

}  // namespace venkalo
