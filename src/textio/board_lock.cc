#include "textio/board_lock.h"

#include <string>
#include <utility>

#include "textio/dos_path.h"
#include "textio/open_file.h"
#include "textio/run_error.h"

namespace venkalo {
namespace {

[[noreturn]] void raise(const OsAnswer& answer) {
  throw RunError(errorNumberFor(answer, FileAccess::kOutput),
                 answer.absent() ? OsReason::kOther : answer.reason, SystemStep::kOpening);
}

// Whether the name still denotes the open file: a run that held the lock
// removes the file before it lets go, so a waiting run may lock a file that
// no name denotes any more.
bool stillNamed(const std::string& path, FileHandle file) {
  FileStatus named;
  FileStatus open;
  return osFiles().status(path, named).done() && osFiles().statusOf(file, open).done() &&
         named.identity == open.identity;
}

// The lock file is the board's own regular file: a FIFO, a device or a
// directory under its name is refused.
bool isRegular(FileHandle file) {
  FileStatus status;
  return osFiles().statusOf(file, status).done() && status.kind == FileKind::kRegular;
}

}  // namespace

void BoardLock::acquire(long waitMilliseconds) {
  std::string path = lookUpDosPath(kFileName);
  for (;;) {
    // Looked at before it is opened: opening a device may already do something.
    FileStatus named;
    if (osFiles().linkStatus(path, named).done() && named.kind != FileKind::kRegular &&
        named.kind != FileKind::kLink) {
      raise(OsAnswer::failed(OsReason::kRefused));
    }
    FileHandle file = -1;
    OsAnswer answer = osFiles().openForWritingHere(path, file);
    if (!answer.done()) raise(answer);
    if (!isRegular(file)) {
      osFiles().close(file);
      raise(OsAnswer::failed(OsReason::kRefused));
    }
    answer = osFiles().lockExclusive(file, waitMilliseconds);
    if (answer.done() && stillNamed(path, file)) {
      file_ = file;
      path_ = path;
      return;
    }
    osFiles().close(file);
    if (!answer.done()) raise(answer);
  }
}

// The file goes before the lock, so the board is left as the run found it.
OsAnswer BoardLock::release() {
  if (file_ < 0) return {};
  OsAnswer removed = osFiles().remove(path_);
  osFiles().close(std::exchange(file_, -1));
  return removed.absent() ? OsAnswer{} : removed;
}

}  // namespace venkalo
