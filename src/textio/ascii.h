// The small character rules every floor shares: decimal digits, upper-casing
// (only a to z become A to Z; every other byte, those above 127 included,
// stays) and the last characters of a text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace venkalo {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The byte upper-cased. Without a branch, as letters of both cases mix in a
// line.
inline char upperByte(char c) {
  int lower = static_cast<unsigned char>(c - 'a') < 26;
  return static_cast<char>(c - lower * ('a' - 'A'));
}

// Each byte of `word` upper-cased as upperByte does it, for unsigned words of
// any width. A byte's low seven bits are compared with a and z by adding,
// which carries into its own high bit only; a byte with the high bit set
// stays.
template <class Word>
Word upperCasedWord(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHighs = static_cast<Word>(kOnes * 0x80);
  Word low = static_cast<Word>(word & ~kHighs);
  Word fromA = static_cast<Word>(low + kOnes * (0x80 - 'a'));
  Word pastZ = static_cast<Word>(low + kOnes * (0x80 - 'z' - 1));
  Word letters = static_cast<Word>(fromA & ~pastZ & ~word & kHighs);
  return static_cast<Word>(word ^ (letters >> 2));
}

// The last `count` characters of `text`, or all of it when it is shorter.
inline std::string_view lastChars(std::string_view text, std::size_t count) {
  return text.substr(text.size() - std::min(count, text.size()));
}

}  // namespace venkalo
