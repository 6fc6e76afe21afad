// Byte scanning with word and vector tricks; each function gives what a
// byte-by-byte loop over the same range would give.
#include "textio/byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_vector.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VENKALO_32_BYTE_SCANS 1
#include <immintrin.h>
#endif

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

namespace {

// By the C library's search, once for each byte.
bool isPlainBlockBy16(const char* block, std::size_t size) {
  return size > 0 && std::memchr(block, '\0', size) == nullptr &&
         std::memchr(block, kEndMark, size) == nullptr;
}

// Counted four vectors at a time into byte counts, which are summed before
// they can overflow.
std::size_t countOfBy16(const char* from, std::size_t size, char byte) {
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

#if defined(VENKALO_32_BYTE_SCANS)
// Each byte of the 32 at `at`, or 0 where it is NUL or 0x1A: min(b, b ^ 0x1A)
// is 0 just there.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i nulOrMarkAt(const char* at) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_min_epu8(bytes, _mm256_xor_si256(bytes, _mm256_set1_epi8(kEndMark)));
}

// One pass for both bytes: the least of those values over the whole block
// says whether one is anywhere in it; the last vector overlaps the one
// before it.
[[gnu::target("avx2")]] bool isPlainBlockBy32(const char* block, std::size_t size) {
  if (size < 32) return isPlainBlockBy16(block, size);
  __m256i low = nulOrMarkAt(block + size - 32);
  std::size_t at = 0;
  for (; size - at >= 128; at += 128) {
    __m256i front = _mm256_min_epu8(nulOrMarkAt(block + at), nulOrMarkAt(block + at + 32));
    __m256i back = _mm256_min_epu8(nulOrMarkAt(block + at + 64), nulOrMarkAt(block + at + 96));
    low = _mm256_min_epu8(low, _mm256_min_epu8(front, back));
  }
  for (; size - at >= 32; at += 32) low = _mm256_min_epu8(low, nulOrMarkAt(block + at));
  __m256i zeros = _mm256_cmpeq_epi8(low, _mm256_setzero_si256());
  return _mm256_testz_si256(zeros, zeros) != 0;
}

// Each of the 32 bytes at `at` that is `wanted`'s, marked with all bits set.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i marksAt(const char* at, __m256i wanted) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted);
}

// Counted four vectors at a time into byte counts, which are summed into
// four 64-bit totals before they can overflow.
[[gnu::target("avx2")]] std::size_t countOfBy32(const char* from, std::size_t size, char byte) {
  constexpr std::size_t kFour = 4 * 32;
  constexpr std::size_t kRound = 63 * kFour;  // each byte count stays below 256
  const __m256i wanted = _mm256_set1_epi8(byte);
  __m256i totals = _mm256_setzero_si256();
  std::size_t at = 0;
  while (size - at >= kFour) {
    std::size_t end = at + std::min(kRound, (size - at) / kFour * kFour);
    __m256i counts = _mm256_setzero_si256();
    for (; at < end; at += kFour) {
      __m256i front = _mm256_add_epi8(marksAt(from + at, wanted), marksAt(from + at + 32, wanted));
      __m256i back = _mm256_add_epi8(marksAt(from + at + 64, wanted), marksAt(from + at + 96, wanted));
      counts = _mm256_sub_epi8(counts, _mm256_add_epi8(front, back));
    }
    totals = _mm256_add_epi64(totals, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
  }
  alignas(32) uint64_t parts[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(parts), totals);
  std::size_t total = parts[0] + parts[1] + parts[2] + parts[3];
  return total + countOfBy16(from + at, size - at, byte);
}
#endif

}  // namespace

bool canScanBy(ScanWidth width) {
  if (width == ScanWidth::k16Bytes) return true;
#if defined(VENKALO_32_BYTE_SCANS)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool isPlainBlockBy(ScanWidth width, const char* block, std::size_t size) {
#if defined(VENKALO_32_BYTE_SCANS)
  if (width == ScanWidth::k32Bytes) return isPlainBlockBy32(block, size);
#endif
  (void)width;
  return isPlainBlockBy16(block, size);
}

std::size_t countOfBy(ScanWidth width, const char* from, std::size_t size, char byte) {
#if defined(VENKALO_32_BYTE_SCANS)
  if (width == ScanWidth::k32Bytes) return countOfBy32(from, size, byte);
#endif
  (void)width;
  return countOfBy16(from, size, byte);
}

namespace {
// The machine is asked once.
ScanWidth widest() {
  static const ScanWidth width = canScanBy(ScanWidth::k32Bytes) ? ScanWidth::k32Bytes : ScanWidth::k16Bytes;
  return width;
}
}  // namespace

bool isPlainBlock(const char* block, std::size_t size) { return isPlainBlockBy(widest(), block, size); }

std::size_t countOf(const char* from, std::size_t size, char byte) {
  return countOfBy(widest(), from, size, byte);
}

}  // namespace venkalo
