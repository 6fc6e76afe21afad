#include "scan/line_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace venkalo {

namespace {

constexpr std::string_view kOpening = "OPENED DOOR (";

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Whether `text` upper-cased equals the upper-case `phrase` (same length).
bool equalsUpperCased(std::string_view text, std::string_view phrase) {
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    if (upperByte(text[i]) != phrase[i]) return false;
  }
  return true;
}

bool standsAt(std::string_view line, std::string_view phrase, std::size_t at) {
  return equalsUpperCased(line.substr(at, phrase.size()), phrase);
}

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The byte of the phrase by which the places to compare are found, and how
// it is looked for: a letter in either case (bit 5 set in both), any other
// byte as it stands.
struct Anchor {
  std::size_t index;
  uint64_t fold;
  uint64_t pattern;
};

// The phrase's last byte when that is neither a letter nor a blank (such
// bytes are rarer in a line), else its first.
Anchor anchorOf(std::string_view phrase) {
  char last = phrase.back();
  std::size_t index = last == ' ' || isUpperLetter(last) ? 0 : phrase.size() - 1;
  char c = phrase[index];
  uint64_t fold = isUpperLetter(c) ? kOnes * 0x20 : 0;
  return {index, fold, (kOnes * static_cast<unsigned char>(c)) | fold};
}

// Marks (high bits) at least every byte of `word` that upper-cases to the
// anchor byte. A false mark can stand only above a true one; every mark is
// checked, the lowest first.
uint64_t candidateBytes(uint64_t word, const Anchor& anchor) {
  uint64_t x = (word | anchor.fold) ^ anchor.pattern;
  return (x - kOnes) & ~x & kHighBits;
}

// Tries, eight anchor positions at a time from `from` on while whole words
// lie before `stop`, only the places whose anchor byte is a candidate. Gives
// the first place where the phrase stands, or npos with `from` at the first
// anchor position not yet tried.
std::size_t searchWords(std::string_view line, std::string_view phrase, const Anchor& anchor,
                        std::size_t& from, std::size_t stop) {
  for (; stop - from >= 8; from += 8) {
    uint64_t word;
    std::memcpy(&word, line.data() + from, sizeof word);
    for (uint64_t marks = candidateBytes(word, anchor); marks != 0; marks &= marks - 1) {
      std::size_t at = from + std::countr_zero(marks) / 8 - anchor.index;
      if (standsAt(line, phrase, at)) return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// The places are tried in order, so the first occurrence is found. The
// anchor byte is looked for eight bytes at a time where the byte order
// allows; the last few places, and every place elsewhere, one by one.
std::size_t phrasePosition(std::string_view line, std::string_view phrase) {
  if (phrase.size() > line.size()) return 0;
  if (phrase.empty()) return 1;
  Anchor anchor = anchorOf(phrase);
  std::size_t stop = line.size() - phrase.size() + anchor.index + 1;
  std::size_t from = anchor.index;
  if constexpr (std::endian::native == std::endian::little) {
    std::size_t at = searchWords(line, phrase, anchor, from, stop);
    if (at != std::string_view::npos) return at + 1;
  }
  for (; from < stop; ++from) {
    if (standsAt(line, phrase, from - anchor.index)) return from - anchor.index + 1;
  }
  return 0;
}

bool holdsDoorOpening(std::string_view line) { return phrasePosition(line, kOpening) != 0; }

// Copies and upper-cases in one pass.
void assignUpperCased(std::string& into, std::string_view text) {
  into.resize(text.size());
  std::transform(text.begin(), text.end(), into.begin(), upperByte);
}

}  // namespace venkalo
