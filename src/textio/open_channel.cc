// The block of an open channel: filled from the file, its bytes taken one at
// a time by the byte rules (NUL vanishes, 0x1A ends the file), and the close.
#include "textio/open_channel.h"

#include "textio/byte_scan.h"
#include "textio/run_error.h"

namespace venkalo {

void OpenChannel::requireDirection(bool output) const {
  if (output_ != output) throw RunError(kIllegalFunctionCall);
}

// The next byte, or kEnd. NUL bytes vanish here, so no rule ever sees them;
// 0x1A ends the file for good.
int OpenChannel::takeByte() {
  for (;;) {
    if (next_ == count_ && !fill()) return kEnd;
    char c = buffer_[next_++];
    if (c == kEndMark) {
      reachEnd();
      return kEnd;
    }
    if (c != '\0') return static_cast<unsigned char>(c);
  }
}

// Reads the next block. Once the end has been met nothing more is read, even
// if the file has grown since.
bool OpenChannel::fill() {
  if (endReached_) return false;
  next_ = count_ = 0;
  count_ = file_.read(buffer_.get(), BlockBuffer::kBlockSize);
  if (count_ == 0) endReached_ = true;
  plainBlock_ = isPlainBlock(buffer_.get(), count_);
  span_ = {};
  return count_ > 0;
}

void OpenChannel::reachEnd() {
  endReached_ = true;
  next_ = count_ = 0;
}

void OpenChannel::close() {
  if (output_ && (count_ > 0 || emptyFirst_)) transfer();
  file_.close();
}

}  // namespace venkalo
