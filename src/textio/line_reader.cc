// Reading lines from an input channel: views of plain lines in the block (the
// fast paths), and the byte rules for every other line, which copy it out.
#include <cstring>
#include <string>
#include <string_view>

#include "textio/byte_scan.h"
#include "textio/open_channel.h"
#include "textio/run_error.h"

namespace venkalo {

void OpenChannel::readLine(std::string& line) {
  requireDirection(false);
  if (std::string_view inBlock; viewLine(inBlock)) {
    line.assign(inBlock);
    return;
  }
  if (lineEnds_ == Ends::kUnix) return readUnixLine(line);
  if (takeFileByte() == kEnd) throw RunError(kInputPastEnd);
  --next_;
  if (lineEnds_ == Ends::kUnix) return readUnixLine(line);  // that first block decided
  line_.clear();
  collectLine(line_);
  line.swap(line_);
}

// The next record of the span, whose place the span already knows.
std::string_view OpenChannel::viewSpanRecord() {
  std::string_view line(buffer_.get() + next_, span_.length);
  next_ += span_.stride();
  span_.next = next_;
  return line;
}

// A plain line, one in a plain block that lies in the buffer with its CR and
// the byte after it. Its bytes, LFs included, stand as they are; its first
// CR ends it unless an LF stands directly before that CR.
bool OpenChannel::viewLineFallback(std::string_view& line) {
  requireDirection(false);
  if (lineEnds_ == Ends::kUnix) return viewUnixLine(line);
  if (!plainBlock_) return false;
  std::size_t length = 0;
  std::size_t after = 0;
  if (!findPlainLine(length, after)) return false;
  line = std::string_view(buffer_.get() + next_, length);
  next_ = after;
  startSpanAfter(length);
  return true;
}

// The next line and the span that follows it, when the line is a plain one
// ended by CR LF (in a Unix text file, by an LF, with no CR in it): all of
// them records of its length.
bool OpenChannel::viewRecords(std::string_view& records, std::size_t& length,
                              std::size_t& stride) {
  requireDirection(false);
  if (!plainBlock_) return false;
  std::size_t start = next_;
  if (!span_.startsAt(next_)) {
    std::size_t after = 0;
    if (lineEnds_ == Ends::kUnix) {
      if (!findUnixRecord(length, after)) return false;
    } else if (!findPlainLine(length, after) || after != next_ + recordStride(length)) {
      return false;
    }
    next_ = after;
    startSpanAfter(length);
  }
  if (span_.startsAt(next_)) {
    length = span_.length;
    next_ = span_.end;
  }
  stride = recordStride(length, recordEnd());
  records = std::string_view(buffer_.get() + start, next_ - start);
  return true;
}

// The line at next_ when it lies in the buffer with its CR and the byte
// after that: its length, and the offset where the line after it starts.
bool OpenChannel::findPlainLine(std::size_t& length, std::size_t& after) const {
  const char* from = buffer_.get() + next_;
  const char* end = buffer_.get() + count_;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
  if (cr == nullptr || end - cr < 2 || (cr != from && cr[-1] == '\n')) return false;
  length = static_cast<std::size_t>(cr - from);
  if (length > kLongestText) return false;  // read, and cut
  after = next_ + length + (cr[1] == '\n' ? 2 : 1);
  return true;
}

// After a line of `length` bytes, as in a log of fixed-length records, the
// lines that follow with the same length may form a span.
void OpenChannel::startSpanAfter(std::size_t length) {
  if (next_ >= span_.retryAt) {
    span_ = findRecordSpan(buffer_.get(), count_, next_, length, recordEnd());
  }
}

// Any other line, byte rule by byte rule. The stretches between the bytes
// that need care are copied from the buffer whole, up to kLongestText bytes
// in all; the rest of the line is read and dropped.
void OpenChannel::collectLine(std::string& line) {
  bool afterLf = false;
  for (;;) {
    if (next_ == count_ && !fill()) return;
    const char* from = buffer_.get() + next_;
    const char* stop = findLineControl(from, buffer_.get() + count_);
    if (stop != from) {
      keep(line, std::string_view(from, static_cast<std::size_t>(stop - from)));
      afterLf = false;
    }
    next_ = static_cast<std::size_t>(stop - buffer_.get());
    if (next_ == count_) continue;
    ++next_;
    if (lineControl(*stop, line, afterLf)) return;
  }
}

// A byte that needs care in a line; true when it ends the line. An LF is
// kept, and so is a CR directly after LFs; NUL vanishes.
bool OpenChannel::lineControl(char c, std::string& line, bool& afterLf) {
  switch (c) {
    case '\r':
      if (!afterLf) {
        finishCr();
        return true;
      }
      keep(line, "\r");
      afterLf = false;
      return false;
    case '\n':
      keep(line, "\n");
      afterLf = true;
      return false;
    case kEndMark:
      reachEnd();
      return true;
    default:
      return false;
  }
}

}  // namespace venkalo
