// Byte scanning: finds and counts the bytes that need care in a block, many
// bytes at a time. Reads only [from, from + size); holds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace venkalo {

// The byte that ends a file for good wherever it stands.
constexpr char kEndMark = '\x1A';

// CR, LF, NUL and 0x1A: the bytes a line reader treats by rule.
inline bool isLineControl(char c) {
  return c == '\r' || c == '\n' || c == '\0' || c == kEndMark;
}

// The first line control byte in [from, end), or end.
const char* findLineControl(const char* from, const char* end);

// A plain block holds no NUL and no 0x1A: the bytes of a line in it stand as
// they are, and only a CR and what directly precedes it need care.
bool isPlainBlock(const char* block, std::size_t size);

// The number of `byte` in [from, from + size).
std::size_t countOf(const char* from, std::size_t size, char byte);

// The two scans above run by vectors of 32 bytes where the processor has
// them (AVX2 on x86-64, asked once at run time), else by the compiler's
// vectors of 16 and the C library.
enum class ScanWidth : uint8_t { k32Bytes, k16Bytes };
bool canScanBy(ScanWidth width);
// The same scans at `width`, which the machine can run (exposed so that
// tests hold each width to a byte loop).
bool isPlainBlockBy(ScanWidth width, const char* block, std::size_t size);
std::size_t countOfBy(ScanWidth width, const char* from, std::size_t size, char byte);

}  // namespace venkalo
