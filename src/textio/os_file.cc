#include "textio/os_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "textio/run_error.h"

namespace venkalo {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kNewNameAttempts = 100;

ErrorNumber otherCause(FileAccess access) {
  return access == FileAccess::kInput ? kFileNotFound : kPathFileAccessError;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> linkTarget(const std::string& path) {
  char buffer[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  if (n <= 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

// A relative link is read from the directory that holds the link.
std::string followed(const std::string& link, const std::string& target) {
  if (target.front() == '/') return target;
  std::size_t slash = link.rfind('/');
  return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// The old file that a replacement replaces, if there is one: it must be a
// regular file that this process could write in place.
std::optional<struct stat> replacedFile(const std::string& target) {
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    raiseOpenError(errno, FileAccess::kOutput, target);
  }
  if (!S_ISREG(info.st_mode)) throw RunError(kPathFileAccessError);
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    raiseOpenError(errno, FileAccess::kOutput, target);
  }
  return info;
}

// The directory entry of a renamed file is made durable too. The rename has
// happened either way, so a failure here changes nothing.
void syncDirectoryOf(const std::string& path) {
  int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

// The identity of the open file `fd`; anything but a regular file (a FIFO,
// a device, a directory) is refused with 75.
FileIdentity regularIdentity(int fd, FileAccess access) {
  struct stat info;
  if (fstat(fd, &info) != 0) throw RunError(errorNumberFor(errno, access));
  if (!S_ISREG(info.st_mode)) throw RunError(kPathFileAccessError);
  return FileIdentity{info.st_dev, info.st_ino};
}

// Files are opened without blocking so that a FIFO cannot hang the run; a
// regular file reads and writes the same either way, so a failure to clear
// the flag changes nothing.
void clearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Refuses, before anything is opened, an existing name that is not a regular
// file: opening a device may already do something.
void refuseNonRegular(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throw RunError(kPathFileAccessError);
  }
}

}  // namespace

int16_t errorNumberFor(int error, FileAccess access) {
  bool output = access == FileAccess::kOutput;
  bool transfer = access == FileAccess::kTransfer;
  switch (error) {
    case ENOENT: return transfer ? kPathFileAccessError : kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EBUSY: case ETXTBSY: case EAGAIN: return kPermissionDenied;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return kPermissionDenied;
#endif
    case EACCES: case EPERM: case EROFS: case EISDIR: case ENXIO: case ELOOP:
      return kPathFileAccessError;
    case EIO: return kDeviceIoError;
    case EMFILE: case ENFILE: return output ? kTooManyFiles : otherCause(access);
    case ENOSPC: case EDQUOT: return output ? kTooManyFiles : transfer ? kDiskFull : otherCause(access);
    case EFBIG: return transfer ? kDiskFull : otherCause(access);
    case ENAMETOOLONG: case EINVAL: return transfer ? kPathFileAccessError : kBadFileName;
  }
  return otherCause(access);
}

void raiseOpenError(int error, FileAccess access, const std::string& path) {
  if (error == ENOENT && !isDirectory(directoryOf(path))) throw RunError(kPathNotFound);
  throw RunError(errorNumberFor(error, access));
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string finalTarget(const std::string& path) {
  std::string name = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::optional<std::string> target = linkTarget(name);
    if (!target) return name;
    name = followed(name, *target);
  }
  throw RunError(kPathFileAccessError);
}

OpenFile OpenFile::forInput(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) raiseOpenError(errno, FileAccess::kInput, path);
  OpenFile file(fd);
  file.identity_ = regularIdentity(fd, FileAccess::kInput);
  clearNonBlocking(fd);
  return file;
}

OpenFile OpenFile::forOutput(const std::string& path) {
  refuseNonRegular(path);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) raiseOpenError(errno, FileAccess::kOutput, path);
  OpenFile file(fd);
  file.identity_ = regularIdentity(fd, FileAccess::kOutput);
  clearNonBlocking(fd);
  return file;
}

OpenFile OpenFile::forReplace(const std::string& path) {
  std::string target = finalTarget(path);
  std::optional<struct stat> old = replacedFile(target);
  OpenFile file = createNew(target, old ? old->st_mode & 0777 : 0666);
  file.target_ = target;
  if (old) file.adoptMode(*old);
  return file;
}

// A new file beside `target` that never reuses an existing name, nor follows
// a link planted under one. Its mode is `mode` less the umask.
OpenFile OpenFile::createNew(const std::string& target, mode_t mode) {
  for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
    std::string name = target + "." + std::to_string(getpid()) + "-" +
                       std::to_string(attempt) + ".new";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      OpenFile file(fd);
      file.newPath_ = name;
      return file;
    }
    if (errno != EEXIST) raiseOpenError(errno, FileAccess::kOutput, name);
  }
  throw RunError(kTooManyFiles);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      identity_(other.identity_),
      newPath_(std::exchange(other.newPath_, {})),
      target_(std::exchange(other.target_, {})) {}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!newPath_.empty()) unlink(newPath_.c_str());
}

// The umask does not apply to a replacement: it gets the old bits exactly.
void OpenFile::adoptMode(const struct stat& old) {
  identity_ = FileIdentity{old.st_dev, old.st_ino};
  if (fchmod(fd_, old.st_mode & 0777) != 0) {
    throw RunError(errorNumberFor(errno, FileAccess::kOutput));
  }
}

std::size_t OpenFile::read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw RunError(errorNumberFor(errno, FileAccess::kTransfer));
  }
}

void OpenFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      throw RunError(kDiskFull);
    } else if (errno != EINTR) {
      throw RunError(errorNumberFor(errno, FileAccess::kTransfer));
    }
  }
}

void OpenFile::truncate() {
  if (ftruncate(fd_, 0) != 0) throw RunError(errorNumberFor(errno, FileAccess::kTransfer));
}

// A replacement is renamed over its target only once its bytes are on the
// disk and the file is closed, so the target is always whole, old or new.
void OpenFile::close() {
  if (replaces() && fsync(fd_) != 0) {
    throw RunError(errorNumberFor(errno, FileAccess::kTransfer));
  }
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    throw RunError(errorNumberFor(errno, FileAccess::kTransfer));
  }
  if (replaces()) commit();
}

void OpenFile::commit() {
  if (rename(newPath_.c_str(), target_.c_str()) != 0) {
    raiseOpenError(errno, FileAccess::kOutput, target_);
  }
  newPath_.clear();
  syncDirectoryOf(target_);
}

}  // namespace venkalo
