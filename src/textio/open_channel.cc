// The block of an open channel: filled from the file, its bytes taken one at
// a time by the byte rules (NUL vanishes, 0x1A ends the file), and the close.
#include "textio/open_channel.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "textio/byte_scan.h"
#include "textio/run_error.h"

namespace venkalo {

void OpenChannel::requireDirection(bool output) const {
  if (output_ != output) throw RunError(kIllegalFunctionCall);
}

// The next byte of the file, or kEnd. NUL bytes vanish here, so no rule
// ever sees them; 0x1A ends the file for good.
int OpenChannel::takeFileByte() {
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

// The next byte of a Unix text file as the item rules see it: a CR that the
// file has directly before an LF is dropped, and each LF comes as a CR and
// then the LF. A byte given back comes first. The first byte taken decides
// (at the first fill) whether the file is one.
int OpenChannel::takeUnixByte() {
  if (unix_.givenBack != kNone) return std::exchange(unix_.givenBack, kNone);
  if (unix_.lfDue) {
    unix_.lfDue = false;
    return unix_.last = '\n';
  }
  int c = takeFileByte();
  if (lineEnds_ != Ends::kUnix) return c;
  if (c == '\r' && fileByteAheadIs('\n')) c = takeFileByte();
  if (c == '\n') {
    unix_.lfDue = true;
    span_ = {};  // the LF due comes before any record
    c = '\r';
  }
  return unix_.last = c;
}

// Whether the file's next byte, as it stands (a NUL or a 0x1A included), is
// `c`. May read the next block: only takeUnixByte, whose giving back needs no
// earlier byte in the block, calls it.
bool OpenChannel::fileByteAheadIs(char c) {
  if (next_ == count_ && !fill()) return false;
  return buffer_[next_] == c;
}

// Reads the next block. Once the end has been met nothing more is read, even
// if the file has grown since.
bool OpenChannel::fill() {
  if (endReached_) return false;
  next_ = count_ = 0;
  count_ = file_.read(buffer_.get(), BlockBuffer::kBlockSize);
  if (lineEnds_ == Ends::kToFind) findLineEnds();
  if (count_ == 0) endReached_ = true;
  plainBlock_ = isPlainBlock(buffer_.get(), count_);
  span_ = {};
  return count_ > 0;
}

static_assert(BlockBuffer::kBlockSize >= kUnixProbe, "the first block holds the probe");

// At the first block: a byte-order mark at the file's start is dropped, the
// block is read on until it holds the kUnixProbe bytes after it (or the
// rest of the file), however the system hands them over, and those bytes
// decide how items meet the line ends (see LineEnds).
void OpenChannel::findLineEnds() {
  fillFirstBlock();
  std::string_view start(buffer_.get(), count_);
  if (dropsByteOrderMark_ && start.starts_with(kByteOrderMark)) {
    std::memmove(buffer_.get(), buffer_.get() + kByteOrderMark.size(), count_ - kByteOrderMark.size());
    count_ -= kByteOrderMark.size();
    byteOrderMark_ = true;
    fillFirstBlock();
  }
  decideLineEnds(std::string_view(buffer_.get(), std::min(count_, kUnixProbe)));
}

// Before reading a part of the file: the file's own first kUnixProbe bytes
// decide, read into the block, which holds nothing yet.
void OpenChannel::probeFileStart() {
  std::size_t stored = 0;
  while (stored < kUnixProbe) {
    std::size_t n = file_.readAt(stored, buffer_.get() + stored, kUnixProbe - stored);
    if (n == 0) break;
    stored += n;
  }
  decideLineEnds(std::string_view(buffer_.get(), stored));
  count_ = next_ = 0;
}

void OpenChannel::decideLineEnds(std::string_view probe) {
  bool cr = probe.find('\r') != std::string_view::npos;
  bool lfAlone = false;
  for (std::size_t at = probe.find('\n'); at != std::string_view::npos && !lfAlone;
       at = probe.find('\n', at + 1)) {
    lfAlone = at == 0 || probe[at - 1] != '\r';
  }
  lineEnds_ = lfAlone && !cr ? Ends::kUnix : Ends::kAsTheyStand;
  mixedLineEnds_ = lfAlone && cr;
}

// Reads on until the block is full or the file ends.
void OpenChannel::fillFirstBlock() {
  while (count_ < BlockBuffer::kBlockSize) {
    std::size_t more = file_.read(buffer_.get() + count_, BlockBuffer::kBlockSize - count_);
    if (more == 0) break;
    count_ += more;
  }
}

// At a 0x1A: whatever follows it in the block is noted before the block is
// let go.
void OpenChannel::reachEnd() {
  endMarkMet_ = true;
  bytesBehindMark_ = next_ < count_;
  endReached_ = true;
  next_ = count_ = 0;
}

bool OpenChannel::bytesFollowEndMark() {
  requireDirection(false);
  if (!endMarkMet_ || bytesBehindMark_) return bytesBehindMark_;
  char byte[1];
  bytesBehindMark_ = file_.read(byte, sizeof byte) > 0;
  return bytesBehindMark_;
}

void OpenChannel::close() {
  if (output_ && (count_ > 0 || emptyFirst_)) transfer();
  file_.close();
}

}  // namespace venkalo
