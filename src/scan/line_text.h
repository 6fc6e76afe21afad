// How the scanner reads a caller-log line: as its upper-cased form, without
// upper-casing the whole line. Phrases ignore case; taken texts are upper-cased.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

// The byte as upper-casing leaves it: a to z become A to Z, nothing else moves.
// Without a branch, as letters of both cases mix in a line.
inline char upperByte(char c) {
  int lower = static_cast<unsigned char>(c - 'a') < 26;
  return static_cast<char>(c - lower * ('a' - 'A'));
}

// Offset of the first `phrase` in the upper-cased `text`; npos when absent.
// `phrase` is written in upper case. Quick on texts of any length.
std::size_t phraseOffset(std::string_view text, std::string_view phrase);

// Whether the upper-cased `text` holds `phrase` at offset `at`.
bool holdsPhraseAt(std::string_view text, std::size_t at, std::string_view phrase);

// phraseOffset as a position from 1; 0 when absent.
std::size_t phrasePosition(std::string_view line, std::string_view phrase);

// The offsets of every "OPENED DOOR (" in the upper-cased `text`, in order.
void doorOpeningOffsets(std::string_view text, std::vector<std::size_t>& offsets);

// Whether the upper-cased `line` holds "OPENED DOOR (".
bool holdsDoorOpening(std::string_view line);

// `into` := the upper-cased `text`, reusing the capacity of `into`; `text`
// must not lie in `into`.
void assignUpperCased(std::string& into, std::string_view text);

}  // namespace venkalo
