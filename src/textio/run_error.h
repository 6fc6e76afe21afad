// RunError: a failure that an operation cannot answer itself (the system
// failed, a file was refused, a number does not fit), raised where it
// happens, with its error number (for the words that tell it only) and
// whether the system failed. The ends of a file are no failure: reads give
// them as results. The step of the run that made the call catches it there
// and gives it back as its outcome (an unreadable item of VENKALO.DAT
// dropped, a log that cannot be opened passed over, a failed save told).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "textio/os_file.h"

namespace venkalo {

// Error numbers that operations raise.
enum ErrorNumber : int16_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kTypeMismatch = 13,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// Where a failure of the system met the file: at its open (or the lookup of
// its name), or while its bytes were moved.
enum class SystemStep : uint8_t { kNone, kOpening, kTransfer };

class RunError : public std::exception {
 public:
  explicit RunError(int16_t number) : number_(number) {}
  // A failure of the system, not of the file's content: `reason` says why.
  RunError(int16_t number, OsReason reason, SystemStep step)
      : number_(number), reason_(reason), step_(step) {}

  int16_t number() const { return number_; }
  const char* what() const noexcept override;

  // What the failure met, in words, where no reason of the system says it
  // ("is a directory"); a text that lasts.
  RunError& withDetail(const char* detail) {
    detail_ = detail;
    return *this;
  }
  const char* detail() const { return detail_; }

  bool fromSystem() const { return step_ != SystemStep::kNone; }
  OsReason reason() const { return reason_; }
  SystemStep step() const { return step_; }

  // A new file that a failed replacement could not remove.
  const std::string& leftover() const { return leftover_; }
  void setLeftover(std::string path) {
    if (leftover_.empty()) leftover_ = std::move(path);
  }

 private:
  int16_t number_;
  OsReason reason_ = OsReason::kNone;
  SystemStep step_ = SystemStep::kNone;
  std::string leftover_;
  const char* detail_ = nullptr;
};

// The failure for a diagnostic: its text, and the system's reason or the
// detail after it ("Path/File access error: is a directory").
std::string causeOf(const RunError& error);

// The system's reason in words, for diagnostics.
const char* reasonText(OsReason reason);

}  // namespace venkalo
