// OsFilesWrapper: an OsFiles that hands every call to another one, its
// target, so that a side which changes a few calls overrides only those.
#pragma once

#include "textio/os_file.h"

namespace venkalo {

// Forwards calls through one stored pointer and keeps no other state: arguments, out-parameters
// and answers pass through unchanged, so a failure reported here is the target's own. A derived
// class overrides the calls it changes and reaches the plain behaviour through target() or the
// base method. The redirection works one way only: when the target calls one of its own methods,
// that call does not come back to the wrapper's overrides. A virtual function added to OsFiles
// with a body of its own needs a forwarder here too, or calls on a wrapper stop at that body.
class OsFilesWrapper : public OsFiles {
 public:
  // Keeps the address only, so the target must outlive this wrapper and is not destroyed with it.
  explicit OsFilesWrapper(OsFiles& target) : target_(&target) {}

  OsFiles& target() const { return *target_; }

  OsAnswer openForReading(const std::string& path, FileHandle& file) override {
    return target_->openForReading(path, file);
  }
  OsAnswer openForWriting(const std::string& path, FileHandle& file) override {
    return target_->openForWriting(path, file);
  }
  OsAnswer createNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    return target_->createNew(path, permissions, file);
  }
  // No retry happens here: a short count or a failure goes back just as the target gave it.
  OsAnswer read(FileHandle file, char* buffer, std::size_t size, std::size_t& count) override {
    return target_->read(file, buffer, size, count);
  }
  OsAnswer readAt(FileHandle file, uint64_t offset, char* buffer, std::size_t size,
                  std::size_t& count) override {
    return target_->readAt(file, offset, buffer, size, count);
  }
  OsAnswer write(FileHandle file, const char* data, std::size_t size,
                 std::size_t& count) override {
    return target_->write(file, data, size, count);
  }
  OsAnswer truncate(FileHandle file) override { return target_->truncate(file); }
  OsAnswer setPermissions(FileHandle file, unsigned permissions) override {
    return target_->setPermissions(file, permissions);
  }
  OsAnswer setOwner(FileHandle file, const FileStatus& like) override {
    return target_->setOwner(file, like);
  }
  OsAnswer sync(FileHandle file) override { return target_->sync(file); }
  OsAnswer statusOf(FileHandle file, FileStatus& status) override {
    return target_->statusOf(file, status);
  }
  // The wait is spent inside the target, so this call blocks for as long as that one does.
  OsAnswer lockExclusive(FileHandle file, long waitMilliseconds) override {
    return target_->lockExclusive(file, waitMilliseconds);
  }
  OsAnswer close(FileHandle file) override { return target_->close(file); }
  OsAnswer status(const std::string& path, FileStatus& status) override {
    return target_->status(path, status);
  }
  OsAnswer linkStatus(const std::string& path, FileStatus& status) override {
    return target_->linkStatus(path, status);
  }
  // The parameter `target` hides the accessor target() in this body, so the forwarding has to go
  // through target_.
  OsAnswer linkTarget(const std::string& path, std::string& target) override {
    return target_->linkTarget(path, target);
  }
  OsAnswer mayWrite(const std::string& path) override { return target_->mayWrite(path); }
  OsAnswer rename(const std::string& from, const std::string& to) override {
    return target_->rename(from, to);
  }
  OsAnswer remove(const std::string& path) override { return target_->remove(path); }
  OsAnswer syncDirectory(const std::string& path) override {
    return target_->syncDirectory(path);
  }
  OsAnswer listDirectory(const std::string& directory, std::vector<std::string>& names) override {
    return target_->listDirectory(directory, names);
  }
  OsAnswer openForReadingHere(const std::string& path, FileHandle& file) override {
    return target_->openForReadingHere(path, file);
  }
  OsAnswer openForWritingHere(const std::string& path, FileHandle& file) override {
    return target_->openForWritingHere(path, file);
  }
  OsAnswer mayRead(const std::string& path) override { return target_->mayRead(path); }
  void reserveStandardHandles() override { target_->reserveStandardHandles(); }
  bool isRoot() override { return target_->isRoot(); }
  OsAnswer lookUpUser(uint32_t user, UserEntry& entry) override {
    return target_->lookUpUser(user, entry);
  }
  // Two results travel back, the answer and the text in `failure`, so an override that does not
  // forward has both to consider.
  OsAnswer becomeUser(const UserEntry& entry, std::string& failure) override {
    return target_->becomeUser(entry, failure);
  }
  void followOnlyLinksOf(uint32_t owner) override { target_->followOnlyLinksOf(owner); }
  void ignoreWriteSignals() override { target_->ignoreWriteSignals(); }
  bool resolvesDosNames() override { return target_->resolvesDosNames(); }
  bool screenIsTerminal() override { return target_->screenIsTerminal(); }
  void writeToScreen(std::string_view bytes) override { target_->writeToScreen(bytes); }
  void writeToStandardError(std::string_view bytes) override {
    target_->writeToStandardError(bytes);
  }
  long processNumber() override { return target_->processNumber(); }
  bool processRuns(long number) override { return target_->processRuns(number); }
  bool isDirectory(const std::string& path) override { return target_->isDirectory(path); }
  std::string absolutePath(const std::string& path) override {
    return target_->absolutePath(path);
  }
  std::string currentDirectory() override { return target_->currentDirectory(); }
  OsAnswer changeDirectory(const std::string& path, std::string& failure) override {
    return target_->changeDirectory(path, failure);
  }
  std::vector<std::string> commandLineArguments(int argc, char** argv) override {
    return target_->commandLineArguments(argc, argv);
  }
  std::vector<std::string> mendedArguments() override { return target_->mendedArguments(); }
  std::optional<std::string> environmentVariable(const char* name) override {
    return target_->environmentVariable(name);
  }

 protected:
  // Redirects all later calls, including those on handles opened through the earlier target, so
  // switch only when the new target can take those handles. Passing the wrapper itself would make
  // each forwarded call recurse without end.
  void setTarget(OsFiles& target) { target_ = &target; }

 private:
  // A pointer rather than a reference, so that setTarget can aim it elsewhere. It is never null,
  // since the constructor and setTarget both take a reference.
  OsFiles* target_;
};

}  // namespace venkalo
