// How a DOS file name meets this file system: backslashes are separators, a
// drive letter is dropped, and each component is matched ignoring case.
#pragma once

#include <string>
#include <string_view>

namespace venkalo {

// True when `name` is empty or holds characters that no DOS file name can
// hold (wildcards, control characters, quotes, "<", ">", "|").
bool isBadFileName(std::string_view name);

// The path on this file system that `name` denotes. An existing entry whose
// name differs only in case is found; components that do not exist stay as
// spelling given. "C:" and the like are dropped; a leading separator starts
// at the root. A directory that cannot be read counts as one without the
// entry: for naming a file in a message. A system that takes DOS names
// itself gets `name` as it is.
std::string resolveDosPath(std::string_view name);

// The same path for opening the file: a lookup that the system fails (for a
// reason other than a missing entry) raises a RunError of the system, since
// the entry may well be there.
std::string lookUpDosPath(std::string_view name);

}  // namespace venkalo
