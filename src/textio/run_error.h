// RunError: the failure that any operation of the run raises, with its error
// number. Only the RunDriver catches it; the number is for diagnostics only.
#pragma once

#include <cstdint>
#include <exception>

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

class RunError : public std::exception {
 public:
  explicit RunError(int16_t number) : number_(number) {}
  int16_t number() const { return number_; }
  const char* what() const noexcept override;

 private:
  int16_t number_;
};

}  // namespace venkalo
