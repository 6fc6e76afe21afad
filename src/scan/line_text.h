// How the scanner reads a caller-log line: as its upper-cased form, without
// upper-casing the whole line. Phrases ignore case; texts copied from it are upper-cased.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "textio/ascii.h"

namespace venkalo {

// Every phrase below is written in upper case.

// Offset (from 0) of the first `phrase` in the upper-cased `text`; npos when
// absent. Quick on texts of any length.
std::size_t phraseOffset(std::string_view text, std::string_view phrase);

// Position (from 1) of the first `phrase` in the upper-cased `text`; 0 when
// absent.
std::size_t phrasePosition(std::string_view text, std::string_view phrase);

// The word of type Word stored at `at`, in the machine's byte order.
template <class Word>
Word wordAt(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The high bit of each byte of `word` in the range [low, high] (ASCII).
template <class Word>
constexpr Word bytesBetween(Word word, char low, char high) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHighs = static_cast<Word>(kOnes * 0x80);
  Word seven = static_cast<Word>(word & ~kHighs);
  Word fromLow = static_cast<Word>(seven + kOnes * (0x80 - low));
  Word pastHigh = static_cast<Word>(seven + kOnes * (0x80 - high - 1));
  return static_cast<Word>(fromLow & ~pastHigh & ~word & kHighs);
}

// Whether the word at `text` upper-cased is the phrase's word `phrase`. A
// byte matches the phrase's letter L (A to Z) just where it is L or L + 0x20,
// that is where the two are equal with bit 5 set in both; any other byte
// must be the phrase's own. A lower-case letter in the phrase matches no
// upper-cased byte. For a constant phrase all but two steps fold away.
template <class Word>
bool wordStandsAt(const char* text, Word phrase) {
  if (bytesBetween(phrase, 'a', 'z') != 0) return false;
  auto fold = static_cast<Word>(bytesBetween(phrase, 'A', 'Z') >> 2);
  return static_cast<Word>(wordAt<Word>(text) | fold) == static_cast<Word>(phrase | fold);
}

// Whether the bytes at `text` upper-cased are those of `phrase`; only for
// places where the phrase fits the text. Compared by the widest words the
// phrase fills, the last one overlapping the one before it. Inline, as most
// phrases are constants where it is called: their size then picks the words
// when compiling.
inline bool phraseStandsAt(const char* text, std::string_view phrase) {
  const char* p = phrase.data();
  std::size_t size = phrase.size();
  if (size >= sizeof(uint64_t)) {
    std::size_t last = size - sizeof(uint64_t);
    for (std::size_t at = 0; at < last; at += sizeof(uint64_t)) {
      if (!wordStandsAt(text + at, wordAt<uint64_t>(p + at))) return false;
    }
    return wordStandsAt(text + last, wordAt<uint64_t>(p + last));
  }
  if (size >= sizeof(uint32_t)) {
    std::size_t last = size - sizeof(uint32_t);
    return wordStandsAt(text, wordAt<uint32_t>(p)) && wordStandsAt(text + last, wordAt<uint32_t>(p + last));
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (upperByte(text[at]) != p[at]) return false;
  }
  return true;
}

// Whether the upper-cased `text` holds `phrase` at offset (from 0) `at`.
inline bool holdsPhraseAt(std::string_view text, std::size_t at, std::string_view phrase) {
  return at <= text.size() && phrase.size() <= text.size() - at &&
         phraseStandsAt(text.data() + at, phrase);
}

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
inline std::size_t phraseOffsetTriedAt(std::string_view text, std::size_t likely,
                                       std::string_view phrase) {
  if (likely < phrase.size() && holdsPhraseAt(text, likely, phrase)) return likely;
  return phraseOffset(text, phrase);
}

// The offsets (from 0) of every "OPENED DOOR (" in the upper-cased `text`,
// in order. Quick on blocks of many records: 64 places are tried at once
// where the machine has the vectors for it, by the widest search it can run.
void doorOpeningOffsets(std::string_view text, std::vector<std::size_t>& offsets);
// The quick searches: 64 places at once by vectors of 32 places (AVX2) or 16
// (SSE2), or by the compiler's vectors of 16 throughout.
enum class OpeningSearch : uint8_t { k32Places, k16Places, kVectorExtension };
// Whether this machine can run `search` (exposed so that tests hold each
// search it can run to the fallback).
bool canSearchOpeningsBy(OpeningSearch search);
// doorOpeningOffsets by `search`, which the machine can run.
void doorOpeningOffsetsBy(OpeningSearch search, std::string_view text,
                          std::vector<std::size_t>& offsets);
// The same, one place at a time (exposed so that tests hold the quick path
// to it).
void doorOpeningOffsetsFallback(std::string_view text, std::vector<std::size_t>& offsets);

// Whether the upper-cased `line` holds "OPENED DOOR (".
bool holdsDoorOpening(std::string_view line);

// `into` := the upper-cased `text`, reusing the capacity of `into`; `text`
// must not lie in `into`.
void assignUpperCased(std::string& into, std::string_view text);

// KeptText: a text taken from a line that must outlive the line, such as a
// door name or a time: up to kInPlace bytes held in place, longer ones in a
// string.
class KeptText {
 public:
  static constexpr std::size_t kInPlace = 16;

  operator std::string_view() const {
    return size_ <= kInPlace ? std::string_view(inPlace_.data(), size_) : std::string_view(long_);
  }
  // The text as it stands.
  KeptText& operator=(std::string_view text);
  // The upper-cased `text`, which lies in `line` when it is not empty.
  // Quick, with no branch on the text's size, when it fits in place and the
  // line holds kInPlace bytes from its start: those are upper-cased and kept
  // at once.
  void assignUpperCased(std::string_view line, std::string_view text) {
    if (!fitsAtOnce(line, text)) return assignUpperCasedFallback(text);
    uint64_t first = upperCasedWord(wordAt<uint64_t>(text.data()));
    uint64_t second = upperCasedWord(wordAt<uint64_t>(text.data() + sizeof first));
    std::memcpy(inPlace_.data(), &first, sizeof first);
    std::memcpy(inPlace_.data() + sizeof first, &second, sizeof second);
    size_ = text.size();
  }
  // The plain way, byte by byte or by the string's upper-casing (exposed so
  // that tests hold the quick path to it).
  void assignUpperCasedFallback(std::string_view text);

 private:
  static bool fitsAtOnce(std::string_view line, std::string_view text) {
    return !text.empty() && text.size() <= kInPlace &&
           static_cast<std::size_t>(line.data() + line.size() - text.data()) >= kInPlace;
  }

  std::array<char, kInPlace> inPlace_{};
  std::size_t size_ = 0;
  std::string long_;  // the text when it is longer than kInPlace
};

}  // namespace venkalo
