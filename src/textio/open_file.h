// OpenFile: a file of this system opened for a channel, its block transfers
// and the safe replacement of a file; every failure is raised as a RunError
// (an input that is not there is none for forInputIfThere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "textio/os_file.h"

namespace venkalo {

// What was being done when the system refused: the error numbers differ.
enum class FileAccess { kInput, kOutput, kTransfer };

// The RunError number for the system's refusal `answer` met during `access`.
int16_t errorNumberFor(const OsAnswer& answer, FileAccess access);

// Raises the RunError for an open of `path` that the system refused with
// `answer`; a missing file in a missing directory gives 76 (path not found).
[[noreturn]] void raiseOpenError(const OsAnswer& answer, FileAccess access,
                                 const std::string& path);

// The identity of the file `path` denotes (links followed), if it exists.
std::optional<FileIdentity> identityOf(const std::string& path);

// The longest chain of symbolic links from a replaced file (VENKALO.DAT) to
// the file a save writes, as the README documents it. Not the limit of the
// root walk's own loop (root_links_posix.cc), which is the kernel's.
constexpr int kLongestReplacedLinkChain = 39;

// The name that `path` finally denotes: symbolic links are followed, also a
// last one whose target does not exist yet; a chain of more than
// kLongestReplacedLinkChain links is refused with 75.
std::string finalTarget(const std::string& path);

// Of a symbolic link at `path` whose way holds no folder: what the link
// points at, as written in it, and the first part of that way that is
// there but is no folder (empty when every part is missing instead).
struct BlockedLink {
  std::string target;
  std::string notFolder;
  bool notFolderIsFile = false;  // a regular file, as against a device or other
};
std::optional<BlockedLink> blockedLinkAt(const std::string& path);

class OpenFile {
 public:
  // A regular file for reading. Never blocks: a FIFO, a device or a
  // directory is refused with 75.
  static OpenFile forInput(const std::string& path);
  // Like forInput, but a file that is not there is no failure: nothing is
  // given, and `folderMissing` says whether a folder on its way is missing.
  static std::optional<OpenFile> forInputIfThere(const std::string& path, bool& folderMissing);
  // Like forInput, but a link at `path` is refused with 75, never followed.
  static OpenFile forInputHere(const std::string& path);
  // A regular file for writing, created when absent, not yet emptied.
  static OpenFile forOutput(const std::string& path);
  // A new file beside the final target of `path`, created exclusively with
  // the old file's permission bits; close() renames it over the target.
  static OpenFile forReplace(const std::string& path);
  // Like forReplace, but `path` itself is the target: a link there is
  // refused with 75, never followed.
  static OpenFile forReplaceNoLink(const std::string& path);
  // A new file that close() renames over `path` itself, a link there
  // included, with the permission bits, owner and group of `like`.
  static OpenFile forReplaceHere(const std::string& path, const FileStatus& like);
  // Removes the new files that forReplace and forReplaceHere leave beside
  // `path` when a run dies before it closes them. Only a holder of the board's
  // lock may: another run's may be in use. One that cannot be removed stays
  // (the failure that left it has named it).
  static void removeReplacementsOf(const std::string& path);
  // The same, for a file that runs also replace without the board's lock
  // (-o's bulletin): only a new file whose process number names no process
  // that runs now is removed. A run that lives opens its new files only
  // under its own number, and never one that exists, so a file of a process
  // that has ended is left over for good.
  static void removeReplacementsOfEndedProcesses(const std::string& path);

  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile();  // closes; a replacement that close() did not finish is removed

  bool replaces() const { return !newPath_.empty(); }
  // The open file, for a writer of its own (the report stream).
  FileHandle handle() const { return file_; }
  // A replacement's new file, until it is committed or abandoned, and the
  // file it replaces.
  const std::string& newPath() const { return newPath_; }
  const std::string& target() const { return target_; }
  // The file being read or written; for a replacement, the file it replaces.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // Of a file opened for reading or writing, as it was at the open.
  const FileStatus& status() const { return status_; }

  // Up to `size` bytes; 0 at the end of the file (or of the part read).
  std::size_t read(char* buffer, std::size_t size);
  // The file's size as the system tells it now.
  uint64_t size() const;
  // `size` bytes from byte `offset`, fewer only where the file ends; where
  // read() stands is unchanged.
  std::size_t readAt(uint64_t offset, char* buffer, std::size_t size);
  // From here on read() gives only bytes [from, to) of the file: at `to` it
  // gives 0, exactly as at the end of a file.
  void readPart(uint64_t from, uint64_t to);
  // From here on read() ends where the file ended when it was opened: what
  // is written to it meanwhile is not read.
  void endAtOpenedSize() {
    bounded_ = true;
    left_ = status_.size;
  }
  // All `size` bytes, or RunError 61 when fewer are stored.
  void write(const char* data, std::size_t size);
  // Empties the file from its start.
  void truncate();
  // Closes the file; a replacement is synced and renamed over its target.
  // A failed replacement is removed; the RunError names it when it cannot be.
  void close();
  // Closes the file and removes a replacement's new file. Gives the new
  // file's name when it could not be removed.
  std::string abandon() noexcept;
  // A replacement whose commit comes later: closeUncommitted() syncs and
  // closes its new file; commitClosed() then renames it over its target and
  // gives the rename's answer, the new file still there when it failed (it
  // may be tried again, or kept by keepNewFile(), which gives its name and
  // leaves it for good; otherwise the destructor removes it).
  void closeUncommitted();
  OsAnswer commitClosed();
  std::string keepNewFile();

 private:
  explicit OpenFile(FileHandle file) : file_(file) {}
  // For reading (kInput) or writing; anything but a regular file is refused.
  static OpenFile openRegular(const std::string& path, FileAccess access, bool here = false);
  static OpenFile replacing(const std::string& target);
  static OpenFile createNew(const std::string& target, unsigned permissions);
  static void removeReplacements(const std::string& path, bool ofEndedProcessesOnly);
  void adoptMode(const FileStatus& old);
  [[noreturn]] void fail(const OsAnswer& answer, FileAccess access);
  void commit();
  [[noreturn]] void raiseReadFailure(const OsAnswer& answer) const;

  FileHandle file_ = -1;
  FileStatus status_;
  std::optional<FileIdentity> identity_;
  std::string newPath_;  // a replacement's new file, removed unless committed
  std::string target_;   // the file that a replacement replaces
  bool readAny_ = false;  // a read has answered: a failure now is a transfer's
  bool part_ = false;    // read() keeps to [partNext_, partEnd_)
  uint64_t partNext_ = 0;
  uint64_t partEnd_ = 0;
  bool bounded_ = false;  // read() keeps to the first left_ bytes still to come
  uint64_t left_ = 0;
};

}  // namespace venkalo
