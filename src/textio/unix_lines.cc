// Reading the lines of a Unix text file (see LineEnds): each LF is read as
// the CR LF that ends a line, and a CR directly before an LF is dropped, so
// the line rules see the file as if it had been written with CR LF.
#include <cstring>
#include <string>
#include <string_view>

#include "textio/open_channel.h"
#include "textio/run_error.h"

namespace venkalo {

// The fast path: a line in a plain block, ended by an LF (or a CR LF) that
// lies in the buffer, with no other CR in it, is viewed where it lies. A
// byte the item rules gave back, or an LF still due, sends the line to
// readUnixLine, as does a lone CR, which ends a line by the rules, and a
// line longer than a line is kept.
// A line ended by an LF alone starts a span of records of its length.
bool OpenChannel::viewUnixLine(std::string_view& line) {
  if (!plainBlock_ || unix_.givenBack != kNone || unix_.lfDue) return false;
  const char* from = buffer_.get() + next_;
  auto size = count_ - next_;
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', size));
  if (lf == nullptr) return false;
  auto length = static_cast<std::size_t>(lf - from);
  const auto* cr = static_cast<const char*>(std::memchr(from, '\r', length));
  bool record = cr == nullptr;
  if (!record) {
    if (cr != lf - 1) return false;
    --length;
  }
  if (length > kLongestText) return false;  // read, and cut
  line = std::string_view(from, length);
  next_ += static_cast<std::size_t>(lf - from) + 1;
  if (record) startSpanAfter(length);
  return true;
}

// The line at next_ as the first of a span: ended by an LF in the buffer,
// with no CR in it, and no byte given back or LF due before it.
bool OpenChannel::findUnixRecord(std::size_t& length, std::size_t& after) const {
  if (unix_.givenBack != kNone || unix_.lfDue) return false;
  const char* from = buffer_.get() + next_;
  const auto* lf = static_cast<const char*>(std::memchr(from, '\n', count_ - next_));
  if (lf == nullptr) return false;
  length = static_cast<std::size_t>(lf - from);
  if (length > kLongestText || std::memchr(from, '\r', length) != nullptr) return false;
  after = next_ + length + 1;
  return true;
}

// Any other line, byte by byte as takeUnixByte gives the bytes: its first
// CR ends it unless an LF stands directly before that CR (the line rules).
void OpenChannel::readUnixLine(std::string& line) {
  int c = takeUnixByte();
  if (c == kEnd) throw RunError(kInputPastEnd);
  line_.clear();
  bool afterLf = false;
  for (; c != kEnd; c = takeUnixByte()) {
    if (c == '\r' && !afterLf) {
      finishCr();
      break;
    }
    afterLf = c == '\n';
    const char byte = static_cast<char>(c);
    keep(line_, std::string_view(&byte, 1));
  }
  line.swap(line_);
}

}  // namespace venkalo
