#include "testing/faulty_files.h"

#include <cstring>

#include "textio/os_file_posix.h"

namespace venkalo::test {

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
  std::string what = error == kShortCount ? "short count" : std::strerror(error);
  return std::string(callKindName(kind)) + " #" + std::to_string(number) + ": " + what;
}

void FaultyFiles::arm(const Fault& fault) {
  fault_ = fault;
  calls_ = {};
  struck_ = false;
}

bool FaultyFiles::strikes(CallKind kind) {
  int number = ++calls_[static_cast<std::size_t>(kind)];
  if (kind != fault_.kind || number != fault_.number) return false;
  struck_ = true;
  return true;
}

OsAnswer FaultyFiles::failure() const { return answerForErrno(fault_.error); }

// A short count moves fewer bytes, as a signal or a pipe may make it: the
// struck transfer goes on with about half of `size`.
bool FaultyFiles::failsTransfer(CallKind kind, std::size_t& size) {
  if (!strikes(kind)) return false;
  if (fault_.error != kShortCount) return true;
  if (size > 1) size /= 2;
  return false;
}

OsAnswer FaultyFiles::openForReading(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForReading)) return failure();
  return system_.openForReading(path, file);
}

OsAnswer FaultyFiles::openForWriting(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForWriting)) return failure();
  return system_.openForWriting(path, file);
}

OsAnswer FaultyFiles::openForReadingHere(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForReading)) return failure();
  return system_.openForReadingHere(path, file);
}

OsAnswer FaultyFiles::openForWritingHere(const std::string& path, FileHandle& file) {
  if (strikes(CallKind::kOpenForWriting)) return failure();
  return system_.openForWritingHere(path, file);
}

OsAnswer FaultyFiles::createNew(const std::string& path, unsigned permissions,
                                FileHandle& file) {
  if (strikes(CallKind::kCreateNew)) return failure();
  return system_.createNew(path, permissions, file);
}

OsAnswer FaultyFiles::read(FileHandle file, char* buffer, std::size_t size,
                           std::size_t& count) {
  if (failsTransfer(CallKind::kRead, size)) return failure();
  return system_.read(file, buffer, size, count);
}

OsAnswer FaultyFiles::readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& count) {
  if (failsTransfer(CallKind::kReadAt, size)) return failure();
  return system_.readAt(file, offset, buffer, size, count);
}

OsAnswer FaultyFiles::write(FileHandle file, const char* data, std::size_t size,
                            std::size_t& count) {
  if (failsTransfer(CallKind::kWrite, size)) return failure();
  return system_.write(file, data, size, count);
}

OsAnswer FaultyFiles::truncate(FileHandle file) {
  if (strikes(CallKind::kTruncate)) return failure();
  return system_.truncate(file);
}

OsAnswer FaultyFiles::setPermissions(FileHandle file, unsigned permissions) {
  if (strikes(CallKind::kSetPermissions)) return failure();
  return system_.setPermissions(file, permissions);
}

OsAnswer FaultyFiles::setOwner(FileHandle file, const FileStatus& like) {
  if (strikes(CallKind::kSetOwner)) return failure();
  return system_.setOwner(file, like);
}

// A test needs no durable bytes: a sync is counted, and may fail, but waits
// for no disk.
OsAnswer FaultyFiles::sync(FileHandle) {
  if (strikes(CallKind::kSync)) return failure();
  return {};
}

OsAnswer FaultyFiles::statusOf(FileHandle file, FileStatus& status) {
  if (strikes(CallKind::kStatusOf)) return failure();
  return system_.statusOf(file, status);
}

OsAnswer FaultyFiles::lockExclusive(FileHandle file, long waitMilliseconds) {
  if (strikes(CallKind::kLock)) return failure();
  return system_.lockExclusive(file, waitMilliseconds);
}

// The handle is gone whatever a close answers, a failed one included.
OsAnswer FaultyFiles::close(FileHandle file) {
  OsAnswer answer = system_.close(file);
  if (strikes(CallKind::kClose)) return failure();
  return answer;
}

OsAnswer FaultyFiles::status(const std::string& path, FileStatus& status) {
  if (strikes(CallKind::kStatus)) return failure();
  return system_.status(path, status);
}

OsAnswer FaultyFiles::linkStatus(const std::string& path, FileStatus& status) {
  if (strikes(CallKind::kLinkStatus)) return failure();
  return system_.linkStatus(path, status);
}

OsAnswer FaultyFiles::linkTarget(const std::string& path, std::string& target) {
  if (strikes(CallKind::kLinkTarget)) return failure();
  return system_.linkTarget(path, target);
}

OsAnswer FaultyFiles::mayWrite(const std::string& path) {
  if (strikes(CallKind::kMayWrite)) return failure();
  return system_.mayWrite(path);
}

OsAnswer FaultyFiles::rename(const std::string& from, const std::string& to) {
  if (strikes(CallKind::kRename)) return failure();
  return system_.rename(from, to);
}

OsAnswer FaultyFiles::remove(const std::string& path) {
  if (strikes(CallKind::kRemove)) return failure();
  return system_.remove(path);
}

OsAnswer FaultyFiles::syncDirectory(const std::string&) {
  if (strikes(CallKind::kSyncDirectory)) return failure();
  return {};
}

OsAnswer FaultyFiles::listDirectory(const std::string& directory,
                                    std::vector<std::string>& names) {
  if (strikes(CallKind::kListDirectory)) return failure();
  return system_.listDirectory(directory, names);
}

}  // namespace venkalo::test
