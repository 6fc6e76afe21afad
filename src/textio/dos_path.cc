#include "textio/dos_path.h"

#include <cstring>
#include <optional>
#include <vector>

#include "textio/ascii.h"
#include "textio/os_file.h"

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

// The entry of `directory` whose name equals `component` ignoring case; of
// several, the smallest in byte order, so the choice does not depend on the
// order in which the directory lists them.
std::optional<std::string> entryIgnoringCase(const std::string& directory,
                                             std::string_view component) {
  std::vector<std::string> names;
  if (!osFiles().listDirectory(directory, names).done()) return std::nullopt;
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
                           bool& exists) {
  FileStatus status;
  if (osFiles().linkStatus(joined(directory, component), status).done()) {
    return std::string(component);
  }
  std::optional<std::string> entry = entryIgnoringCase(directory, component);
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

std::string resolveDosPath(std::string_view name) {
  name = withoutDrive(name);
  std::string path = !name.empty() && isSeparator(name.front()) ? "/" : "";
  bool exists = true;
  for (std::string_view component : componentsOf(name)) {
    path = joined(path, exists ? matchComponent(path, component, exists)
                               : std::string(component));
  }
  if (!name.empty() && isSeparator(name.back()) && path.back() != '/') path += '/';
  return path;
}

}  // namespace venkalo
