// Opening, transferring and safely replacing the files of channels, through
// OsFiles; each refusal of the system becomes the RunError it stands for.
#include "textio/open_file.h"

#include <utility>

#include "textio/run_error.h"

namespace venkalo {
namespace {

constexpr int kNewNameAttempts = 100;

ErrorNumber otherCause(FileAccess access) {
  return access == FileAccess::kInput ? kFileNotFound : kPathFileAccessError;
}

[[noreturn]] void raise(const OsAnswer& answer, FileAccess access) {
  throw RunError(errorNumberFor(answer, access));
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  FileStatus status;
  return osFiles().status(path, status).done() && status.kind == FileKind::kDirectory;
}

std::optional<std::string> linkTarget(const std::string& path) {
  std::string target;
  if (!osFiles().linkTarget(path, target).done()) return std::nullopt;
  return target;
}

// A relative link is read from the directory that holds the link.
std::string followed(const std::string& link, const std::string& target) {
  if (target.front() == '/') return target;
  std::size_t slash = link.rfind('/');
  return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

// The old file that a replacement replaces, if there is one: it must be a
// regular file that this process could write in place.
std::optional<FileStatus> replacedFile(const std::string& target) {
  FileStatus status;
  OsAnswer answer = osFiles().linkStatus(target, status);
  if (answer.absent()) return std::nullopt;
  if (!answer.done()) raiseOpenError(answer, FileAccess::kOutput, target);
  if (status.kind != FileKind::kRegular) throw RunError(kPathFileAccessError);
  if (OsAnswer may = osFiles().mayWrite(target); !may.done()) {
    raiseOpenError(may, FileAccess::kOutput, target);
  }
  return status;
}

// The identity of the open `file`; anything but a regular file (a FIFO, a
// device, a directory) is refused with 75.
FileIdentity regularIdentity(FileHandle file, FileAccess access) {
  FileStatus status;
  if (OsAnswer answer = osFiles().statusOf(file, status); !answer.done()) raise(answer, access);
  if (status.kind != FileKind::kRegular) throw RunError(kPathFileAccessError);
  return status.identity;
}

// Refuses, before anything is opened, an existing name that is not a regular
// file: opening a device may already do something.
void refuseNonRegular(const std::string& path) {
  FileStatus status;
  if (osFiles().status(path, status).done() && status.kind != FileKind::kRegular) {
    throw RunError(kPathFileAccessError);
  }
}

}  // namespace

int16_t errorNumberFor(const OsAnswer& answer, FileAccess access) {
  bool output = access == FileAccess::kOutput;
  bool transfer = access == FileAccess::kTransfer;
  if (answer.absent()) return transfer ? kPathFileAccessError : kFileNotFound;
  switch (answer.reason) {
    case OsReason::kNotDirectory: return kPathNotFound;
    case OsReason::kBusy: return kPermissionDenied;
    case OsReason::kRefused: return kPathFileAccessError;
    case OsReason::kDeviceFault: return kDeviceIoError;
    case OsReason::kTooManyOpen: return output ? kTooManyFiles : otherCause(access);
    case OsReason::kNoSpace:
      return output ? kTooManyFiles : transfer ? kDiskFull : otherCause(access);
    case OsReason::kTooLarge: return transfer ? kDiskFull : otherCause(access);
    case OsReason::kBadName: return transfer ? kPathFileAccessError : kBadFileName;
    case OsReason::kNone: case OsReason::kExists: case OsReason::kOther: break;
  }
  return otherCause(access);
}

void raiseOpenError(const OsAnswer& answer, FileAccess access, const std::string& path) {
  if (answer.absent() && !isDirectory(directoryOf(path))) throw RunError(kPathNotFound);
  raise(answer, access);
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  FileStatus status;
  if (!osFiles().status(path, status).done()) return std::nullopt;
  return status.identity;
}

std::string finalTarget(const std::string& path) {
  std::string name = path;
  for (int links = 0;; ++links) {
    std::optional<std::string> target = linkTarget(name);
    if (!target) return name;
    if (links == kMostLinksFollowed) throw RunError(kPathFileAccessError);
    name = followed(name, *target);
  }
}

OpenFile OpenFile::forInput(const std::string& path) {
  return openRegular(path, FileAccess::kInput);
}

OpenFile OpenFile::forOutput(const std::string& path) {
  refuseNonRegular(path);
  return openRegular(path, FileAccess::kOutput);
}

// The file is owned before it is checked, so a refused one is closed.
OpenFile OpenFile::openRegular(const std::string& path, FileAccess access) {
  FileHandle handle = -1;
  OsAnswer answer = access == FileAccess::kInput ? osFiles().openForReading(path, handle)
                                                 : osFiles().openForWriting(path, handle);
  if (!answer.done()) raiseOpenError(answer, access, path);
  OpenFile file(handle);
  file.identity_ = regularIdentity(handle, access);
  return file;
}

OpenFile OpenFile::forReplace(const std::string& path) {
  std::string target = finalTarget(path);
  std::optional<FileStatus> old = replacedFile(target);
  OpenFile file = createNew(target, old ? old->permissions : 0666);
  file.target_ = target;
  if (old) file.adoptMode(*old);
  return file;
}

// A new file beside `target` that never reuses an existing name, nor follows
// a link planted under one. Its permissions are `permissions` less the umask.
OpenFile OpenFile::createNew(const std::string& target, unsigned permissions) {
  for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
    std::string name = target + "." + std::to_string(osFiles().processNumber()) + "-" +
                       std::to_string(attempt) + ".new";
    FileHandle handle = -1;
    OsAnswer answer = osFiles().createNew(name, permissions, handle);
    if (answer.done()) {
      OpenFile file(handle);
      file.newPath_ = name;
      return file;
    }
    if (answer.reason != OsReason::kExists) raiseOpenError(answer, FileAccess::kOutput, name);
  }
  throw RunError(kTooManyFiles);
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : file_(std::exchange(other.file_, -1)),
      identity_(other.identity_),
      newPath_(std::exchange(other.newPath_, {})),
      target_(std::exchange(other.target_, {})) {}

OpenFile::~OpenFile() {
  if (file_ >= 0) osFiles().close(file_);
  if (!newPath_.empty()) osFiles().remove(newPath_);
}

// The umask does not apply to a replacement: it gets the old bits exactly.
void OpenFile::adoptMode(const FileStatus& old) {
  identity_ = old.identity;
  if (OsAnswer answer = osFiles().setPermissions(file_, old.permissions); !answer.done()) {
    raise(answer, FileAccess::kOutput);
  }
}

std::size_t OpenFile::read(char* buffer, std::size_t size) {
  std::size_t count = 0;
  if (OsAnswer answer = osFiles().read(file_, buffer, size, count); !answer.done()) {
    raise(answer, FileAccess::kTransfer);
  }
  return count;
}

void OpenFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t count = 0;
    if (OsAnswer answer = osFiles().write(file_, data, size, count); !answer.done()) {
      raise(answer, FileAccess::kTransfer);
    }
    if (count == 0) throw RunError(kDiskFull);
    data += count;
    size -= count;
  }
}

void OpenFile::truncate() {
  if (OsAnswer answer = osFiles().truncate(file_); !answer.done()) {
    raise(answer, FileAccess::kTransfer);
  }
}

// A replacement is renamed over its target only once its bytes are on the
// disk and the file is closed, so the target is always whole, old or new.
void OpenFile::close() {
  if (replaces()) {
    if (OsAnswer answer = osFiles().sync(file_); !answer.done()) {
      raise(answer, FileAccess::kTransfer);
    }
  }
  if (OsAnswer answer = osFiles().close(std::exchange(file_, -1)); !answer.done()) {
    raise(answer, FileAccess::kTransfer);
  }
  if (replaces()) commit();
}

// The directory entry of the renamed file is made durable too. The rename
// has happened either way, so a failure there changes nothing.
void OpenFile::commit() {
  if (OsAnswer answer = osFiles().rename(newPath_, target_); !answer.done()) {
    raiseOpenError(answer, FileAccess::kOutput, target_);
  }
  newPath_.clear();
  osFiles().syncDirectory(directoryOf(target_));
}

}  // namespace venkalo
