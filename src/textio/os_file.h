// OsFiles: the one door to the operating system - every system call of the
// program goes through osFiles(); a test may put a double in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

// How a call ended: done, the file (or a directory on its path) absent, or
// failed for a reason.
enum class OsOutcome : uint8_t { kDone, kAbsent, kFailed };

// Why a call failed, in the categories the error numbers distinguish.
enum class OsReason : uint8_t {
  kNone,
  kNotDirectory,  // absent: a component of the path is a file
  kInterrupted,   // a signal came first; the call may be made again
  kBusy,          // in use
  kWouldWait,     // a file opened not to wait has nothing to give yet
  kIsLink,        // a symbolic link where none may be followed
  kRefused,       // refused for a reason not below (a device without its driver, ...)
  kNoPermission,  // refused: no permission
  kReadOnly,      // refused: a read-only file system
  kIsDirectory,   // refused: a directory
  kLinkLoop,      // refused: too many levels of links
  kDeviceFault,   // input/output error
  kTooManyOpen,   // the process or the system has too many files open
  kNoSpace,       // the disk or the quota is full
  kTooLarge,      // the file would grow beyond its limit
  kBadName,       // the name is too long or invalid
  kExists,        // an exclusive create met an existing name
  kNotReady,      // the file or its server is gone for now (stale, timed out)
  kBrokenPipe,    // the reader of a pipe or socket has gone
  kClosed,        // the handle is not open for this (standard output closed)
  kOther,
};

struct OsAnswer {
  OsOutcome outcome = OsOutcome::kDone;
  OsReason reason = OsReason::kNone;

  bool done() const { return outcome == OsOutcome::kDone; }
  bool absent() const { return outcome == OsOutcome::kAbsent; }
  static OsAnswer failed(OsReason reason) { return {OsOutcome::kFailed, reason}; }
};

// Which file a path or an open file is.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class FileKind : uint8_t { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  FileIdentity identity;
  FileKind kind = FileKind::kOther;
  unsigned permissions = 0;  // the nine permission bits
  unsigned special = 0;      // set-user-id, set-group-id, sticky: 04000, 02000, 01000
  uint32_t owner = 0;
  uint32_t group = 0;
  uint64_t size = 0;         // in bytes, for a regular file
  int64_t modified = 0;      // the last change of its bytes, in ns since 1970
};

// A user as the user database gives it: the primary group of the user's
// entry and every group the user belongs to, the primary one among them.
struct UserEntry {
  uint32_t user = 0;
  uint32_t group = 0;
  std::vector<uint32_t> groups;
};

// An open file of the system side; -1 is none.
using FileHandle = int;
constexpr FileHandle kStandardOutput = 1;

class OsFiles {
 public:
  virtual ~OsFiles() = default;

  // Opens never block: a FIFO without a writer opens at once.
  virtual OsAnswer openForReading(const std::string& path, FileHandle& file) = 0;
  // Created when absent (0666 less the umask), not emptied.
  virtual OsAnswer openForWriting(const std::string& path, FileHandle& file) = 0;
  // A new file only: an existing name, a link included, gives kExists.
  virtual OsAnswer createNew(const std::string& path, unsigned permissions,
                             FileHandle& file) = 0;
  // Up to `size` bytes into `count`; 0 at the end of the file.
  virtual OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) = 0;
  // Like read, but from byte `offset` of the file, whose place of reading
  // stays where it was; 0 at or past the end of the file.
  virtual OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                          std::size_t& count) = 0;
  // Some of the bytes into the file, their number into `count` (0: none fit).
  virtual OsAnswer write(FileHandle file, const char* data, std::size_t size,
                         std::size_t& count) = 0;
  virtual OsAnswer truncate(FileHandle file) = 0;
  virtual OsAnswer setPermissions(FileHandle file, unsigned permissions) = 0;
  // Gives the file the owner and group of `like`; refused unless the process
  // may (a run as root, or a group the process belongs to).
  virtual OsAnswer setOwner(FileHandle file, const FileStatus& like) = 0;
  virtual OsAnswer sync(FileHandle file) = 0;
  virtual OsAnswer statusOf(FileHandle file, FileStatus& status) = 0;
  // An exclusive lock on the open file, held until it is closed or the
  // process ends; waits for another holder up to `waitMilliseconds`, then
  // answers kBusy.
  virtual OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) = 0;
  // The handle is gone whatever the answer.
  virtual OsAnswer close(FileHandle file) = 0;

  // Of what `path` denotes, links followed.
  virtual OsAnswer status(const std::string& path, FileStatus& status) = 0;
  // Of `path` itself, a link not followed.
  virtual OsAnswer linkStatus(const std::string& path, FileStatus& status) = 0;
  // What the link `path` holds; failed when `path` is no link.
  virtual OsAnswer linkTarget(const std::string& path, std::string& target) = 0;
  // Whether this process may write the file `path` in place.
  virtual OsAnswer mayWrite(const std::string& path) = 0;
  virtual OsAnswer rename(const std::string& from, const std::string& to) = 0;
  virtual OsAnswer remove(const std::string& path) = 0;
  // Makes the entries of the directory durable.
  virtual OsAnswer syncDirectory(const std::string& path) = 0;
  // The names of the entries of `directory` ("" is the working directory).
  virtual OsAnswer listDirectory(const std::string& directory,
                                 std::vector<std::string>& names) = 0;

  // Like openForReading and openForWriting, but a symbolic link at `path`
  // itself is refused (kRefused), never followed: for the board's own files,
  // which a link must not carry elsewhere.
  virtual OsAnswer openForReadingHere(const std::string& path, FileHandle& file) = 0;
  virtual OsAnswer openForWritingHere(const std::string& path, FileHandle& file) = 0;
  // Whether this process may read the file `path`.
  virtual OsAnswer mayRead(const std::string& path) = 0;

  // Holds standard input, output and error open, on the null device where
  // one is closed, so that no file the run opens takes their numbers.
  virtual void reserveStandardHandles() = 0;
  // Whether the process has root's rights over files (never on Windows).
  virtual bool isRoot() = 0;
  // The user database's entry of `user`: absent when there is none (or the
  // database cannot say, as a directory service that is down).
  virtual OsAnswer lookUpUser(uint32_t user, UserEntry& entry) = 0;
  // Gives up root for `entry`'s rights for good: its groups, its group, its
  // user, each checked, and no way back. When it fails, `failure` says why
  // in the system's words.
  virtual OsAnswer becomeUser(const UserEntry& entry, std::string& failure) = 0;
  // From now on every open and every link read follows only the symbolic
  // links that root or `owner` owns; anyone else's is refused (kIsLink).
  virtual void followOnlyLinksOf(uint32_t owner) = 0;

  // A write then fails instead of ending the process: one to a pipe whose
  // reader has gone with kBrokenPipe, one past the file-size limit (ulimit
  // -f) as a full disk does.
  virtual void ignoreWriteSignals() = 0;
  // Whether the system resolves a DOS name itself: its drive letter, either
  // separator, any case (Windows). Elsewhere the program resolves it first.
  virtual bool resolvesDosNames() = 0;
  virtual bool screenIsTerminal() = 0;
  // Straight to standard output, past any buffer; failures are ignored.
  virtual void writeToScreen(std::string_view bytes) = 0;
  // All the bytes to standard error, or as many as it takes; failures are
  // ignored, and a reader that has gone does not end the program.
  virtual void writeToStandardError(std::string_view bytes) = 0;
  // A number that no other running process has.
  virtual long processNumber() = 0;
  // Whether a process numbered `number` runs on this system now; true when
  // that cannot be told (one of another user, where the system will not say).
  virtual bool processRuns(long number) = 0;

  // The working directory and the environment, as a run finds them before
  // it starts. Whether `path` names a directory, links followed; false when
  // that cannot be told.
  virtual bool isDirectory(const std::string& path) = 0;
  // `path` against the working directory, lexically normal ("a/./b/../c" is
  // "a/c"); "" when the working directory cannot be found.
  virtual std::string absolutePath(const std::string& path) = 0;
  // The working directory; "" when it cannot be found.
  virtual std::string currentDirectory() = 0;
  // Makes `path` the working directory; when that fails, `failure` holds
  // the system's own words for why.
  virtual OsAnswer changeDirectory(const std::string& path, std::string& failure) = 0;
  // The value of the environment variable `name`, when it is set.
  virtual std::optional<std::string> environmentVariable(const char* name) = 0;
  // The program's arguments after its name, as the program's strings: the
  // bytes as given on POSIX; on Windows the wide command line in UTF-8, so
  // that an argument outside the ANSI code page (a folder named in Cyrillic)
  // arrives whole. `argc` and `argv` are main's.
  virtual std::vector<std::string> commandLineArguments(int argc, char** argv) = 0;
  // What commandLineArguments mended in the arguments as given, one line
  // each, for --verbose (the Windows side: see windowsArguments).
  virtual std::vector<std::string> mendedArguments() { return {}; }
};

// The side in use: the system's, unless a test has put another. A call that
// a signal interrupted is made again here, for every call but close.
OsFiles& osFiles();
// Makes `side` the one in use until the next call; nullptr gives back the
// system's. For tests.
void useOsFiles(OsFiles* side);

// The system's own side (os_file_posix.cc on this system).
OsFiles& systemFiles();

}  // namespace venkalo
