// The POSIX side's part for a run that guards its links: opening a path
// while following only the symbolic links of trusted owners; and the entry
// the user database gives the board's owner.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "textio/os_file_posix.h"

namespace venkalo {
namespace {

// How many links one walk follows before it gives up with ELOOP, as the
// kernel's own path resolution does; a guard against loops, not the limit
// of VENKALO.DAT's chain (kLongestReplacedLinkChain in open_file.h).
constexpr int kMostLinksInOneWalk = 40;

// The components of `path` ahead of `rest`, in order.
void putComponentsFirst(std::string_view path, std::deque<std::string>& rest) {
  std::deque<std::string> components;
  while (!path.empty()) {
    std::size_t end = std::min(path.find('/'), path.size());
    if (end > 0) components.emplace_back(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  rest.insert(rest.begin(), components.begin(), components.end());
}

// The open file `file` under the lowest free number, as open(2) gives it:
// the walk below held directories open while it opened the file.
int lowestNumbered(int file) {
  int lowest = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (lowest < 0 || lowest > file) {
    if (lowest >= 0) ::close(lowest);
    return file;
  }
  ::close(file);
  return lowest;
}

}  // namespace

// open(2) of `path`, but following by hand only the symbolic links that
// root or `owner` owns: each component is opened from the one before it
// without following a link, and a link is read and walked only when its
// owner is trusted. Anyone else's link is refused with EACCES. Flags
// that never follow a last link (O_NOFOLLOW, O_EXCL) keep their own answer.
int openFollowingTrustedLinks(const std::string& path, int flags, unsigned mode, uint32_t owner,
                              bool& refusedLink) {
#ifdef SYS_openat2
  // Fast path: a path without any link opens in one call, with no directory
  // held open on the way. Its fallback, for a path through a link or a
  // kernel without the call, is the walk below.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? static_cast<uint64_t>(mode) : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long opened = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (opened >= 0) return static_cast<int>(opened);
  if (errno != ELOOP && errno != ENOSYS && errno != EPERM && errno != EXDEV) return -1;
#endif
  std::deque<std::string> rest;
  putComponentsFirst(path, rest);
  if (rest.empty() && path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int directory = ::open(path.front() == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return -1;
  if (rest.empty()) rest.emplace_back(".");
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    bool last = rest.empty();
    if (name == "." && !last) continue;
    int next = last ? ::openat(directory, name.c_str(), flags | O_NOFOLLOW, mode)
                    : ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
#ifdef O_PATH
    // A look (O_PATH) with O_NOFOLLOW gives the link itself: here, as for
    // any other open, a link is followed or refused.
    struct stat opened;
    if (next >= 0 && last && (flags & O_PATH) != 0 && ::fstat(next, &opened) == 0 &&
        S_ISLNK(opened.st_mode)) {
      ::close(next);
      next = -1;
      error = ELOOP;
    }
#endif
    if (next >= 0) {
      ::close(directory);
      directory = next;
      continue;
    }
    struct stat info;
    bool followable = !last || (flags & (O_NOFOLLOW | O_EXCL)) == 0;
    if (!followable || (error != ELOOP && error != ENOTDIR) ||
        ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(info.st_mode)) {
      ::close(directory);
      errno = error;
      return -1;
    }
    bool trusted = info.st_uid == 0 || info.st_uid == owner;
    char target[PATH_MAX];
    ssize_t n = !trusted || ++links > kMostLinksInOneWalk
                    ? -1
                    : ::readlinkat(directory, name.c_str(), target, sizeof target);
    if (n <= 0) {
      refusedLink = !trusted;
      error = !trusted ? EACCES : n == 0 ? ENOENT : links > kMostLinksInOneWalk ? ELOOP : errno;
      ::close(directory);
      errno = error;
      return -1;
    }
    std::string_view held(target, static_cast<std::size_t>(n));
    if (held.front() == '/') {
      ::close(directory);
      directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (directory < 0) return -1;
    }
    putComponentsFirst(held, rest);
    if (rest.empty()) rest.emplace_back(".");
  }
  return lowestNumbered(directory);
}

// getpwuid_r tells a missing entry by a null result, a failure by its
// answer; a buffer too small is made larger.
int userDatabaseEntry(uint32_t user, UserEntry& entry) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd found{};
  passwd* result = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(static_cast<uid_t>(user), &found, buffer.data(), buffer.size(),
                               &result)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0) return error;
  if (result == nullptr) return ENOENT;
  entry.user = user;
  entry.group = static_cast<uint32_t>(found.pw_gid);
  int count = 16;
  std::vector<gid_t> groups;
  for (;;) {
    groups.resize(static_cast<std::size_t>(count));
    int asked = count;
    if (::getgrouplist(found.pw_name, found.pw_gid, groups.data(), &count) >= 0) break;
    if (count <= asked) count = asked * 2;
  }
  groups.resize(static_cast<std::size_t>(count));
  entry.groups.assign(groups.begin(), groups.end());
  return 0;
}

}  // namespace venkalo
