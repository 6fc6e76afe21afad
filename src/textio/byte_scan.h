// Byte scanning: finds and counts the bytes that need care in a block, many
// bytes at a time. Reads only [from, from + size); holds nothing.
#pragma once

#include <cstddef>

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

}  // namespace venkalo
