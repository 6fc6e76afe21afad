// How the scanner reads a caller-log line: as its upper-cased form, without
// upper-casing the whole line. Phrases ignore case; texts copied from it are upper-cased.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace venkalo {

// Every phrase below is written in upper case.

// Offset (from 0) of the first `phrase` in the upper-cased `text`; npos when
// absent. Quick on texts of any length.
std::size_t phraseOffset(std::string_view text, std::string_view phrase);

// Position (from 1) of the first `phrase` in the upper-cased `text`; 0 when
// absent.
std::size_t phrasePosition(std::string_view text, std::string_view phrase);

// Whether the upper-cased `text` holds `phrase` at offset (from 0) `at`.
bool holdsPhraseAt(std::string_view text, std::size_t at, std::string_view phrase);

// Whether no proper start of `phrase` is also its end: two of it in a text
// then never overlap.
constexpr bool standsAlone(std::string_view phrase) {
  for (std::size_t size = 1; size < phrase.size(); ++size) {
    if (phrase.substr(0, size) == phrase.substr(phrase.size() - size)) return false;
  }
  return true;
}

// phraseOffset for a phrase that stands alone, tried first at offset
// `likely`, where it most often stands. Found there with `likely` smaller
// than the phrase's size, it is the first: no other fits before it, and none
// overlaps it.
std::size_t phraseOffsetTriedAt(std::string_view text, std::size_t likely,
                                std::string_view phrase);

// The offsets (from 0) of every "OPENED DOOR (" in the upper-cased `text`,
// in order.
void doorOpeningOffsets(std::string_view text, std::vector<std::size_t>& offsets);

// Whether the upper-cased `line` holds "OPENED DOOR (".
bool holdsDoorOpening(std::string_view line);

// phraseOffset by its plain fallback, one place at a time, which it uses
// for short texts (exposed so that tests hold the quick search to it).
std::size_t phraseOffsetByBytes(std::string_view text, std::string_view phrase);

// `into` := the upper-cased `text`, reusing the capacity of `into`; `text`
// must not lie in `into`.
void assignUpperCased(std::string& into, std::string_view text);

}  // namespace venkalo
