#include "scan/line_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace venkalo {

namespace {

constexpr std::string_view kOpening = "OPENED DOOR (";

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

uint64_t wordAt(std::string_view text, std::size_t at) {
  uint64_t word;
  std::memcpy(&word, text.data() + at, sizeof word);
  return word;
}

// Each byte of `word` as upperByte leaves it. A byte's low seven bits are
// compared with a and z by adding, which carries into its own high bit
// only; a byte with the high bit set stays.
uint64_t upperCasedWord(uint64_t word) {
  constexpr uint64_t kLowBits = ~kHighBits;
  uint64_t low = word & kLowBits;
  uint64_t fromA = low + kOnes * (0x80 - 'a');
  uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
  uint64_t letters = fromA & ~pastZ & ~word & kHighBits;
  return word ^ (letters >> 2);
}

// Whether `text` upper-cased equals the upper-case `phrase` (same length).
// From eight bytes on, words are compared, the last one overlapping the one
// before it.
bool equalsUpperCased(std::string_view text, std::string_view phrase) {
  std::size_t size = phrase.size();
  if (size < sizeof(uint64_t)) {
    for (std::size_t i = 0; i < size; ++i) {
      if (upperByte(text[i]) != phrase[i]) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i + sizeof(uint64_t) < size; i += sizeof(uint64_t)) {
    if (upperCasedWord(wordAt(text, i)) != wordAt(phrase, i)) return false;
  }
  std::size_t last = size - sizeof(uint64_t);
  return upperCasedWord(wordAt(text, last)) == wordAt(phrase, last);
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

// The first place where the phrase stands among those whose anchor byte is
// marked in `marks`, the candidates of the word at `from`; npos when none.
std::size_t firstMarked(std::string_view line, std::string_view phrase, const Anchor& anchor,
                        std::size_t from, uint64_t marks) {
  for (; marks != 0; marks &= marks - 1) {
    std::size_t at = from + std::countr_zero(marks) / 8 - anchor.index;
    if (standsAt(line, phrase, at)) return at;
  }
  return std::string_view::npos;
}

// Tries the anchor positions from `from` up to `stop`, at least eight of
// them, a word at a time; the last word overlaps the one before it, with the
// positions tried already left unmarked.
std::size_t searchWords(std::string_view line, std::string_view phrase, const Anchor& anchor,
                        std::size_t from, std::size_t stop) {
  for (; stop - from >= 8; from += 8) {
    uint64_t marks = candidateBytes(wordAt(line, from), anchor);
    std::size_t at = firstMarked(line, phrase, anchor, from, marks);
    if (at != std::string_view::npos) return at;
  }
  if (from == stop) return std::string_view::npos;
  std::size_t last = stop - 8;
  uint64_t marks = candidateBytes(wordAt(line, last), anchor) & (~uint64_t{0} << 8 * (from - last));
  return firstMarked(line, phrase, anchor, last, marks);
}

// One place at a time, for the few lines too short for a word of places.
std::size_t searchBytes(std::string_view line, std::string_view phrase, const Anchor& anchor,
                        std::size_t from, std::size_t stop) {
  for (; from < stop; ++from) {
    if (standsAt(line, phrase, from - anchor.index)) return from - anchor.index;
  }
  return std::string_view::npos;
}

}  // namespace

// The places are tried in order, so the first occurrence is found: by words
// of eight where the byte order allows, else one by one.
std::size_t phrasePosition(std::string_view line, std::string_view phrase) {
  if (phrase.size() > line.size()) return 0;
  if (phrase.empty()) return 1;
  Anchor anchor = anchorOf(phrase);
  std::size_t from = anchor.index;
  std::size_t stop = line.size() - phrase.size() + anchor.index + 1;
  bool byWords = std::endian::native == std::endian::little && stop - from >= 8;
  std::size_t at = byWords ? searchWords(line, phrase, anchor, from, stop)
                           : searchBytes(line, phrase, anchor, from, stop);
  return at == std::string_view::npos ? 0 : at + 1;
}

namespace {

// Marks (high bits) at least where the word at `at` holds a "(" with an R,
// in either case, two bytes before it, as the phrase's "R (" ending has;
// none when it holds no such place. A false mark can stand only above a
// true one.
uint64_t openingMarks(std::string_view line, std::size_t at) {
  uint64_t paren = wordAt(line, at) ^ (kOnes * '(');
  uint64_t letterR = (wordAt(line, at - 2) | (kOnes * 0x20)) ^ (kOnes * 'r');
  uint64_t both = paren | letterR;  // zero bytes where both hold
  return (both - kOnes) & ~both & kHighBits;
}

// Whether the line may hold the opening phrase: a "(" at position 12 (from
// 0) or later with an R two bytes before it. Most lines have none and are
// answered here, a word of places at a time; the last word overlaps the one
// before it, which can only add places that fail the phrase test.
bool mayHoldOpening(std::string_view line) {
  constexpr std::size_t kFirst = kOpening.size() - 1;
  if (line.size() <= kFirst) return false;
  uint64_t marks = 0;
  std::size_t at = kFirst;
  for (; line.size() - at >= sizeof(uint64_t); at += sizeof(uint64_t)) {
    marks |= openingMarks(line, at);
  }
  if (at < line.size()) marks |= openingMarks(line, line.size() - sizeof(uint64_t));
  return marks != 0;
}

}  // namespace

bool holdsDoorOpening(std::string_view line) {
  return mayHoldOpening(line) && phrasePosition(line, kOpening) != 0;
}

// Copies and upper-cases in one pass, eight bytes at a time while eight
// remain.
void assignUpperCased(std::string& into, std::string_view text) {
  into.resize(text.size());
  char* out = into.data();
  std::size_t i = 0;
  for (; text.size() - i >= sizeof(uint64_t); i += sizeof(uint64_t)) {
    uint64_t word = upperCasedWord(wordAt(text, i));
    std::memcpy(out + i, &word, sizeof word);
  }
  for (; i < text.size(); ++i) out[i] = upperByte(text[i]);
}

}  // namespace venkalo
