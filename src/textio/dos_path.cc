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

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// Where the components of a name start: a mapped drive's root, this file
// system's root, or (empty) the current directory. `name` loses its letter.
const DriveMap::Drive* driveOf(std::string_view& name, const DriveMap& drives) {
  if (hasDrive(name)) {
    const DriveMap::Drive* drive = drives.find(name[0]);
    name.remove_prefix(2);
    return drive;
  }
  if (!name.empty() && name.front() == '\\') return drives.find('C');
  return nullptr;
}

bool isSystemSeparator(char c) { return c == '/' || (c == '\\' && osFiles().resolvesDosNames()); }

// A lookup that the system refused is no "no such entry": the name may well
// be there.
[[noreturn]] void raiseLookupError(const OsAnswer& answer) {
  throw RunError(errorNumberFor(answer, FileAccess::kInput), answer.reason, SystemStep::kOpening);
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperByte(c);
  return upper;
}

// The entries of `directory` by their names in capitals; of several names
// alike, the smallest in byte order, so the choice does not depend on the
// order in which the directory lists them. Nothing when the directory is
// not there; one that cannot be listed raises, when `strict`.
std::optional<std::unordered_map<std::string, std::string>> listing(const std::string& directory,
                                                                    bool strict) {
  std::vector<std::string> names;
  OsAnswer answer = osFiles().listDirectory(directory, names);
  if (answer.absent()) return std::nullopt;
  if (!answer.done()) {
    if (strict) raiseLookupError(answer);
    return std::nullopt;
  }
  std::unordered_map<std::string, std::string> entries;
  for (std::string& name : names) {
    auto [entry, added] = entries.try_emplace(upperCase(name), name);
    if (!added && name < entry->second) entry->second = std::move(name);
  }
  return entries;
}

// The entry of `directory` whose name equals `component` ignoring case: from
// the listing held, when there is one.
std::optional<std::string> entryIgnoringCase(const std::string& directory,
                                             std::string_view component, bool strict) {
  std::string upper = upperCase(component);
  if (ListingCache* held = ListingCache::current()) {
    const std::string* entry = held->find(directory, upper, [&] { return listing(directory, strict); });
    if (entry == nullptr) return std::nullopt;
    return *entry;
  }
  std::optional<std::unordered_map<std::string, std::string>> entries = listing(directory, strict);
  if (!entries) return std::nullopt;
  auto entry = entries->find(upper);
  if (entry == entries->end()) return std::nullopt;
  return entry->second;
}

// The spelling of `component` inside `directory`: the exact name when it
// exists, else an entry that differs only in case. `exists` turns false when
// neither is there, so later components need no search.
std::string matchComponent(const std::string& directory, std::string_view component,
                           bool strict, bool& exists) {
  FileStatus status;
  OsAnswer answer = osFiles().linkStatus(joinedPath(directory, component), status);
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

// `path` with each "/" put as "\\", the one separator of a system that
// takes DOS names.
std::string withBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The components of a path under a drive's root as DOS takes them: "."
// stands for the directory it is in, and ".." for the one above, but never
// above the root (DOS stays there), so no name leaves the drive's directory.
std::vector<std::string_view> withinRoot(const std::vector<std::string_view>& components) {
  std::vector<std::string_view> kept;
  for (std::string_view component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  return kept;
}

// A system that takes DOS names itself finds a name as it is given; only a
// mapped drive letter (or a leading backslash, when C: is mapped) is put in
// place of its root. Its separators are all backslashes, so a path in a
// message or a saved record reads as that system writes paths.
std::string namedOnTheSystem(std::string_view name, const DriveMap& drives) {
  std::string_view rest = name;
  const DriveMap::Drive* drive = driveOf(rest, drives);
  if (!drive) return withBackslashes(std::string(name));
  std::string path = withBackslashes(drive->root);
  for (std::string_view component : withinRoot(componentsOf(rest))) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += component;
  }
  return path;
}

std::string resolvedPath(std::string_view name, const DriveMap& drives, bool strict) {
  if (osFiles().resolvesDosNames()) return namedOnTheSystem(name, drives);
  const DriveMap::Drive* drive = driveOf(name, drives);
  std::string path = drive                                          ? drive->root
                     : !name.empty() && isSeparator(name.front()) ? "/"
                                                                    : "";
  bool exists = true;
  std::vector<std::string_view> components = componentsOf(name);
  if (drive) components = withinRoot(components);
  for (std::string_view component : components) {
    path = joinedPath(path, exists ? matchComponent(path, component, strict, exists)
                                   : std::string(component));
  }
  if (!name.empty() && isSeparator(name.back()) && path.back() != '/') path += '/';
  return path;
}

// What a system that resolves DOS names did with a name that no mapping
// changed: `rest` is the name after its drive letter, `drive` that letter.
std::string systemResolution(std::string_view rest, bool letter, const std::string& drive) {
  // Whether the board's drive is another folder here is not known: it is
  // said as a condition.
  std::string mapping = " (if the board's " + drive + " is another folder on this computer, map it with --drive " +
                        drive + "=DIR)";
  if (letter) return "looked for by Windows on this computer's drive " + drive + " as named" + mapping;
  if (!rest.empty() && isSeparator(rest.front())) {
    return "looked for by Windows from the root of the run's drive" + mapping;
  }
  return "looked for by Windows in the run's directory";
}

}  // namespace

std::string folderOfPath(std::string_view path) {
  std::size_t at = path.size();
  while (at > 0 && !isSystemSeparator(path[at - 1])) at--;
  return std::string(path.substr(0, at));
}

std::string joinedPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !isSystemSeparator(path.back())) path += '/';
  path += name;
  return path;
}

ListingCache::ListingCache() : previous_(current_) { current_ = this; }

ListingCache::~ListingCache() { current_ = previous_; }

bool isBadFileName(std::string_view name) {
  if (name.empty()) return true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (std::strchr("*?\"<>|", c) != nullptr) return true;
  }
  return false;
}

const DriveMap::Drive* DriveMap::find(char letter) const {
  if (!isLetter(letter)) return nullptr;
  const Drive& drive = drives[static_cast<std::size_t>(upperByte(letter) - 'A')];
  return drive.root.empty() ? nullptr : &drive;
}

void DriveMap::map(char letter, std::string root, std::string from) {
  if (!isLetter(letter)) return;
  drives[static_cast<std::size_t>(upperByte(letter) - 'A')] = {std::move(root), std::move(from)};
}

// Blanks around the entry and around its "=" are no part of the letter or
// of DIR.
std::optional<std::pair<char, std::string>> parseDriveEntry(std::string_view entry) {
  auto trimmed = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  };
  std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view drive = trimmed(entry.substr(0, equals));
  std::string_view directory = trimmed(entry.substr(equals + 1));
  if (drive.size() != 2 || !hasDrive(drive) || directory.empty()) return std::nullopt;
  return std::pair(static_cast<char>(upperByte(drive[0])), std::string(directory));
}

std::string resolveDosPath(std::string_view name, const DriveMap& drives) {
  return resolvedPath(name, drives, false);
}

std::string lookUpDosPath(std::string_view name, const DriveMap& drives) {
  return resolvedPath(name, drives, true);
}

std::string resolutionOf(std::string_view name, const DriveMap& drives) {
  std::string_view rest = name;
  bool letter = hasDrive(name);
  std::string drive = letter ? std::string(1, static_cast<char>(upperByte(name[0]))) + ":" : "C:";
  std::string missing = "no drive mapping for " + drive + ", which --drive " + drive + "=DIR gives";
  if (const DriveMap::Drive* mapped = driveOf(rest, drives)) {
    std::string root = osFiles().resolvesDosNames() ? withBackslashes(mapped->root) : mapped->root;
    return "resolved under " + drive + " = " + root + ", from " + mapped->from;
  }
  if (osFiles().resolvesDosNames()) return systemResolution(rest, letter, drive);
  if (letter) return "resolved with " + drive + " dropped: " + missing;
  if (!rest.empty() && rest.front() == '\\') return "resolved from the root: " + missing;
  if (!rest.empty() && isSeparator(rest.front())) return "resolved from the root";
  return "resolved in the run's directory";
}

}  // namespace venkalo
