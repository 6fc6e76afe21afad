// FaultyFiles: for tests, the system's own files with one call made to fail:
// call number N of a chosen kind answers a chosen errno, or moves fewer
// bytes than asked; and conditions that last, as some file systems and
// streams have them: reads that always stop short, writes that store
// nothing. Given to a RunDriver, or put in place with UseOsFiles. Syncs
// wait for no disk, and the screen is no terminal and shows nothing.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "textio/os_file_wrapper.h"

namespace venkalo::test {

enum class CallKind {
  kOpenForReading, kOpenForWriting, kCreateNew, kRead, kReadAt, kWrite, kTruncate,
  kSetPermissions, kSetOwner, kSync, kStatusOf, kLock, kClose, kStatus,
  kLinkStatus, kLinkTarget, kMayWrite, kRename, kRemove, kSyncDirectory,
  kListDirectory,
};
constexpr std::size_t kCallKinds = static_cast<std::size_t>(CallKind::kListDirectory) + 1;

const char* callKindName(CallKind kind);

// In place of an errno: the call moves about half the bytes asked for (at
// least one). Only reads and writes can be short.
constexpr int kShortCount = -1;
// In place of an errno: the call throws std::bad_alloc, as an allocation
// around it would when memory runs out.
constexpr int kOutOfMemory = -2;

struct Fault {
  CallKind kind = CallKind::kOpenForReading;
  int number = 0;  // the call of `kind` that fails, from 1; 0 fails none
  int error = 0;   // an errno value, or kShortCount

  std::string text() const;
};

// The standard error stream, as a handle for FaultyFiles::storeNothingOn.
constexpr FileHandle kStandardError = 2;

// How many writes that store nothing the double answers before it fails
// them instead: a loop that would make them again for ever still ends, and
// the test sees the count.
constexpr int kMostEmptyWrites = 1000;

class FaultyFiles final : public OsFilesWrapper {
 public:
  FaultyFiles() : OsFilesWrapper(systemFiles()) {}

  // Counting starts again, `fault` is the one to come, and no condition
  // lasts.
  void arm(const Fault& fault);
  // From now on every read and readAt moves at most `most` bytes (0: as
  // many as the system gives).
  void limitReads(std::size_t most) { readLimit_ = most; }
  // From now on every write to the open file `file`, or to standard error
  // for kStandardError, stores nothing and answers done, with errno left at
  // EINTR as an earlier signal may leave it; from the kMostEmptyWrites-th
  // on, it fails with EIO.
  void storeNothingOn(FileHandle file) { storesNothing_.insert(file); }
  // From now on every call of `kind` on the file `name` (a path's last
  // component) fails with `error`: for kClose, of a file opened by that
  // name (it is closed all the same); for kRename, onto that name; for
  // kOpenForReading, of that name; for kRead, of a file opened by it. Other
  // kinds are not failed by name.
  void failEach(CallKind kind, const std::string& name, int error);
  // From now on the `nth` read (from 1) of each opening of the file `name`
  // fails with `error`: which read fails does not depend on the order in
  // which the run's threads read their files. With kOutOfMemory the read
  // throws std::bad_alloc.
  void failNthRead(const std::string& name, int nth, int error);
  // The writes that stored nothing since arm().
  int emptyWrites() const { return emptyWrites_; }
  int calls(CallKind kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  // Whether the fault has struck since arm().
  bool struck() const { return struck_; }
  // What the last lock call asked for: its file and its wait.
  FileHandle lockedFile() const { return lockedFile_; }
  long lockWait() const { return lockWait_; }
  // Called after each removal, struck or not, with its path: what another
  // process does between that step of the run and the next. Kept over arm().
  void afterRemove(std::function<void(const std::string& path)> action) {
    afterRemove_ = std::move(action);
  }
  // Called before each open for reading, with its path, from whichever
  // thread opens: what another process does just before the run opens a
  // file. Kept over arm().
  void beforeOpening(std::function<void(const std::string& path)> action) {
    beforeOpening_ = std::move(action);
  }
  // Called before each readAt of a file opened by name, with that name and
  // the offset the read starts at: what another process does to the file
  // just before the run reads it there. Kept over arm().
  void beforeReadAt(std::function<void(const std::string& path, uint64_t offset)> action) {
    beforeReadAt_ = std::move(action);
  }

  OsAnswer openForReading(const std::string& path, FileHandle& file) override;
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override;
  OsAnswer createNew(const std::string& path, unsigned permissions, FileHandle& file) override;
  OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) override;
  OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& count) override;
  OsAnswer write(FileHandle file, const char* data, std::size_t size,
                 std::size_t& count) override;
  OsAnswer truncate(FileHandle file) override;
  OsAnswer setPermissions(FileHandle file, unsigned permissions) override;
  OsAnswer setOwner(FileHandle file, const FileStatus& like) override;
  OsAnswer sync(FileHandle file) override;
  OsAnswer statusOf(FileHandle file, FileStatus& status) override;
  OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) override;
  OsAnswer close(FileHandle file) override;
  OsAnswer status(const std::string& path, FileStatus& status) override;
  OsAnswer linkStatus(const std::string& path, FileStatus& status) override;
  OsAnswer linkTarget(const std::string& path, std::string& target) override;
  OsAnswer mayWrite(const std::string& path) override;
  OsAnswer rename(const std::string& from, const std::string& to) override;
  OsAnswer remove(const std::string& path) override;
  OsAnswer syncDirectory(const std::string& path) override;
  OsAnswer listDirectory(const std::string& directory, std::vector<std::string>& names) override;
  // Counted and failed as the opens they are like.
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override;
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override;
  void reserveStandardHandles() override {}
  void ignoreWriteSignals() override {}
  bool screenIsTerminal() override { return false; }
  void writeToScreen(std::string_view) override {}
  void writeToStandardError(std::string_view bytes) override;

 private:
  // Counts the call; true when it is the one to fail.
  bool strikes(CallKind kind);
  // The answer of the struck call: its errno, or (for kShortCount) none.
  OsAnswer failure() const;
  // Counts a read or write; true when it is to fail whole. A short count
  // strikes by shrinking `size` instead.
  bool failsTransfer(CallKind kind, std::size_t& size);
  // A write to a file that stores nothing: counts it and sets errno.
  OsAnswer emptyWrite(std::size_t& count);
  // The errno that failEach gave calls of `kind` on the file `path`, or 0.
  int errorByName(CallKind kind, const std::string& path) const;
  // Notes the name `file` was opened by.
  void opened(const OsAnswer& answer, const std::string& path, FileHandle file);

  Fault fault_;
  std::array<int, kCallKinds> calls_{};
  bool struck_ = false;
  FileHandle lockedFile_ = -1;
  long lockWait_ = -1;
  std::function<void(const std::string&)> afterRemove_;
  std::function<void(const std::string&)> beforeOpening_;
  std::function<void(const std::string&, uint64_t)> beforeReadAt_;
  std::size_t readLimit_ = 0;
  std::set<FileHandle> storesNothing_;
  int emptyWrites_ = 0;
  struct NamedFault {
    CallKind kind;
    std::string name;
    int error;
    int nth = 0;  // for kRead: that read of each opening; 0 fails each
  };
  // The errno for this read of the open `file` by the faults by name, or 0.
  int readErrorByName(FileHandle file);
  std::vector<NamedFault> namedFaults_;
  struct Opening {
    std::string path;
    int reads = 0;
  };
  std::map<FileHandle, Opening> openedAs_;
  // The run may call from several threads: the counts and the open files
  // are kept under this lock.
  std::recursive_mutex mutex_;
};

}  // namespace venkalo::test
