#include "scan/cut_line.h"

#include <algorithm>
#include <vector>

namespace venkalo {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The backward search, one byte at a time from the right. The bytes between
// two line-end bytes (CR or LF) form a segment; a segment is a cut line when
// CR LF follows it, it begins with the asterisks, and a CR LF (or the start
// of the search) stands before it. With Unix line ends an LF alone may
// follow it, and an LF alone may stand before it.
class BackwardSearch {
 public:
  BackwardSearch(uint64_t size, bool unixLines) : segmentEnd_(size), unixLines_(unixLines) {}

  // Sees the byte at `position`, the next one to the left; gives a cut
  // line's place once the byte completes one.
  std::optional<CutLine> seeByte(uint64_t position, char byte) {
    if (pending_) {
      pending_ = false;
      if (byte == kCr) return candidate_;  // the line before ended with CR LF
    }
    if (byte == kCr || byte == kLf) {
      if (byte == kLf && isCutSegment()) {
        candidate_ = CutLine{position + 1, segmentEnd_ + endLength_};
        if (unixLines_) return candidate_;  // any LF ends the line before
        pending_ = true;
      }
      endedByCrLf_ = byte == kCr && right_ == kLf;
      endLength_ = endedByCrLf_ ? 2 : 1;
      if (unixLines_ && byte == kLf) endedByCrLf_ = true;  // an LF is read as CR LF
      segmentEnd_ = position;
      stars_ = 0;
    } else {
      stars_ = byte == '*' ? std::min(stars_ + 1, kCutStars) : 0;
    }
    right_ = byte;
    return std::nullopt;
  }

  // The segment that reaches back to the start of the search, if it is one.
  std::optional<CutLine> atStart(uint64_t from) const {
    if (isCutSegment()) return CutLine{from, segmentEnd_ + endLength_};
    return std::nullopt;
  }

 private:
  bool isCutSegment() const { return endedByCrLf_ && stars_ >= kCutStars; }

  uint64_t segmentEnd_;       // where the segment left of here ends
  bool unixLines_;
  bool endedByCrLf_ = false;  // that end is a CR followed by LF (or, Unix, an LF)
  int endLength_ = 2;         // the bytes of that end
  int stars_ = 0;             // asterisks at the left edge of the segment
  int right_ = -1;            // the byte right of the one being seen
  bool pending_ = false;  // candidate_ is a cut line if a CR comes next
  CutLine candidate_;
};

}  // namespace

std::optional<CutLine> findLastCut(const ReadAt& read, uint64_t from, uint64_t size,
                                   std::size_t blockSize, bool unixLines) {
  if (size <= from) return std::nullopt;
  std::vector<char> block(std::max<std::size_t>(blockSize, 1));
  BackwardSearch search(size, unixLines);
  uint64_t end = size;
  while (end > from) {
    std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(block.size(), end - from));
    uint64_t start = end - length;
    if (read(start, block.data(), length) < length) return std::nullopt;
    for (std::size_t i = length; i-- > 0;) {
      if (auto found = search.seeByte(start + i, block[i])) return found;
    }
    end = start;
  }
  return search.atStart(from);
}

}  // namespace venkalo
