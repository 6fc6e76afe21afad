// Sixteen bytes handled at once, with the compiler's vector extension (SSE2
// on x86-64, NEON on ARM, plain code elsewhere), for the scans over blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace venkalo {

using Bytes = unsigned char __attribute__((vector_size(16)));
// A comparison of Bytes gives Marks: every bit of a byte set where it holds.
using Marks = signed char __attribute__((vector_size(16)));
using Words = uint64_t __attribute__((vector_size(16)));
constexpr std::size_t kVectorWidth = sizeof(Bytes);

inline Bytes bytesAt(const char* at) {
  Bytes bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

inline Bytes repeated(unsigned char byte) { return Bytes{} + byte; }

// The marks as two words, read from the vector's registers: on a
// little-endian machine byte i of the vector is byte i of the words.
inline Words wordsOf(Marks marks) { return reinterpret_cast<Words>(marks); }

inline bool anyMarked(Marks marks) {
  Words words = wordsOf(marks);
  return (words[0] | words[1]) != 0;
}

inline Bytes asBytes(Marks marks) { return reinterpret_cast<Bytes>(marks); }

// The sum of the sixteen byte counts in `counts`.
inline std::size_t byteTotal(Bytes counts) {
  Words words = reinterpret_cast<Words>(counts);
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
  uint64_t pairs = (words[0] & kEvenBytes) + ((words[0] >> 8) & kEvenBytes) +
                   (words[1] & kEvenBytes) + ((words[1] >> 8) & kEvenBytes);
  return static_cast<std::size_t>((pairs * 0x0001000100010001) >> 48);
}

}  // namespace venkalo
