// FileRead: what the read of one of the board's files came to, as the step
// that read it gives it back; the run decides from it where it goes on.
#pragma once

#include <cstdint>
#include <optional>

#include "textio/run_error.h"

namespace venkalo {

struct FileRead {
  enum class End : uint8_t {
    kReadToEnd,      // read to its end
    kMissing,        // not there
    kNotOpened,      // there (or its folder missing), but not opened: `failure` says why
    kStoppedAtItem,  // an item that the read cannot take: `failure` says why
    kSystemFailed,   // the system failed at failure->step()
  };
  End end = End::kReadToEnd;
  // For every end but kReadToEnd and kMissing: the failure, as it is told.
  std::optional<RunError> failure = std::nullopt;

  bool systemFailed() const { return end == End::kSystemFailed; }
};

}  // namespace venkalo
