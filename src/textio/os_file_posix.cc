// The POSIX side of OsFiles: each call is one system call (or a retry of it
// after a signal), its errno sorted into the answer categories.
#include "textio/os_file_posix.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string_view>

namespace venkalo {

OsAnswer answerForErrno(int error) {
  switch (error) {
    case ENOENT: return {OsOutcome::kAbsent, OsReason::kNone};
    case ENOTDIR: return {OsOutcome::kAbsent, OsReason::kNotDirectory};
    case EINTR: return OsAnswer::failed(OsReason::kInterrupted);
    case EBUSY: case ETXTBSY: return OsAnswer::failed(OsReason::kBusy);
    case EAGAIN: return OsAnswer::failed(OsReason::kWouldWait);
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return OsAnswer::failed(OsReason::kWouldWait);
#endif
    case EACCES: case EPERM: return OsAnswer::failed(OsReason::kNoPermission);
    case EROFS: return OsAnswer::failed(OsReason::kReadOnly);
    case EISDIR: return OsAnswer::failed(OsReason::kIsDirectory);
    case ELOOP: return OsAnswer::failed(OsReason::kLinkLoop);
    case ENXIO: return OsAnswer::failed(OsReason::kRefused);
    case EIO: return OsAnswer::failed(OsReason::kDeviceFault);
    case EMFILE: case ENFILE: return OsAnswer::failed(OsReason::kTooManyOpen);
    case ENOSPC: case EDQUOT: return OsAnswer::failed(OsReason::kNoSpace);
    case EFBIG: return OsAnswer::failed(OsReason::kTooLarge);
    case ENAMETOOLONG: case EINVAL: return OsAnswer::failed(OsReason::kBadName);
    case EEXIST: return OsAnswer::failed(OsReason::kExists);
    case ESTALE: case ETIMEDOUT: case EHOSTDOWN: case EHOSTUNREACH: case ENOLINK:
    case ENODEV: case ENOMEDIUM:
      return OsAnswer::failed(OsReason::kNotReady);
    case EPIPE: case ECONNRESET: return OsAnswer::failed(OsReason::kBrokenPipe);
    case EBADF: return OsAnswer::failed(OsReason::kClosed);
  }
  return OsAnswer::failed(OsReason::kOther);
}

namespace {

// The system call must stand in the argument itself: errno is then read right after it, before
// another call can change it.
OsAnswer doneOr(bool done) { return done ? OsAnswer{} : answerForErrno(errno); }

// The answer for a transfer call that moved `n` bytes, or failed when -1.
OsAnswer countOr(ssize_t n, std::size_t& count) {
  // The sign is tested before the cast, since -1 as a size_t would be an enormous count. On
  // failure `count` keeps its old value.
  if (n < 0) return answerForErrno(errno);
  count = static_cast<std::size_t>(n);
  return {};
}

// kLink can only come out of linkStatus: stat and fstat describe the file behind a link.
FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISLNK(mode)) return FileKind::kLink;
  return FileKind::kOther;
}

FileStatus statusFrom(const struct stat& info) {
  return FileStatus{
      .identity = {.device = static_cast<uint64_t>(info.st_dev),
                   .inode = static_cast<uint64_t>(info.st_ino)},
      .kind = kindOf(info.st_mode),
      .permissions = static_cast<unsigned>(info.st_mode & 0777),
      .special = static_cast<unsigned>(info.st_mode & 07000),
      .owner = static_cast<uint32_t>(info.st_uid),
      .group = static_cast<uint32_t>(info.st_gid),
      .size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0,
      .modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
  };
}

constexpr long kLockPollMilliseconds = 20;

void pauseMilliseconds(long milliseconds) {
  // nanosleep wants the nanoseconds below one second, hence the split: 1500 gives 1 second and
  // 500000000 nanoseconds. A signal may end the pause early, which merely brings the next attempt
  // forward.
  timespec pause{.tv_sec = milliseconds / 1000, .tv_nsec = (milliseconds % 1000) * 1000000};
  ::nanosleep(&pause, nullptr);
}

// A signal answers kInterrupted, which osFiles() makes again; so no call here
// loops on EINTR itself.
class PosixFiles final : public OsFiles {
 public:
  // An input stays non-blocking: a regular file reads the same either way,
  // and a file that only looks like one (of /proc) answers a read that
  // would wait with kWouldWait instead of waiting.
  OsAnswer openForReading(const std::string& path, FileHandle& file) override {
    file = openLooked(path, kReading);
    return openedOr(file, 0);
  }
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override {
    return openWriting(path, 0, file);
  }
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override {
    file = openLooked(path, kReading | O_NOFOLLOW);
    return openedOr(file, O_NOFOLLOW);
  }
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override {
    return openWriting(path, O_NOFOLLOW, file);
  }
  OsAnswer createNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    file = openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    static_cast<mode_t>(permissions));
    return openedOr(file, 0);
  }
  OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) override {
    return countOr(::read(file, buffer, size), count);
  }
  OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& count) override {
    return countOr(::pread(file, buffer, size, static_cast<off_t>(offset)), count);
  }
  OsAnswer write(FileHandle file, const char* data, std::size_t size,
                 std::size_t& count) override {
    return countOr(::write(file, data, size), count);
  }
  OsAnswer truncate(FileHandle file) override { return doneOr(::ftruncate(file, 0) == 0); }
  OsAnswer setPermissions(FileHandle file, unsigned permissions) override {
    return doneOr(::fchmod(file, static_cast<mode_t>(permissions)) == 0);
  }
  OsAnswer setOwner(FileHandle file, const FileStatus& like) override {
    return doneOr(::fchown(file, static_cast<uid_t>(like.owner),
                           static_cast<gid_t>(like.group)) == 0);
  }
  OsAnswer sync(FileHandle file) override { return doneOr(::fsync(file) == 0); }
  OsAnswer statusOf(FileHandle file, FileStatus& status) override {
    struct stat info;
    if (::fstat(file, &info) != 0) return answerForErrno(errno);
    status = statusFrom(info);
    return {};
  }
  OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) override {
    for (long waited = 0;; waited += kLockPollMilliseconds) {
      if (::flock(file, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno != EWOULDBLOCK) return answerForErrno(errno);
      if (waited >= waitMilliseconds) return OsAnswer::failed(OsReason::kBusy);
      pauseMilliseconds(kLockPollMilliseconds);
    }
  }
  OsAnswer close(FileHandle file) override { return doneOr(::close(file) == 0); }

  OsAnswer status(const std::string& path, FileStatus& status) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return answerForErrno(errno);
    status = statusFrom(info);
    return {};
  }
  OsAnswer linkStatus(const std::string& path, FileStatus& status) override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return answerForErrno(errno);
    status = statusFrom(info);
    return {};
  }
  // Where links are guarded, no untrusted link is read.
  OsAnswer linkTarget(const std::string& path, std::string& target) override {
    struct stat info;
    if (guardLinks_ && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        info.st_uid != 0 && info.st_uid != linkOwner_) {
      return answerForErrno(EACCES);
    }
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return answerForErrno(errno);
    if (n == 0) return OsAnswer::failed(OsReason::kOther);
    target.assign(buffer, static_cast<std::size_t>(n));
    return {};
  }
  OsAnswer mayWrite(const std::string& path) override {
    return doneOr(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0);
  }
  OsAnswer mayRead(const std::string& path) override {
    return doneOr(::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0);
  }
  OsAnswer rename(const std::string& from, const std::string& to) override {
    return doneOr(::rename(from.c_str(), to.c_str()) == 0);
  }
  OsAnswer remove(const std::string& path) override { return doneOr(::unlink(path.c_str()) == 0); }
  OsAnswer syncDirectory(const std::string& path) override {
    int fd = openFile(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return answerForErrno(errno);
    OsAnswer answer = doneOr(::fsync(fd) == 0);
    ::close(fd);
    return answer;
  }
  // readdir tells its end from its failure only by errno.
  OsAnswer listDirectory(const std::string& directory, std::vector<std::string>& names) override {
    int fd = openFile(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return answerForErrno(errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      ::close(fd);
      return answerForErrno(error);
    }
    names.clear();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      names.emplace_back(entry->d_name);
    }
    int error = errno;
    ::closedir(dir);
    return error == 0 ? OsAnswer{} : answerForErrno(error);
  }

  void ignoreWriteSignals() override {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
  }

  bool resolvesDosNames() override { return false; }
  bool screenIsTerminal() override { return ::isatty(STDOUT_FILENO) != 0; }
  void writeToScreen(std::string_view bytes) override {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  }
  void writeToStandardError(std::string_view bytes) override {
    writeAllToStandardError(bytes, [](const char* data, std::size_t size) -> long {
      return ::write(STDERR_FILENO, data, size);
    });
  }
  long processNumber() override { return static_cast<long>(::getpid()); }
  // A signal of 0 is only checked, never sent. A number no process can have
  // (0 and below would name process groups) runs nothing.
  bool processRuns(long number) override {
    if (number <= 0 || number > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH;
  }

  bool isDirectory(const std::string& path) override {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
  }
  std::string absolutePath(const std::string& path) override {
    std::error_code error;
    return std::filesystem::absolute(path, error).lexically_normal().string();
  }
  std::string currentDirectory() override {
    std::error_code error;
    return std::filesystem::current_path(error).string();
  }
  OsAnswer changeDirectory(const std::string& path, std::string& failure) override {
    if (::chdir(path.c_str()) == 0) return {};
    int error = errno;
    failure = std::strerror(error);
    return answerForErrno(error);
  }
  std::vector<std::string> commandLineArguments(int argc, char** argv) override {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::optional<std::string> environmentVariable(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // Standard output held on the null device for reading only: a report
  // written to it fails (EBADF), as it would on the closed descriptor.
  void reserveStandardHandles() override {
    for (int standard = 0; standard <= 2; ++standard) {
      if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
      int held = ::open("/dev/null", standard == 2 ? O_WRONLY : O_RDONLY);
      if (held >= 0 && held != standard) {
        ::dup2(held, standard);
        ::close(held);
      }
    }
  }

  bool isRoot() override { return ::geteuid() == 0; }
  OsAnswer lookUpUser(uint32_t user, UserEntry& entry) override {
    int error = userDatabaseEntry(user, entry);
    return error == 0 ? OsAnswer{} : error == ENOENT ? OsAnswer{OsOutcome::kAbsent, OsReason::kNone}
                                                      : answerForErrno(error);
  }
  // In this order: the groups, the group, the user (a process that has
  // given up its user can change neither group). Each is checked, and so is
  // the result: a way back to root would mean the rights are not settled.
  OsAnswer becomeUser(const UserEntry& entry, std::string& failure) override {
    std::vector<gid_t> groups(entry.groups.begin(), entry.groups.end());
    auto failed = [&](const char* what, int error) {
      failure = error == 0 ? what : std::string(what) + ": " + std::strerror(error);
      return error == 0 ? OsAnswer::failed(OsReason::kOther) : answerForErrno(error);
    };
    if (::setgroups(groups.size(), groups.data()) != 0) return failed("setgroups", errno);
    if (::setgid(static_cast<gid_t>(entry.group)) != 0) return failed("setgid", errno);
    if (::setuid(static_cast<uid_t>(entry.user)) != 0) return failed("setuid", errno);
    if (::geteuid() != entry.user || ::getuid() != entry.user || ::getegid() != entry.group ||
        ::getgid() != entry.group || ::setuid(0) == 0) {
      return failed("the user and group ids did not change", 0);
    }
    return {};
  }
  void followOnlyLinksOf(uint32_t owner) override {
    guardLinks_ = true;
    linkOwner_ = owner;
  }

 private:
  static constexpr int kReading = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

  // open(2), or where links are guarded the walk that follows only the
  // trusted owners' links.
  int openFile(const std::string& path, int flags, mode_t mode) {
    refusedLink_ = false;
    return guardLinks_ ? openFollowingTrustedLinks(path, flags, mode, linkOwner_, refusedLink_)
                       : ::open(path.c_str(), flags, mode);
  }

  // The answer of an open that gave `file`: a link met where none may be
  // followed (O_NOFOLLOW in `flags`, or a link root does not own) is kIsLink.
  OsAnswer openedOr(int file, int flags) const {
    if (file >= 0) return {};
    int error = errno;
    if (refusedLink_ || (error == ELOOP && (flags & O_NOFOLLOW) != 0)) {
      return OsAnswer::failed(OsReason::kIsLink);
    }
    return answerForErrno(error);
  }

  // The file that `path` names, looked at before it is opened (O_PATH): one
  // that is not a regular file (a device, a FIFO, a socket, a directory) is
  // never opened, and the handle given only names it, for statusOf to tell
  // what it is. A regular one is opened through the look, so that no other
  // file can take its place in between; where /proc is missing, or only one
  // descriptor is left, by its name again. A link at a name opened with O_NOFOLLOW is ELOOP, as open(2)
  // answers.
  int openLooked(const std::string& path, int flags) {
#ifdef O_PATH
    int look = openFile(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW), 0);
    if (look < 0) return -1;
    struct stat info;
    if (::fstat(look, &info) != 0 || S_ISLNK(info.st_mode)) {
      int error = S_ISLNK(info.st_mode) ? ELOOP : errno;
      ::close(look);
      errno = error;
      return -1;
    }
    if (!S_ISREG(info.st_mode)) return look;
    std::string through = "/proc/self/fd/" + std::to_string(look);
    int file = ::open(through.c_str(), flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW));
    int error = errno;
    ::close(look);
    // No /proc, or no descriptor left beside the look's: by the name again.
    if (file < 0 && (error == ENOENT || error == EMFILE)) {
      file = openFile(path, flags & ~O_CREAT, 0);
      error = errno;
    }
    if (file >= 0) {
      int lowest = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
      if (lowest >= 0 && lowest < file) {
        ::close(file);
        file = lowest;
      } else if (lowest >= 0) {
        ::close(lowest);
      }
    }
    errno = error;
    return file;
#else
    return openFile(path, flags, 0);
#endif
  }

  // Non-blocking only while it opens, so a FIFO without a reader is refused
  // at once; then a write waits as it would on any file. An existing file is
  // looked at first; a missing one is created, a new file being no device.
  OsAnswer openWriting(const std::string& path, int extra, FileHandle& file) {
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra;
    file = openLooked(path, flags);
    if (file < 0 && errno == ENOENT) {
      file = openFile(path, flags | O_CREAT | O_EXCL, 0666);
      if (file < 0 && errno == EEXIST) file = openFile(path, flags | O_CREAT, 0666);
    }
    if (file < 0) return openedOr(file, extra);
    struct stat info;
    if (::fstat(file, &info) == 0 && !S_ISREG(info.st_mode)) return {};
    int held = ::fcntl(file, F_GETFL);
    if (held >= 0) ::fcntl(file, F_SETFL, held & ~O_NONBLOCK);
    return {};
  }

  bool guardLinks_ = false;  // only root's links and linkOwner_'s are followed
  uint32_t linkOwner_ = 0;
  // The last open on this thread met a link it may not follow: each thread
  // that opens files asks of its own last open.
  static inline thread_local bool refusedLink_ = false;
};

}  // namespace

// A standard error whose reader has gone must not end the run, so SIGPIPE
// is held back during the writes and one that they raised is taken. A write
// that stores nothing ends the loop whatever errno says: only a failed one
// sets it.
void writeAllToStandardError(std::string_view bytes, const WriteOnce& write) {
  sigset_t pipe, old, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe, &old);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  while (!bytes.empty()) {
    long n = write(bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && !wasPending) {
      timespec now{};
      sigtimedwait(&pipe, nullptr, &now);
    }
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

OsFiles& systemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace venkalo
