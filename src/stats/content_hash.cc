/*
 * Folds bytes into a 64-bit FNV-1a hash and converts hashes to and from hex text, highest digit
 * first in both directions, so parsing a written hash gives it back.
 */
#include "stats/content_hash.h"

namespace venkalo {

uint64_t contentHash(std::string_view bytes, uint64_t hash) {
  // Taken as unsigned: a signed 0xFF would be extended and flip the upper 56 bits too.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= kHashPrime;
  }
  return hash;
}

std::string hashText(uint64_t hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; i--, hash >>= 4) text[i] = kDigits[hash & 0xF];
  return text;
}

std::optional<uint64_t> parseHashText(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  uint64_t hash = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    hash = hash << 4 | static_cast<uint64_t>(digit);
  }
  return hash;
}

}  // namespace venkalo
