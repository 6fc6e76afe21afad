// Door names as they enter the table or the exclusion list: the report is a
// display file that the board shows to every caller, and callers choose the
// names in the logs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace venkalo {

// Makes `name` safe to show: each byte below 0x20, 0x7F and "@" (which
// starts the board's colour codes and macros) becomes "?". True when it
// changed anything.
bool makeShownSafe(std::string& name);

// A byte that a date may not keep as it stands: one that makeShownSafe
// changes, since the date is shown to every caller.
inline bool needsCareInDate(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || byte == '@';
}

// Whether one of the eight bytes of `word` needs care in a date: each test
// sets a byte's high bit where the byte is below 0x20 (a byte with its own
// high bit set never is), or is 0x7F or "@" (where the word XORed with it
// has a zero byte). Exact as a yes or no.
inline bool wordNeedsCareInDate(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  auto zeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return (((word - 0x20 * kOnes) & ~word & kHigh) | zeroByte(word ^ (0x7F * kOnes)) |
          zeroByte(word ^ ('@' * kOnes))) != 0;
}

// A date of eight bytes, the usual one, is looked at as one word.
inline bool dateNeedsCare(std::string_view date) {
  if (date.size() == sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, date.data(), sizeof word);
    return wordNeedsCareInDate(word);
  }
  return std::any_of(date.begin(), date.end(), needsCareInDate);
}

// The same for a text of the sysop's own, whose "@" codes are meant: only
// the bytes below 0x20 and 0x7F become "?".
bool makeControlBytesSafe(std::string& text);

}  // namespace venkalo
