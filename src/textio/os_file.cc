// Which side of the operating system is in use: the system's, or the one a
// test put there; and the one place where an interrupted call is made again.
#include "textio/os_file.h"

#include "textio/os_file_wrapper.h"

namespace venkalo {
namespace {

// Makes each call of the side in use again while a signal interrupts it. A
// close is never made again: the handle is gone after the first, and an
// interrupted one has done its work. The calls that cannot be interrupted
// go straight through.
class RetryingFiles final : public OsFilesWrapper {
 public:
  RetryingFiles() : OsFilesWrapper(systemFiles()) {}
  void use(OsFiles& side) { setTarget(side); }

  // The lambdas capture the arguments by reference, which is enough because again() returns before
  // they go. Each try overwrites `file`, so the caller gets the handle of the last one.
  OsAnswer openForReading(const std::string& path, FileHandle& file) override {
    return again([&](OsFiles& s) { return s.openForReading(path, file); });
  }
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override {
    return again([&](OsFiles& s) { return s.openForWriting(path, file); });
  }
  OsAnswer createNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    return again([&](OsFiles& s) { return s.createNew(path, permissions, file); });
  }
  // A repeat neither loses nor doubles bytes: PosixFiles answers kInterrupted only when the call
  // moved none. If a signal comes after 100 of 4096 bytes, the answer is done with a count of 100,
  // and the rest is the caller's to ask for.
  OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) override {
    return again([&](OsFiles& s) { return s.read(file, buffer, size, count); });
  }
  OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& count) override {
    return again([&](OsFiles& s) { return s.readAt(file, offset, buffer, size, count); });
  }
  OsAnswer write(FileHandle file, const char* data, std::size_t size,
                 std::size_t& count) override {
    return again([&](OsFiles& s) { return s.write(file, data, size, count); });
  }
  OsAnswer truncate(FileHandle file) override {
    return again([&](OsFiles& s) { return s.truncate(file); });
  }
  OsAnswer setPermissions(FileHandle file, unsigned permissions) override {
    return again([&](OsFiles& s) { return s.setPermissions(file, permissions); });
  }
  OsAnswer setOwner(FileHandle file, const FileStatus& like) override {
    return again([&](OsFiles& s) { return s.setOwner(file, like); });
  }
  OsAnswer sync(FileHandle file) override {
    return again([&](OsFiles& s) { return s.sync(file); });
  }
  OsAnswer statusOf(FileHandle file, FileStatus& status) override {
    return again([&](OsFiles& s) { return s.statusOf(file, status); });
  }
  // The full waitMilliseconds goes into each try, so the limit holds for one call of the side, not
  // for the repeats together.
  OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) override {
    return again([&](OsFiles& s) { return s.lockExclusive(file, waitMilliseconds); });
  }
  // An interrupted close has closed the file all the same.
  OsAnswer close(FileHandle file) override {
    // Called directly, not through again(): the number may by now belong to a file another thread
    // has opened, and a second close would hit that one.
    OsAnswer answer = target().close(file);
    // Other failures pass through, since a close can be the first to report that earlier writes
    // did not reach the disk.
    return answer.reason == OsReason::kInterrupted ? OsAnswer{} : answer;
  }
  OsAnswer status(const std::string& path, FileStatus& status) override {
    return again([&](OsFiles& s) { return s.status(path, status); });
  }
  OsAnswer linkStatus(const std::string& path, FileStatus& status) override {
    return again([&](OsFiles& s) { return s.linkStatus(path, status); });
  }
  OsAnswer linkTarget(const std::string& path, std::string& target) override {
    return again([&](OsFiles& s) { return s.linkTarget(path, target); });
  }
  OsAnswer mayWrite(const std::string& path) override {
    return again([&](OsFiles& s) { return s.mayWrite(path); });
  }
  OsAnswer rename(const std::string& from, const std::string& to) override {
    return again([&](OsFiles& s) { return s.rename(from, to); });
  }
  OsAnswer remove(const std::string& path) override {
    return again([&](OsFiles& s) { return s.remove(path); });
  }
  OsAnswer syncDirectory(const std::string& path) override {
    return again([&](OsFiles& s) { return s.syncDirectory(path); });
  }
  // Repeating is harmless to `names`: PosixFiles clears it once the directory is open, so names
  // from a broken-off try do not appear twice.
  OsAnswer listDirectory(const std::string& directory, std::vector<std::string>& names) override {
    return again([&](OsFiles& s) { return s.listDirectory(directory, names); });
  }
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override {
    return again([&](OsFiles& s) { return s.openForReadingHere(path, file); });
  }
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override {
    return again([&](OsFiles& s) { return s.openForWritingHere(path, file); });
  }
  OsAnswer mayRead(const std::string& path) override {
    return again([&](OsFiles& s) { return s.mayRead(path); });
  }
  OsAnswer lookUpUser(uint32_t user, UserEntry& entry) override {
    return again([&](OsFiles& s) { return s.lookUpUser(user, entry); });
  }
  // An interrupted try may already have filled `failure`, so its text counts only when the final
  // answer is not done.
  OsAnswer changeDirectory(const std::string& path, std::string& failure) override {
    return again([&](OsFiles& s) { return s.changeDirectory(path, failure); });
  }

 private:
  template <class Call>
  OsAnswer again(Call call) {
    // There is no limit on the tries: answers of kInterrupted, kInterrupted, done make three calls
    // and the caller sees only the last. kBusy and kWouldWait return at once, as waiting on them
    // is the caller's choice.
    for (;;) {
      OsAnswer answer = call(target());
      if (answer.reason != OsReason::kInterrupted) return answer;
    }
  }
};

RetryingFiles& retrying() {
  // Built at the first call, so osFiles() also works during static initialisation.
  static RetryingFiles files;
  return files;
}

}  // namespace

// The same object every time, so a reference kept by a caller follows a later change of side.
OsFiles& osFiles() { return retrying(); }

// `replacement` must outlive its use here, and must not be osFiles() itself, which would then
// forward to itself without end.
void useOsFiles(OsFiles* replacement) {
  retrying().use(replacement != nullptr ? *replacement : systemFiles());
}

}  // namespace venkalo
