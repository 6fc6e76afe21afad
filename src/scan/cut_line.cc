#include "scan/cut_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "textio/byte_scan.h"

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

// The forward search, one byte at a time from the left, by the same rule:
// a segment that begins at a line start with the asterisks and is ended by
// CR LF with no CR or LF inside; with Unix line ends an LF alone also ends
// it, and begins the next line.
class ForwardSearch {
 public:
  ForwardSearch(uint64_t from, bool fromLineStart, bool unixLines)
      : lineStart_(fromLineStart), start_(from), unixLines_(unixLines) {}

  std::optional<CutLine> take(uint64_t position, char byte) {
    if (crSeen_) {
      crSeen_ = false;
      if (byte == kLf) {
        bool cut = inCut_ && stars_ >= kCutStars;
        CutLine found{start_, position + 1};
        lineStart_ = true;
        start_ = position + 1;
        stars_ = 0;
        inCut_ = true;
        if (cut) return found;
        return std::nullopt;
      }
      inCut_ = false;
    }
    if (byte == kCr) {
      crSeen_ = true;
      lineStart_ = false;
      return std::nullopt;
    }
    if (byte == kLf) {
      bool cut = unixLines_ && inCut_ && stars_ >= kCutStars;
      CutLine found{start_, position + 1};
      inCut_ = false;
      lineStart_ = unixLines_;
      if (cut) return found;
      return std::nullopt;
    }
    if (lineStart_) {
      lineStart_ = false;
      inCut_ = true;
      stars_ = 0;
      start_ = position;
    }
    if (inCut_ && stars_ < kCutStars) {
      if (byte == '*') {
        stars_++;
      } else {
        inCut_ = false;
      }
    }
    return std::nullopt;
  }

  // The first byte in [at, length) of `block` that take() must see; the
  // bytes before it would leave the search as it is. Away from a line start
  // and a candidate (idle), only an asterisk can begin a cut line, and the
  // state before it follows from the two bytes before it alone (a CR LF, or
  // with Unix line ends an LF, makes it a line start; a CR leaves a CR
  // seen), so the search moves to two bytes before the next asterisk. A
  // candidate past its asterisks waits for a CR or LF.
  std::size_t nextToSee(const char* block, std::size_t at, std::size_t length) const {
    if (crSeen_ || lineStart_) return at;
    if (!inCut_) {
      const void* star = std::memchr(block + at, '*', length - at);
      std::size_t next = star ? static_cast<std::size_t>(static_cast<const char*>(star) - block) : length;
      return std::max(at, next < 2 ? 0 : next - 2);
    }
    if (stars_ < kCutStars) return at;
    return static_cast<std::size_t>(findLineControl(block + at, block + length) - block);
  }

 private:
  bool lineStart_;      // the next byte begins a line
  uint64_t start_;      // where the current line began
  bool inCut_ = false;  // the current line may still be a cut line
  int stars_ = 0;
  bool crSeen_ = false;  // the byte before was a CR
  bool unixLines_;
};

}  // namespace

std::optional<CutLine> findFirstCut(const ReadAt& read, uint64_t from, uint64_t size,
                                    bool fromLineStart, std::size_t blockSize, bool unixLines) {
  std::vector<char> block(std::max<std::size_t>(blockSize, 1));
  ForwardSearch search(from, fromLineStart, unixLines);
  for (uint64_t start = from; start < size;) {
    std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size - start));
    if (read(start, block.data(), length) < length) return std::nullopt;
    for (std::size_t i = 0; i < length; ++i) {
      if (auto found = search.take(start + i, block[i])) return found;
    }
    start += length;
  }
  return std::nullopt;
}

// The part from `from` to `size`, read a block at a time, each byte that
// `next` picks (the first at or after a place) given to one search in
// order. After a cut line the search stands as a new one at its end would:
// at a line start, nothing of a line seen.
template <typename Next>
void searchBlocks(const ReadAt& read, uint64_t from, uint64_t size, bool fromLineStart,
                  const std::function<void(const CutLine&)>& see, std::size_t blockSize, bool unixLines,
                  Next next) {
  std::vector<char> block(std::max<std::size_t>(blockSize, 1));
  ForwardSearch search(from, fromLineStart, unixLines);
  for (uint64_t start = from; start < size;) {
    std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size - start));
    if (read(start, block.data(), length) < length) return;
    for (std::size_t i = next(search, block.data(), 0, length); i < length;
         i = next(search, block.data(), i + 1, length)) {
      if (auto found = search.take(start + i, block[i])) see(*found);
    }
    start += length;
  }
}

void findEachCutByteByByte(const ReadAt& read, uint64_t from, uint64_t size, bool fromLineStart,
                           const std::function<void(const CutLine&)>& see, std::size_t blockSize,
                           bool unixLines) {
  searchBlocks(read, from, size, fromLineStart, see, blockSize, unixLines,
               [](ForwardSearch&, const char*, std::size_t at, std::size_t) { return at; });
}

// The bytes no cut line can begin in are passed over many at a time (see
// nextToSee); each byte that can change the search is taken as the byte
// by byte search takes it.
void findEachCut(const ReadAt& read, uint64_t from, uint64_t size, bool fromLineStart,
                 const std::function<void(const CutLine&)>& see, std::size_t blockSize,
                 bool unixLines) {
  searchBlocks(read, from, size, fromLineStart, see, blockSize, unixLines,
               [](ForwardSearch& search, const char* bytes, std::size_t at, std::size_t length) {
                 return search.nextToSee(bytes, at, length);
               });
}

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
