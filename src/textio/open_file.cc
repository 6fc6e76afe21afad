// Opening, transferring and safely replacing the files of channels, through
// OsFiles; each refusal of the system becomes the RunError it stands for.
#include "textio/open_file.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/run_error.h"

namespace venkalo {
namespace {

constexpr int kNewNameAttempts = 100;

// Anything but a regular file (a directory, a FIFO, a device) is refused
// with 75, its kind said in words.
void refuseUnlessRegular(const FileStatus& status) {
  if (status.kind == FileKind::kRegular) return;
  throw RunError(kPathFileAccessError)
      .withDetail(status.kind == FileKind::kDirectory ? "is a directory" : "not a regular file");
}

// Only a missing file is a plain error; every other refusal is the
// system's, and says so.
[[noreturn]] void raise(const OsAnswer& answer, FileAccess access) {
  int16_t number = errorNumberFor(answer, access);
  if (answer.absent() && access != FileAccess::kTransfer) throw RunError(number);
  SystemStep step = access == FileAccess::kTransfer ? SystemStep::kTransfer : SystemStep::kOpening;
  throw RunError(number, answer.absent() ? OsReason::kOther : answer.reason, step);
}

// Where the system takes DOS names, a backslash separates too and a drive
// ("C:") goes before the directories.
std::string directoryOf(const std::string& path) {
  bool dos = osFiles().resolvesDosNames();
  std::size_t drive = dos && path.size() >= 2 && path[1] == ':' ? 2 : 0;
  std::size_t slash = path.find_last_of(dos ? "/\\" : "/");
  if (slash == std::string::npos || slash < drive) return drive ? path.substr(0, 2) : ".";
  return path.substr(0, slash == drive ? drive + 1 : slash);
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
  refuseUnlessRegular(status);
  if (OsAnswer may = osFiles().mayWrite(target); !may.done()) {
    raiseOpenError(may, FileAccess::kOutput, target);
  }
  return status;
}

// The status of the open `file`; anything but a regular file (a FIFO, a
// device, a directory) is refused with 75.
FileStatus regularStatus(FileHandle file, FileAccess access) {
  FileStatus status;
  if (OsAnswer answer = osFiles().statusOf(file, status); !answer.done()) raise(answer, access);
  refuseUnlessRegular(status);
  return status;
}

// "NAME.<digits>-<digits>.new": the name createNew gives a new file beside
// NAME.
bool isReplacementOf(const std::string& entry, const std::string& name) {
  if (entry.size() <= name.size() + 1 || entry.compare(0, name.size(), name) != 0) return false;
  std::string_view rest = std::string_view(entry).substr(name.size());
  constexpr std::string_view kSuffix = ".new";
  if (rest.front() != '.' || !rest.ends_with(kSuffix)) return false;
  rest = rest.substr(1, rest.size() - 1 - kSuffix.size());
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  return true;
}

// The process number in a name that isReplacementOf takes; none when it is
// too large to be one.
std::optional<long> processNumberOf(const std::string& entry, const std::string& name) {
  std::string_view digits = std::string_view(entry).substr(name.size() + 1);
  digits = digits.substr(0, digits.find('-'));
  long number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9, in any case: where the system
// takes DOS names, such a last component is a device whatever its
// extension ("NUL.TXT") or trailing spaces, and whatever directory it is in.
bool isDeviceName(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  name = name.substr(0, std::min(name.find('.'), name.size()));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() != 3 && name.size() != 4) return false;
  std::string upper;
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper.size() == 3) return upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
  return (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// Refuses, before anything is opened, an existing name that is not a regular
// file (a link at a name that follows none is left to the open to refuse),
// and a device name where the system takes DOS names: opening a device may
// already do something.
void refuseNonRegular(const std::string& path, bool here = false) {
  if (osFiles().resolvesDosNames() && isDeviceName(path)) {
    throw RunError(kPathFileAccessError).withDetail("a device name");
  }
  FileStatus status;
  OsAnswer answer = here ? osFiles().linkStatus(path, status) : osFiles().status(path, status);
  if (answer.done() && !(here && status.kind == FileKind::kLink)) refuseUnlessRegular(status);
}

}  // namespace

// 53 (file not found) stands for a missing file only: no failure of the
// system ever reads as one.
int16_t errorNumberFor(const OsAnswer& answer, FileAccess access) {
  bool output = access == FileAccess::kOutput;
  bool transfer = access == FileAccess::kTransfer;
  if (answer.absent()) {
    if (transfer) return kPathFileAccessError;
    return answer.reason == OsReason::kNotDirectory ? kPathNotFound : kFileNotFound;
  }
  switch (answer.reason) {
    case OsReason::kBusy: case OsReason::kWouldWait: return kPermissionDenied;
    case OsReason::kRefused: case OsReason::kNoPermission: case OsReason::kReadOnly:
    case OsReason::kIsDirectory: case OsReason::kLinkLoop: case OsReason::kIsLink:
      return kPathFileAccessError;
    case OsReason::kDeviceFault: case OsReason::kBrokenPipe: case OsReason::kClosed:
      return kDeviceIoError;
    case OsReason::kTooManyOpen: return transfer ? kPathFileAccessError : kTooManyFiles;
    case OsReason::kNoSpace: return output ? kTooManyFiles : kDiskFull;
    case OsReason::kTooLarge: return transfer ? kDiskFull : kPathFileAccessError;
    case OsReason::kBadName: return transfer ? kPathFileAccessError : kBadFileName;
    case OsReason::kNotReady: case OsReason::kInterrupted: return kDiskNotReady;
    case OsReason::kNone: case OsReason::kNotDirectory: case OsReason::kExists:
    case OsReason::kOther:
      break;
  }
  return kPathFileAccessError;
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
    if (links == kLongestReplacedLinkChain) throw RunError(kPathFileAccessError);
    name = followed(name, *target);
  }
}

std::optional<BlockedLink> blockedLinkAt(const std::string& path) {
  std::optional<std::string> target = linkTarget(path);
  if (!target || target->empty()) return std::nullopt;
  BlockedLink blocked{.target = *target, .notFolder = {}};
  for (std::size_t slash = target->find('/', 1); slash != std::string::npos; slash = target->find('/', slash + 1)) {
    std::string part = target->substr(0, slash);
    FileStatus status;
    if (!osFiles().status(followed(path, part), status).done()) break;
    if (status.kind != FileKind::kDirectory) {
      blocked.notFolder = part;
      blocked.notFolderIsFile = status.kind == FileKind::kRegular;
      break;
    }
  }
  return blocked;
}

OpenFile OpenFile::forInput(const std::string& path) {
  refuseNonRegular(path);
  return openRegular(path, FileAccess::kInput);
}

std::optional<OpenFile> OpenFile::forInputIfThere(const std::string& path, bool& folderMissing) {
  refuseNonRegular(path);
  FileHandle handle = -1;
  OsAnswer answer = osFiles().openForReading(path, handle);
  if (answer.absent()) {
    folderMissing = answer.reason == OsReason::kNotDirectory || !isDirectory(directoryOf(path));
    return std::nullopt;
  }
  if (!answer.done()) raiseOpenError(answer, FileAccess::kInput, path);
  OpenFile file(handle);
  file.status_ = regularStatus(handle, FileAccess::kInput);
  file.identity_ = file.status_.identity;
  return file;
}

OpenFile OpenFile::forInputHere(const std::string& path) {
  refuseNonRegular(path, true);
  return openRegular(path, FileAccess::kInput, true);
}

OpenFile OpenFile::forOutput(const std::string& path) {
  refuseNonRegular(path);
  return openRegular(path, FileAccess::kOutput);
}

// The file is owned before it is checked, so a refused one is closed.
OpenFile OpenFile::openRegular(const std::string& path, FileAccess access, bool here) {
  FileHandle handle = -1;
  OsAnswer answer = access == FileAccess::kInput
                        ? (here ? osFiles().openForReadingHere(path, handle)
                                : osFiles().openForReading(path, handle))
                        : osFiles().openForWriting(path, handle);
  if (!answer.done()) raiseOpenError(answer, access, path);
  OpenFile file(handle);
  file.status_ = regularStatus(handle, access);
  file.identity_ = file.status_.identity;
  return file;
}

OpenFile OpenFile::forReplace(const std::string& path) { return replacing(finalTarget(path)); }

OpenFile OpenFile::forReplaceNoLink(const std::string& path) { return replacing(path); }

// The old file is looked at without following a link: a link there is no
// regular file, and refused.
OpenFile OpenFile::replacing(const std::string& target) {
  std::optional<FileStatus> old = replacedFile(target);
  OpenFile file = createNew(target, old ? old->permissions : 0666);
  file.target_ = target;
  if (old) file.adoptMode(*old);
  return file;
}

OpenFile OpenFile::forReplaceHere(const std::string& path, const FileStatus& like) {
  OpenFile file = createNew(path, like.permissions);
  file.target_ = path;
  file.adoptMode(like);
  file.identity_.reset();
  return file;
}

void OpenFile::removeReplacementsOf(const std::string& path) { removeReplacements(path, false); }

void OpenFile::removeReplacementsOfEndedProcesses(const std::string& path) {
  removeReplacements(path, true);
}

void OpenFile::removeReplacements(const std::string& path, bool ofEndedProcessesOnly) {
  std::string directory = directoryOf(path);
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> entries;
  if (!osFiles().listDirectory(directory, entries).done()) return;
  for (const std::string& entry : entries) {
    if (!isReplacementOf(entry, name)) continue;
    if (ofEndedProcessesOnly) {
      std::optional<long> number = processNumberOf(entry, name);
      if (!number || osFiles().processRuns(*number)) continue;
    }
    std::string leftover = slash == std::string::npos ? entry : directory + "/" + entry;
    osFiles().remove(leftover);
  }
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
      status_(other.status_),
      identity_(other.identity_),
      newPath_(std::exchange(other.newPath_, {})),
      target_(std::exchange(other.target_, {})),
      readAny_(other.readAny_),
      part_(other.part_),
      partNext_(other.partNext_),
      partEnd_(other.partEnd_),
      bounded_(other.bounded_),
      left_(other.left_) {}

OpenFile::~OpenFile() { abandon(); }

std::string OpenFile::abandon() noexcept {
  if (file_ >= 0) osFiles().close(std::exchange(file_, -1));
  if (newPath_.empty()) return {};
  std::string path = std::exchange(newPath_, {});
  OsAnswer answer = osFiles().remove(path);
  return answer.done() || answer.absent() ? std::string() : path;
}

// The umask does not apply to a replacement: it gets the old bits exactly,
// and the old owner and group where this process may give them (a run as
// root must not leave a file that the board's own user cannot read). The
// owner goes first: giving one clears the set-id bits.
void OpenFile::adoptMode(const FileStatus& old) {
  identity_ = old.identity;
  osFiles().setOwner(file_, old);
  if (OsAnswer answer = osFiles().setPermissions(file_, old.permissions); !answer.done()) {
    fail(answer, FileAccess::kOutput);
  }
}

// A replacement that fails is removed at once, and named when it cannot be.
void OpenFile::fail(const OsAnswer& answer, FileAccess access) {
  if (!replaces()) raise(answer, access);
  try {
    raise(answer, access);
  } catch (RunError& error) {
    error.setLeftover(abandon());
    throw;
  }
}

std::size_t OpenFile::read(char* buffer, std::size_t size) {
  if (part_) {
    std::size_t count =
        readAt(partNext_, buffer, static_cast<std::size_t>(std::min<uint64_t>(size, partEnd_ - partNext_)));
    partNext_ += count;
    return count;
  }
  if (bounded_) size = static_cast<std::size_t>(std::min<uint64_t>(size, left_));
  std::size_t count = 0;
  if (OsAnswer answer = osFiles().read(file_, buffer, size, count); !answer.done()) {
    raiseReadFailure(answer);
  }
  readAny_ = true;
  if (bounded_) left_ -= count;
  return count;
}

// An input never waits: a first read that would is the file's open failing
// (kWouldWait), so it is passed over as one that cannot be opened; any later
// failure is a failed transfer.
void OpenFile::raiseReadFailure(const OsAnswer& answer) const {
  if (!readAny_ && answer.reason == OsReason::kWouldWait) raise(answer, FileAccess::kInput);
  raise(answer, FileAccess::kTransfer);
}

uint64_t OpenFile::size() const {
  FileStatus status;
  if (OsAnswer answer = osFiles().statusOf(file_, status); !answer.done()) {
    raise(answer, FileAccess::kTransfer);
  }
  return status.size;
}

// Continued until `size` bytes or the end of the file: some file systems (a
// network's, FUSE) hand a file over in pieces, and a caller takes fewer bytes
// than it asked for as the end.
std::size_t OpenFile::readAt(uint64_t offset, char* buffer, std::size_t size) {
  std::size_t stored = 0;
  while (stored < size) {
    std::size_t count = 0;
    OsAnswer answer = osFiles().readAt(file_, offset + stored, buffer + stored, size - stored, count);
    if (!answer.done()) raiseReadFailure(answer);
    readAny_ = true;
    if (count == 0) break;
    stored += count;
  }
  return stored;
}

void OpenFile::readPart(uint64_t from, uint64_t to) {
  part_ = true;
  partNext_ = from;
  partEnd_ = std::max(from, to);
}

void OpenFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t count = 0;
    if (OsAnswer answer = osFiles().write(file_, data, size, count); !answer.done()) {
      fail(answer, FileAccess::kTransfer);
    }
    if (count == 0) fail(OsAnswer::failed(OsReason::kNoSpace), FileAccess::kTransfer);
    data += count;
    size -= count;
  }
}

void OpenFile::truncate() {
  if (OsAnswer answer = osFiles().truncate(file_); !answer.done()) {
    fail(answer, FileAccess::kTransfer);
  }
}

// A replacement is renamed over its target only once its bytes are on the
// disk and the file is closed, so the target is always whole, old or new.
void OpenFile::close() {
  if (replaces()) {
    if (OsAnswer answer = osFiles().sync(file_); !answer.done()) {
      fail(answer, FileAccess::kTransfer);
    }
  }
  if (OsAnswer answer = osFiles().close(std::exchange(file_, -1)); !answer.done()) {
    fail(answer, FileAccess::kTransfer);
  }
  if (replaces()) commit();
}

void OpenFile::closeUncommitted() {
  if (OsAnswer answer = osFiles().sync(file_); !answer.done()) fail(answer, FileAccess::kTransfer);
  if (OsAnswer answer = osFiles().close(std::exchange(file_, -1)); !answer.done()) {
    fail(answer, FileAccess::kTransfer);
  }
}

OsAnswer OpenFile::commitClosed() {
  OsAnswer answer = osFiles().rename(newPath_, target_);
  if (!answer.done()) return answer;
  newPath_.clear();
  osFiles().syncDirectory(directoryOf(target_));
  return answer;
}

std::string OpenFile::keepNewFile() { return std::exchange(newPath_, {}); }

// The directory entry of the renamed file is made durable too. The rename
// has happened either way, so a failure there changes nothing.
void OpenFile::commit() {
  if (OsAnswer answer = osFiles().rename(newPath_, target_); !answer.done()) {
    fail(answer, FileAccess::kOutput);
  }
  newPath_.clear();
  osFiles().syncDirectory(directoryOf(target_));
}

}  // namespace venkalo
