/*
 * Stands between a caller and a target set of file operations, counts the calls by kind and makes
 * chosen ones fail. A counted method asks strikes, which compares the running count with the one
 * armed fault, and otherwise passes the call on. A second way goes by file name: openings are
 * remembered by handle in openedAs_, so that a later read or close can be matched with a name. arm
 * clears the counts and the named faults, so it must come before failEach and failNthRead. The
 * mutex is recursive because close holds it while calling strikes.
 */
#include "testing/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "textio/os_file_posix.h"

namespace venkalo::test {

// The enum's value is the index, so the names must stand in the order of CallKind, and a new kind
// needs its name at the same place.
const char* callKindName(CallKind kind) {
  static const char* const kNames[kCallKinds] = {
      "openForReading", "openForWriting", "createNew", "read", "readAt", "write", "truncate",
      "setPermissions", "setOwner", "sync", "statusOf", "lock", "close", "status",
      "linkStatus", "linkTarget", "mayWrite", "rename", "remove", "syncDirectory",
      "listDirectory",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

std::string Fault::text() const {
  // The two special values are tested first because strerror knows only errno values. Kind kRead,
  // number 3 and kShortCount give "read #3: short count".
  std::string what = error == kShortCount    ? "short count"
                     : error == kOutOfMemory ? "out of memory"
                                             : std::strerror(error);
  return std::string(callKindName(kind)) + " #" + std::to_string(number) + ": " + what;
}

void FaultyFiles::arm(const Fault& fault) {
  fault_ = fault;
  // Call numbers start again from 1 here. openedAs_ is left alone, so files opened before arming
  // are still known by name, with their read counts running on.
  calls_ = {};
  struck_ = false;
  readLimit_ = 0;
  storesNothing_.clear();
  emptyWrites_ = 0;
  namedFaults_.clear();
}

void FaultyFiles::failEach(CallKind kind, const std::string& name, int error) {
  // The methods here look names up in openForReading, read, close and rename; `name` is the last
  // part of the path, without directories.
  namedFaults_.push_back({kind, name, error});
}

void FaultyFiles::failNthRead(const std::string& name, int nth, int error) {
  namedFaults_.push_back({CallKind::kRead, name, error, nth});
}

int FaultyFiles::errorByName(CallKind kind, const std::string& path) const {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name:
  // "a/b.txt" and "b.txt" both give "b.txt".
  std::string name = path.substr(path.rfind('/') + 1);
  for (const NamedFault& fault : namedFaults_) {
    if (fault.kind == kind && fault.nth == 0 && fault.name == name) return fault.error;
  }
  return 0;
}

int FaultyFiles::readErrorByName(FileHandle file) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto opening = openedAs_.find(file);
  if (opening == openedAs_.end()) return 0;
  // Counted for each opening and before any fault is looked for, so reads that succeed move the
  // number on too. A read already failed by the armed fault does not get this far.
  int read = ++opening->second.reads;
  std::string name = opening->second.path.substr(opening->second.path.rfind('/') + 1);
  for (const NamedFault& fault : namedFaults_) {
    // An nth of 0 hits each read of the file. With nth 2, the first read passes, the second fails
    // and the third passes again.
    if (fault.kind == CallKind::kRead && fault.name == name && (fault.nth == 0 || fault.nth == read)) {
      return fault.error;
    }
  }
  return 0;
}

void FaultyFiles::opened(const OsAnswer& answer, const std::string& path, FileHandle file) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The system may hand out a closed handle's value again, so a new opening replaces the entry and
  // its reads start from 0.
  if (answer.done()) openedAs_[file] = {path, 0};
}

bool FaultyFiles::strikes(CallKind kind) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Counting comes before comparing, so the first call is number 1. The match is exact: with
  // number 2 armed, calls 1 and 3 go through.
  int number = ++calls_[static_cast<std::size_t>(kind)];
  if (kind != fault_.kind || number != fault_.number) return false;
  struck_ = true;
  // Out of memory is no answer a file call can give, so it leaves as an exception; struck_ is
  // already set by then.
  if (fault_.error == kOutOfMemory) throw std::bad_alloc();
  return true;
}

OsAnswer FaultyFiles::failure() const { return answerForErrno(fault_.error); }

// A short count moves fewer bytes, as a signal or a pipe may make it: the
// struck transfer goes on with about half of `size`.
bool FaultyFiles::failsTransfer(CallKind kind, std::size_t& size) {
  if (!strikes(kind)) return false;
  if (fault_.error != kShortCount) return true;
  // A size of 1 stays, since a count of 0 would look like the end of the file. So 4096 becomes
  // 2048, 5 becomes 2, and the caller must ask again for the rest.
  if (size > 1) size /= 2;
  return false;
}

OsAnswer FaultyFiles::openForReading(const std::string& path, FileHandle& file) {
  // Runs before the fault check, so the hook sees openings that are then made to fail, and what it
  // changes on disk is there when the file is opened.
  if (beforeOpening_) beforeOpening_(path);
  if (strikes(CallKind::kOpenForReading)) return failure();
  if (int error = errorByName(CallKind::kOpenForReading, path)) return answerForErrno(error);
  OsAnswer answer = target().openForReading(path, file);
  opened(answer, path, file);
  return answer;
}

OsAnswer FaultyFiles::openForWriting(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForWriting)) return failure();
  OsAnswer answer = target().openForWriting(path, file);
  opened(answer, path, file);
  return answer;
}

// Shares its count with openForReading, so the armed number covers both in the order they are
// called. Named faults and the opening hook do not apply here.
OsAnswer FaultyFiles::openForReadingHere(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForReading)) return failure();
  OsAnswer answer = target().openForReadingHere(path, file);
  opened(answer, path, file);
  return answer;
}

OsAnswer FaultyFiles::openForWritingHere(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForWriting)) return failure();
  OsAnswer answer = target().openForWritingHere(path, file);
  opened(answer, path, file);
  return answer;
}

OsAnswer FaultyFiles::createNew(const std::string& path, unsigned permissions,
                                FileHandle& file) {
  if (strikes(CallKind::kCreateNew)) return failure();
  OsAnswer answer = target().createNew(path, permissions, file);
  opened(answer, path, file);
  return answer;
}

// Answers success with nothing stored, until the calls reach kMostEmptyWrites; from then on each
// one fails with EIO, so a caller that keeps retrying comes to an end. With a limit of 3, two
// calls succeed and the third fails. The count is shared by all files and goes back to 0 in arm.
OsAnswer FaultyFiles::emptyWrite(std::size_t& count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  count = 0;
  bool fails = ++emptyWrites_ >= kMostEmptyWrites;
  // Set on success too, for a caller that sees zero bytes and looks at errno for the reason.
  errno = fails ? EIO : EINTR;
  return fails ? answerForErrno(EIO) : OsAnswer{};
}

OsAnswer FaultyFiles::read(FileHandle file, char* buffer, std::size_t size,
                           std::size_t& count) {
  // The limit goes first, so a short count halves what is left: 4096 asked with a limit of 100
  // reads at most 50.
  if (readLimit_ > 0) size = std::min(size, readLimit_);
  if (failsTransfer(CallKind::kRead, size)) return failure();
  if (int error = readErrorByName(file)) {
    if (error == kOutOfMemory) throw std::bad_alloc();
    return answerForErrno(error);
  }
  return target().read(file, buffer, size, count);
}

OsAnswer FaultyFiles::readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& count) {
  if (readLimit_ > 0) size = std::min(size, readLimit_);
  if (failsTransfer(CallKind::kReadAt, size)) return failure();
  if (beforeReadAt_) {
    std::string path;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      // The path is copied under the lock and the hook called after its release, so other threads'
      // file calls can go on while the hook works. A handle with no known opening gets no hook.
      if (auto opening = openedAs_.find(file); opening != openedAs_.end()) path = opening->second.path;
    }
    if (!path.empty()) beforeReadAt_(path, offset);
  }
  return target().readAt(file, offset, buffer, size, count);
}

OsAnswer FaultyFiles::write(FileHandle file, const char* data, std::size_t size,
                            std::size_t& count) {
  if (failsTransfer(CallKind::kWrite, size)) return failure();
  // Checked after the armed fault, so writes to such a file are still counted and can still be
  // struck.
  if (storesNothing_.count(file) != 0) return emptyWrite(count);
  return target().write(file, data, size, count);
}

// Standard error is written by the system's own loop, each of its writes
// storing nothing.
void FaultyFiles::writeToStandardError(std::string_view bytes) {
  if (storesNothing_.count(kStandardError) == 0) {
    target().writeToStandardError(bytes);
    return;
  }
  // Keeps to the convention of the system's write: the number of bytes stored, or -1 with the
  // reason in errno, which emptyWrite has set. Neither path through this method counts as a kWrite
  // call.
  writeAllToStandardError(bytes, [this](const char*, std::size_t) -> long {
    std::size_t count = 0;
    return emptyWrite(count).done() ? 0 : -1;
  });
}

OsAnswer FaultyFiles::truncate(FileHandle file) {
  if (strikes(CallKind::kTruncate)) return failure();
  return target().truncate(file);
}

OsAnswer FaultyFiles::setPermissions(FileHandle file, unsigned permissions) {
  if (strikes(CallKind::kSetPermissions)) return failure();
  return target().setPermissions(file, permissions);
}

OsAnswer FaultyFiles::setOwner(FileHandle file, const FileStatus& like) {
  if (strikes(CallKind::kSetOwner)) return failure();
  return target().setOwner(file, like);
}

// A test needs no durable bytes: a sync is counted, and may fail, but waits
// for no disk.
OsAnswer FaultyFiles::sync(FileHandle) {
  if (strikes(CallKind::kSync)) return failure();
  return {};
}

OsAnswer FaultyFiles::statusOf(FileHandle file, FileStatus& status) {
  if (strikes(CallKind::kStatusOf)) return failure();
  return target().statusOf(file, status);
}

OsAnswer FaultyFiles::lockExclusive(FileHandle file, long waitMilliseconds) {
  // Noted before the fault check, so the file and the wait can be seen even when the lock is made
  // to fail.
  lockedFile_ = file;
  lockWait_ = waitMilliseconds;
  if (strikes(CallKind::kLock)) return failure();
  return target().lockExclusive(file, waitMilliseconds);
}

// The handle is gone whatever a close answers, a failed one included.
OsAnswer FaultyFiles::close(FileHandle file) {
  // Held from the close to the erase: otherwise another thread could open a file, get the same
  // handle value, and have its new entry erased here.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The real close comes first, so a fault injected below leaks no handle.
  OsAnswer answer = target().close(file);
  // Taken before the erase, because the named fault below still needs it; an unknown handle gives
  // an empty path.
  std::string path = openedAs_.count(file) ? openedAs_[file].path : std::string();
  openedAs_.erase(file);
  if (strikes(CallKind::kClose)) return failure();
  if (int error = errorByName(CallKind::kClose, path)) return answerForErrno(error);
  return answer;
}

OsAnswer FaultyFiles::status(const std::string& path, FileStatus& status) {
  if (strikes(CallKind::kStatus)) return failure();
  return target().status(path, status);
}

OsAnswer FaultyFiles::linkStatus(const std::string& path, FileStatus& status) {
  if (strikes(CallKind::kLinkStatus)) return failure();
  return target().linkStatus(path, status);
}

OsAnswer FaultyFiles::linkTarget(const std::string& path, std::string& link) {
  if (strikes(CallKind::kLinkTarget)) return failure();
  return target().linkTarget(path, link);
}

OsAnswer FaultyFiles::mayWrite(const std::string& path) {
  if (strikes(CallKind::kMayWrite)) return failure();
  return target().mayWrite(path);
}

OsAnswer FaultyFiles::rename(const std::string& from, const std::string& to) {
  if (strikes(CallKind::kRename)) return failure();
  // The new name is the one matched: renaming "x.tmp" to "x.txt" fails for a fault on "x.txt", not
  // for one on "x.tmp".
  if (int error = errorByName(CallKind::kRename, to)) return answerForErrno(error);
  return target().rename(from, to);
}

OsAnswer FaultyFiles::remove(const std::string& path) {
  OsAnswer answer = strikes(CallKind::kRemove) ? failure() : target().remove(path);
  // Called whatever the answer, a failed removal included.
  if (afterRemove_) afterRemove_(path);
  return answer;
}

OsAnswer FaultyFiles::syncDirectory(const std::string&) {
  if (strikes(CallKind::kSyncDirectory)) return failure();
  return {};
}

OsAnswer FaultyFiles::listDirectory(const std::string& directory,
                                    std::vector<std::string>& names) {
  if (strikes(CallKind::kListDirectory)) return failure();
  return target().listDirectory(directory, names);
}

}  // namespace venkalo::test
