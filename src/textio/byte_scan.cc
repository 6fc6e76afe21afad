// Byte scanning with word and vector tricks; each function gives what a
// byte-by-byte loop over the same range would give.
#include "textio/byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_vector.h"

namespace venkalo {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// True when a byte of the word is below 0x20, as every byte that needs care
// in a line is.
bool hasControlByte(uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighBits) != 0; }

// The high bit of each zero byte of the word. The lowest mark is exact; a
// borrow may add false marks above it.
uint64_t zeroBytes(uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

uint64_t lineControlMarks(uint64_t word) {
  return zeroBytes(word ^ (kOnes * '\r')) | zeroBytes(word ^ (kOnes * '\n')) |
         zeroBytes(word) | zeroBytes(word ^ (kOnes * kEndMark));
}

}  // namespace

// Eight bytes are examined at a time, without a branch on where in the word
// the byte is.
const char* findLineControl(const char* from, const char* end) {
  const char* p = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (!hasControlByte(word)) continue;
      uint64_t marks = lineControlMarks(word);
      if (marks != 0) return p + std::countr_zero(marks) / 8;
    }
  }
  for (; p != end; ++p) {
    if (isLineControl(*p)) return p;
  }
  return end;
}

bool isPlainBlock(const char* block, std::size_t size) {
  return size > 0 && std::memchr(block, '\0', size) == nullptr &&
         std::memchr(block, kEndMark, size) == nullptr;
}

// Counted four vectors at a time into byte counts, which are summed before
// they can overflow.
std::size_t countOf(const char* from, std::size_t size, char byte) {
  constexpr std::size_t kFour = 4 * kVectorWidth;
  constexpr std::size_t kRound = 63 * kFour;  // each byte count stays below 256
  Bytes wanted = repeated(static_cast<unsigned char>(byte));
  auto marks = [&](std::size_t at) { return asBytes(bytesAt(from + at) == wanted); };
  std::size_t total = 0;
  std::size_t at = 0;
  while (size - at >= kFour) {
    std::size_t end = at + std::min(kRound, (size - at) / kFour * kFour);
    Bytes counts{};
    for (; at < end; at += kFour) {
      counts -= marks(at) + marks(at + kVectorWidth) + marks(at + 2 * kVectorWidth) +
                marks(at + 3 * kVectorWidth);
    }
    total += byteTotal(counts);
  }
  for (; at < size; ++at) total += from[at] == byte ? 1 : 0;
  return total;
}

}  // namespace venkalo
