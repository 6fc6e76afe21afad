// Writing to an output channel: bytes gather in the block and go to the file
// a whole block at a time; the file's old content goes at the first transfer.
#include <algorithm>
#include <cstring>
#include <utility>

#include "textio/open_channel.h"

namespace venkalo {

void OpenChannel::write(std::string_view bytes) {
  requireDirection(true);
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), BlockBuffer::kBlockSize - count_);
    std::memcpy(buffer_.get() + count_, bytes.data(), n);
    count_ += n;
    bytes.remove_prefix(n);
    if (count_ == BlockBuffer::kBlockSize) transfer();
  }
}

// The buffer counts as emptied even when the transfer fails.
void OpenChannel::transfer() {
  std::size_t n = std::exchange(count_, 0);
  if (emptyFirst_) {
    file_.truncate();
    emptyFirst_ = false;
  }
  file_.write(buffer_.get(), n);
}

}  // namespace venkalo
