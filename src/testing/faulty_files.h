// FaultyFiles: for tests, the system's own files with one call made to fail:
// call number N of a chosen kind answers a chosen errno, or moves fewer
// bytes than asked. Put in place with useOsFiles. Syncs wait for no disk.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "textio/os_file.h"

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

struct Fault {
  CallKind kind = CallKind::kOpenForReading;
  int number = 0;  // the call of `kind` that fails, from 1; 0 fails none
  int error = 0;   // an errno value, or kShortCount

  std::string text() const;
};

class FaultyFiles final : public OsFiles {
 public:
  // Counting starts again, and `fault` is the one to come.
  void arm(const Fault& fault);
  int calls(CallKind kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  // Whether the fault has struck since arm().
  bool struck() const { return struck_; }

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
  OsAnswer mayRead(const std::string& path) override { return system_.mayRead(path); }
  void holdStandardHandles() override {}
  OwnerChange takeOwnerOf(const std::string& directory) override {
    return system_.takeOwnerOf(directory);
  }
  void ignoreBrokenPipe() override {}
  bool takesDosNames() override { return system_.takesDosNames(); }
  bool screenIsTerminal() override { return false; }
  void writeToScreen(std::string_view) override {}
  void writeToStandardError(std::string_view bytes) override { system_.writeToStandardError(bytes); }
  long processNumber() override { return system_.processNumber(); }

 private:
  // Counts the call; true when it is the one to fail.
  bool strikes(CallKind kind);
  // The answer of the struck call: its errno, or (for kShortCount) none.
  OsAnswer failure() const;
  // Counts a read or write; true when it is to fail whole. A short count
  // strikes by shrinking `size` instead.
  bool failsTransfer(CallKind kind, std::size_t& size);

  OsFiles& system_ = systemFiles();
  Fault fault_;
  std::array<int, kCallKinds> calls_{};
  bool struck_ = false;
};

}  // namespace venkalo::test
