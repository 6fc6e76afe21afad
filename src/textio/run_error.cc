/*
 * Turns error numbers and system reasons into fixed English words, which causeOf joins into one
 * text for a diagnostic. what and reasonText return string literals, so their results need no
 * freeing and outlast the error object; causeOf builds a new string.
 */
#include "textio/run_error.h"

namespace venkalo {

const char* RunError::what() const noexcept {
  switch (number_) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kTypeMismatch: return "Type mismatch";
    case kFileNotFound: return "File not found";
    case kFileAlreadyOpen: return "File already open";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
  }
  // Reached because the constructors accept any int16_t: RunError(99) matches no case and gets
  // these words.
  return "Unknown error";
}

const char* reasonText(OsReason reason) {
  switch (reason) {
    case OsReason::kNone: return "no reason given";
    case OsReason::kNotDirectory: return "a component of the path is a file";
    case OsReason::kInterrupted: return "interrupted by a signal";
    case OsReason::kBusy: return "in use by another program";
    case OsReason::kWouldWait: return "a read would wait";
    case OsReason::kIsLink: return "a symbolic link, which is not followed";
    case OsReason::kRefused: return "refused";
    case OsReason::kNoPermission: return "permission denied";
    case OsReason::kReadOnly: return "read-only file system";
    case OsReason::kIsDirectory: return "is a directory";
    case OsReason::kLinkLoop: return "too many links";
    case OsReason::kDeviceFault: return "input/output error";
    case OsReason::kTooManyOpen: return "too many open files";
    case OsReason::kNoSpace: return "no space left";
    case OsReason::kTooLarge: return "file too large";
    case OsReason::kBadName: return "bad name";
    case OsReason::kExists: return "the name exists";
    case OsReason::kNotReady: return "not ready (stale or timed out)";
    case OsReason::kBrokenPipe: return "the reader has gone";
    case OsReason::kClosed: return "closed before the run started";
    // Leaves the switch for the shared return below. With no default label, a compiler that checks
    // enum switches can point out a reason added without words.
    case OsReason::kOther: break;
  }
  return "other system error";
}

std::string causeOf(const RunError& error) {
  std::string cause = error.what();
  // The system's reason wins over a detail when both are set. Number 75 with kIsDirectory and
  // kOpening gives "Path/File access error: is a directory"; with neither a system step nor a
  // detail, the text of what() stands alone.
  if (error.fromSystem()) {
    cause += std::string(": ") + reasonText(error.reason());
  } else if (error.detail() != nullptr) {
    cause += std::string(": ") + error.detail();
  }
  return cause;
}

}  // namespace venkalo
