// How a DOS file name meets this file system: backslashes are separators, a
// drive letter is mapped to a directory or dropped, and each component is
// matched ignoring case.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <unordered_map>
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
// Blanks and tabs around the entry and around its "=" are taken away.
std::optional<std::pair<char, std::string>> parseDriveEntry(std::string_view entry);

// The folder of the system path `path`, with the separator that ends it
// ("" when it has none: the working directory), and `name` put in `folder`
// ("/" between them unless the folder is empty or ends in a separator).
// Separators are this system's: "/", and "\\" too on a system that takes
// DOS names itself.
std::string folderOfPath(std::string_view path);
std::string joinedPath(std::string_view folder, std::string_view name);

// Two ways to a DOS name's path, for two uses: resolveDosPath names a file
// (in a message, a saved record) and never fails; lookUpDosPath finds the
// file to open it, and raises when the system refuses a lookup on the way.
//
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

// While one lives, the lookups of DOS names list each directory once and
// keep what the listing held; a run holds one from its start to its end, so
// a board of many nodes is not listed again for each. A name is still looked
// up afresh first, so a file made under that name meanwhile is found. Without
// one, each lookup lists the directory again. Each thread holds its own: one
// made on a thread serves that thread's lookups only.
class ListingCache {
 public:
  ListingCache();   // the lookups use this one
  ~ListingCache();  // and the one held before it again
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // The entry of the listing of `directory` that is `upperName` in capitals,
  // the smallest in byte order of several; null when the listing has none.
  // `list` lists the directory when it is not held yet, and answers whether
  // it could; one that could not is not kept.
  template <class List>
  const std::string* find(const std::string& directory, const std::string& upperName, List list);

  static ListingCache* current() { return current_; }

 private:
  std::map<std::string, std::unordered_map<std::string, std::string>> listings_;
  ListingCache* previous_;
  static inline thread_local ListingCache* current_ = nullptr;
};

template <class List>
const std::string* ListingCache::find(const std::string& directory, const std::string& upperName,
                                      List list) {
  auto held = listings_.find(directory);
  if (held == listings_.end()) {
    std::optional<std::unordered_map<std::string, std::string>> listing = list();
    if (!listing) return nullptr;
    held = listings_.emplace(directory, std::move(*listing)).first;
  }
  auto entry = held->second.find(upperName);
  return entry == held->second.end() ? nullptr : &entry->second;
}

// How resolveDosPath took `name`, for a diagnostic: "resolved under C: =
// DIR, from --drive", "resolved with C: dropped: no drive mapping for C:,
// which --drive C:=DIR gives", "resolved from the root", "resolved in the
// run's directory". A system that takes DOS names says what it did with an
// unmapped name: "looked for by Windows on this computer's drive C: as
// named (if the board's C: is another folder on this computer, map it with
// --drive C:=DIR)".
std::string resolutionOf(std::string_view name, const DriveMap& drives);

}  // namespace venkalo
