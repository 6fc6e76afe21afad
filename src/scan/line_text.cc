#include "scan/line_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_vector.h"

namespace venkalo {

namespace {

constexpr std::string_view kOpening = "OPENED DOOR (";

constexpr uint64_t kHighBits = 0x8080808080808080;

// Each byte of `word` as upperByte leaves it, for words of any width. A
// byte's low seven bits are compared with a and z by adding, which carries
// into its own high bit only; a byte with the high bit set stays.
template <class T>
T upperCasedBytes(T word) {
  constexpr T kOnesOf = static_cast<T>(~T{0}) / 0xFF;
  constexpr T kHighOf = static_cast<T>(kOnesOf * 0x80);
  T low = static_cast<T>(word & ~kHighOf);
  T fromA = static_cast<T>(low + kOnesOf * (0x80 - 'a'));
  T pastZ = static_cast<T>(low + kOnesOf * (0x80 - 'z' - 1));
  T letters = static_cast<T>(fromA & ~pastZ & ~word & kHighOf);
  return static_cast<T>(word ^ (letters >> 2));
}

template <class T>
T wordAt(const char* at) {
  T word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether the `size` bytes at `text` upper-cased equal the `size` bytes at
// `phrase`, compared as words of type T, the last one overlapping the one
// before it; sizeof(T) <= size.
template <class T>
bool equalWords(const char* text, const char* phrase, std::size_t size) {
  for (std::size_t at = 0; size - at > sizeof(T); at += sizeof(T)) {
    if (upperCasedBytes(wordAt<T>(text + at)) != wordAt<T>(phrase + at)) return false;
  }
  std::size_t last = size - sizeof(T);
  return upperCasedBytes(wordAt<T>(text + last)) == wordAt<T>(phrase + last);
}

// Whether `text` upper-cased equals the upper-case `phrase` (same length),
// compared by the widest words they fill.
bool equalsUpperCased(std::string_view text, std::string_view phrase) {
  const char* t = text.data();
  const char* p = phrase.data();
  std::size_t size = phrase.size();
  if (size >= sizeof(uint64_t)) return equalWords<uint64_t>(t, p, size);
  if (size >= sizeof(uint32_t)) return equalWords<uint32_t>(t, p, size);
  if (size >= sizeof(uint16_t)) return equalWords<uint16_t>(t, p, size);
  return size == 0 || upperByte(t[0]) == p[0];
}

// The searches call this only for places where the phrase fits the text.
bool standsAt(std::string_view text, std::string_view phrase, std::size_t at) {
  return equalsUpperCased(std::string_view(text.data() + at, phrase.size()), phrase);
}

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

Bytes bytesOf(std::string_view text, std::size_t at) { return bytesAt(text.data() + at); }

// How a byte of the phrase is looked for: a letter in either case (bit 5
// set in both), any other byte as it stands.
struct ByteTest {
  explicit ByteTest(char c)
      : fold(repeated(isUpperLetter(c) ? 0x20 : 0)),
        pattern(repeated(static_cast<unsigned char>(c)) | fold) {}
  Bytes fold;
  Bytes pattern;

  // Without the fold when the byte is known to be no letter.
  template <bool kFolds>
  Marks passes(Bytes bytes) const {
    if constexpr (kFolds) return (bytes | fold) == pattern;
    return bytes == pattern;
  }
};

// The places of the phrase's first and last bytes that a vector tests at
// once; the few places they mark are compared whole. kLastFolds is false
// only for a phrase whose last byte is no letter.
template <bool kLastFolds>
struct Ends {
  explicit Ends(std::string_view phrase)
      : first(phrase.front()), last(phrase.back()), span(phrase.size() - 1) {}
  ByteTest first;
  ByteTest last;
  std::size_t span;

  Marks marks(std::string_view text, std::size_t at) const {
    return first.passes<true>(bytesOf(text, at)) &
           last.passes<kLastFolds>(bytesOf(text, at + span));
  }
};

// The searches below hand each place where the phrase stands, in order, to
// `found`, which tells whether the search ends there; they give that place,
// or npos when none ended it.

// The places `at` to `at` + 7 marked in `bits` (a high bit for each).
template <class Found>
std::size_t handMarked(std::string_view text, std::string_view phrase, std::size_t at,
                       uint64_t bits, Found& found) {
  for (; bits != 0; bits &= bits - 1) {
    std::size_t place = at + std::countr_zero(bits) / 8;
    if (standsAt(text, phrase, place) && found(place)) return place;
  }
  return std::string_view::npos;
}

// The places `at` to `at` + 15 that `marks` marks.
template <class Found>
std::size_t handMarked(std::string_view text, std::string_view phrase, std::size_t at,
                       Marks marks, Found& found) {
  Words words = wordsOf(marks);
  std::size_t place = handMarked(text, phrase, at, words[0] & kHighBits, found);
  if (place != std::string_view::npos) return place;
  return handMarked(text, phrase, at + 8, words[1] & kHighBits, found);
}

// Places from `at` on, four vectors of them at a time while they last, as a
// run of records is mostly places that no vector marks; `at` moves on to
// the places left.
template <class Ends, class Found>
std::size_t searchFours(std::string_view text, std::string_view phrase, const Ends& ends,
                        std::size_t& at, std::size_t stop, Found& found) {
  constexpr std::size_t kFour = 4;
  for (; stop - at >= kFour * kVectorWidth; at += kFour * kVectorWidth) {
    Marks marks[kFour];
    for (std::size_t i = 0; i < kFour; ++i) marks[i] = ends.marks(text, at + i * kVectorWidth);
    if (!anyMarked(marks[0] | marks[1] | marks[2] | marks[3])) continue;
    for (std::size_t i = 0; i < kFour; ++i) {
      if (!anyMarked(marks[i])) continue;
      std::size_t place = handMarked(text, phrase, at + i * kVectorWidth, marks[i], found);
      if (place != std::string_view::npos) return place;
    }
  }
  return std::string_view::npos;
}

// Places 0 to stop - 1, sixteen at a time; the last vector overlaps the one
// before it, with the places tried already left unmarked.
template <class Ends, class Found>
std::size_t searchVectors(std::string_view text, std::string_view phrase, std::size_t stop,
                          Found found) {
  Ends ends(phrase);
  std::size_t at = 0;
  std::size_t place = searchFours(text, phrase, ends, at, stop, found);
  if (place != std::string_view::npos) return place;
  for (; stop - at >= kVectorWidth; at += kVectorWidth) {
    Marks marks = ends.marks(text, at);
    if (!anyMarked(marks)) continue;
    place = handMarked(text, phrase, at, marks, found);
    if (place != std::string_view::npos) return place;
  }
  if (at == stop) return std::string_view::npos;
  constexpr Bytes kIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::size_t back = stop - kVectorWidth;
  Marks fresh = kIndex >= static_cast<unsigned char>(at - back);
  return handMarked(text, phrase, back, ends.marks(text, back) & fresh, found);
}

// One place at a time, for texts with fewer places than a vector holds.
template <class Found>
std::size_t searchBytes(std::string_view text, std::string_view phrase, std::size_t stop,
                        Found found) {
  for (std::size_t at = 0; at < stop; ++at) {
    if (standsAt(text, phrase, at) && found(at)) return at;
  }
  return std::string_view::npos;
}

// By vectors where the byte order allows, else one place at a time.
template <class Found>
std::size_t search(std::string_view text, std::string_view phrase, Found found) {
  if (phrase.size() > text.size()) return std::string_view::npos;
  if (phrase.empty()) return found(0) ? 0 : std::string_view::npos;
  std::size_t stop = text.size() - phrase.size() + 1;
  bool byVectors = std::endian::native == std::endian::little && stop >= kVectorWidth;
  if (!byVectors) return searchBytes(text, phrase, stop, found);
  if (isUpperLetter(phrase.back())) return searchVectors<Ends<true>>(text, phrase, stop, found);
  return searchVectors<Ends<false>>(text, phrase, stop, found);
}

}  // namespace

std::size_t phraseOffset(std::string_view text, std::string_view phrase) {
  return search(text, phrase, [](std::size_t) { return true; });
}

bool holdsPhraseAt(std::string_view text, std::size_t at, std::string_view phrase) {
  return at <= text.size() && phrase.size() <= text.size() - at && standsAt(text, phrase, at);
}

std::size_t phrasePosition(std::string_view line, std::string_view phrase) {
  std::size_t offset = phraseOffset(line, phrase);
  return offset == std::string_view::npos ? 0 : offset + 1;
}

void doorOpeningOffsets(std::string_view text, std::vector<std::size_t>& offsets) {
  offsets.clear();
  search(text, kOpening, [&](std::size_t place) {
    offsets.push_back(place);
    return false;
  });
}

bool holdsDoorOpening(std::string_view line) {
  return phraseOffset(line, kOpening) != std::string_view::npos;
}

namespace {

// Upper-cases the `size` bytes at `from` into `out` as words of type T, the
// last one overlapping the one before it; sizeof(T) <= size.
template <class T>
void upperCaseWords(const char* from, std::size_t size, char* out) {
  auto copy = [&](std::size_t at) {
    T word = upperCasedBytes(wordAt<T>(from + at));
    std::memcpy(out + at, &word, sizeof word);
  };
  for (std::size_t at = 0; size - at > sizeof(T); at += sizeof(T)) copy(at);
  copy(size - sizeof(T));
}

}  // namespace

// Copies and upper-cases in one pass, by the widest words the text fills.
void assignUpperCased(std::string& into, std::string_view text) {
  std::size_t size = text.size();
  into.resize(size);
  const char* from = text.data();
  char* out = into.data();
  if (size >= sizeof(uint64_t)) {
    upperCaseWords<uint64_t>(from, size, out);
  } else if (size >= sizeof(uint32_t)) {
    upperCaseWords<uint32_t>(from, size, out);
  } else if (size >= sizeof(uint16_t)) {
    upperCaseWords<uint16_t>(from, size, out);
  } else if (size == 1) {
    out[0] = upperByte(from[0]);
  }
}

}  // namespace venkalo
