#include "textio/dos_path.h"

#include <cstring>
#include <optional>
#include <vector>

#include "textio/ascii.h"
#include "textio/open_file.h"
#include "textio/os_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  }
  return true;
}

std::string_view withoutDrive(std::string_view name) {
  if (name.size() >= 2 && isLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
  return name;
}

std::string joined(const std::string& directory, std::string_view component) {
  if (directory.empty()) return std::string(component);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += component;
  return path;
}

// A lookup that the system refused is no "no such entry": the name may well
// be there.
[[noreturn]] void raiseLookupError(const OsAnswer& answer) {
  throw RunError(errorNumberFor(answer, FileAccess::kInput), answer.reason, SystemStep::kOpening);
}

// The entry of `directory` whose name equals `component` ignoring case; of
// several, the smallest in byte order, so the choice does not depend on the
// order in which the directory lists them. A directory that is not there
// has none; one that cannot be listed raises, when `strict`.
std::optional<std::string> entryIgnoringCase(const std::string& directory,
                                             std::string_view component, bool strict) {
  std::vector<std::string> names;
  OsAnswer answer = osFiles().listDirectory(directory, names);
  if (answer.absent()) return std::nullopt;
  if (!answer.done()) {
    if (strict) raiseLookupError(answer);
    return std::nullopt;
  }
  std::optional<std::string> found;
  for (const std::string& candidate : names) {
    if (!sameIgnoringCase(candidate, component)) continue;
    if (!found || candidate < *found) found = candidate;
  }
  return found;
}

// The spelling of `component` inside `directory`: the exact name when it
// exists, else an entry that differs only in case. `exists` turns false when
// neither is there, so later components need no search.
std::string matchComponent(const std::string& directory, std::string_view component,
                           bool strict, bool& exists) {
  FileStatus status;
  OsAnswer answer = osFiles().linkStatus(joined(directory, component), status);
  if (answer.done()) return std::string(component);
  if (!answer.absent() && strict) raiseLookupError(answer);
  std::optional<std::string> entry = entryIgnoringCase(directory, component, strict);
  exists = entry.has_value();
  return entry ? *entry : std::string(component);
}

// The non-empty components between separators.
std::vector<std::string_view> componentsOf(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (end > start) components.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

bool isBadFileName(std::string_view name) {
  if (name.empty()) return true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (std::strchr("*?\"<>|", c) != nullptr) return true;
  }
  return false;
}

namespace {

std::string resolvedPath(std::string_view name, bool strict) {
  if (osFiles().takesDosNames()) return std::string(name);
  name = withoutDrive(name);
  std::string path = !name.empty() && isSeparator(name.front()) ? "/" : "";
  bool exists = true;
  for (std::string_view component : componentsOf(name)) {
    path = joined(path, exists ? matchComponent(path, component, strict, exists)
                               : std::string(component));
  }
  if (!name.empty() && isSeparator(name.back()) && path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string resolveDosPath(std::string_view name) { return resolvedPath(name, false); }

std::string lookUpDosPath(std::string_view name) { return resolvedPath(name, true); }

}  // namespace venkalo
