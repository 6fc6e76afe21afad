#include "scan/line_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/ascii.h"
#include "textio/byte_vector.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace venkalo {

namespace {

constexpr std::string_view kOpening = "OPENED DOOR (";
constexpr std::size_t kNone = std::string_view::npos;
constexpr uint64_t kHighBits = 0x8080808080808080;

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// How a byte of the phrase is looked for in sixteen places at once: a letter
// in either case (bit 5 set in both), any other byte as it stands.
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

// The phrase's first and last bytes, tested in sixteen places at once; the
// few places both pass are compared whole. kLastFolds is false only for a
// phrase whose last byte is no letter.
template <bool kLastFolds>
struct PhraseEnds {
  explicit PhraseEnds(std::string_view phrase)
      : first(phrase.front()), last(phrase.back()), span(phrase.size() - 1) {}
  ByteTest first;
  ByteTest last;
  std::size_t span;

  Marks marks(const char* text, std::size_t at) const {
    return first.passes<true>(bytesAt(text + at)) &
           last.passes<kLastFolds>(bytesAt(text + at + span));
  }
};

// Both paths below hand each place (offset) where the phrase stands, in
// order, to `found`, which tells whether the search ends there; they give
// that place, or kNone when none ended it. They try places 0 to stop - 1.

// The quick path, for stop >= kVectorWidth on a little-endian machine: by
// vectors of sixteen places, four of them at a time while they last, as a
// record block is mostly places that no vector marks; then one at a time;
// the last vector overlaps the one before it, with the places tried already
// left unmarked.
template <bool kLastFolds, class Found>
std::size_t findByVectors(std::string_view text, std::string_view phrase, std::size_t stop,
                          Found& found) {
  const char* t = text.data();
  PhraseEnds<kLastFolds> ends(phrase);
  // The places `at` to `at` + 7 marked in `bits` (a high bit for each), in
  // order, each compared whole.
  auto foundAmongEight = [&](std::size_t at, uint64_t bits) {
    for (; bits != 0; bits &= bits - 1) {
      std::size_t place = at + std::countr_zero(bits) / 8;
      if (phraseStandsAt(t + place, phrase) && found(place)) return place;
    }
    return kNone;
  };
  // The places `at` to `at` + 15 that `marks` marks.
  auto firstFound = [&](std::size_t at, Marks marks) {
    Words words = wordsOf(marks);
    std::size_t place = foundAmongEight(at, words[0] & kHighBits);
    if (place != kNone) return place;
    return foundAmongEight(at + sizeof(uint64_t), words[1] & kHighBits);
  };
  constexpr std::size_t kFour = 4;
  std::size_t at = 0;
  for (; stop - at >= kFour * kVectorWidth; at += kFour * kVectorWidth) {
    Marks marks[kFour];
    Marks any{};
    for (std::size_t i = 0; i < kFour; ++i) {
      marks[i] = ends.marks(t, at + i * kVectorWidth);
      any |= marks[i];
    }
    if (!anyMarked(any)) continue;
    for (std::size_t i = 0; i < kFour; ++i) {
      if (!anyMarked(marks[i])) continue;
      std::size_t place = firstFound(at + i * kVectorWidth, marks[i]);
      if (place != kNone) return place;
    }
  }
  for (; stop - at >= kVectorWidth; at += kVectorWidth) {
    Marks marks = ends.marks(t, at);
    if (!anyMarked(marks)) continue;
    std::size_t place = firstFound(at, marks);
    if (place != kNone) return place;
  }
  if (at == stop) return kNone;
  constexpr Bytes kIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::size_t back = stop - kVectorWidth;
  Marks fresh = kIndex >= static_cast<unsigned char>(at - back);
  return firstFound(back, ends.marks(t, back) & fresh);
}

// The plain fallback: one place at a time.
template <class Found>
std::size_t findByBytes(std::string_view text, std::string_view phrase, std::size_t stop,
                        Found& found) {
  for (std::size_t at = 0; at < stop; ++at) {
    if (phraseStandsAt(text.data() + at, phrase) && found(at)) return at;
  }
  return kNone;
}

// The quick path where the text fills a vector and the byte order allows it.
template <class Found>
std::size_t searchPhrase(std::string_view text, std::string_view phrase, Found found) {
  if (phrase.size() > text.size()) return kNone;
  if (phrase.empty()) return found(0) ? 0 : kNone;
  std::size_t stop = text.size() - phrase.size() + 1;
  bool byVectors = std::endian::native == std::endian::little && stop >= kVectorWidth;
  if (!byVectors) return findByBytes(text, phrase, stop, found);
  if (isUpperLetter(phrase.back())) return findByVectors<true>(text, phrase, stop, found);
  return findByVectors<false>(text, phrase, stop, found);
}

// A search that ends at the first place found.
constexpr auto endsAtFirst = [](std::size_t) { return true; };

}  // namespace

std::size_t phraseOffset(std::string_view text, std::string_view phrase) {
  return searchPhrase(text, phrase, endsAtFirst);
}

std::size_t phrasePosition(std::string_view text, std::string_view phrase) {
  std::size_t offset = searchPhrase(text, phrase, endsAtFirst);
  return offset == kNone ? 0 : offset + 1;
}

namespace {

#if defined(__SSE2__)
// The openings among the first places of `text`, 64 places at a time while
// the phrase fits after them all; give the number of places tried. Each
// place is marked where its byte is an "O" in either case and the phrase's
// last byte, "(", stands where it would end; most 64 places have no mark,
// which takes one test. Marked places are compared whole.
constexpr std::size_t kLast = kOpening.size() - 1;
static_assert(kOpening.front() == 'O' && kOpening.back() == '(');

// The openings among the places `at` to `at` + 63 marked in `bits`.
inline void takeMarked(const char* t, std::size_t at, uint64_t bits, std::vector<std::size_t>& offsets) {
  for (; bits != 0; bits &= bits - 1) {
    std::size_t place = at + static_cast<std::size_t>(std::countr_zero(bits));
    if (phraseStandsAt(t + place, kOpening)) offsets.push_back(place);
  }
}

// By vectors of sixteen places (SSE2).
std::size_t openingsBy16(std::string_view text, std::vector<std::size_t>& offsets) {
  if (text.size() < kOpening.size()) return 0;
  const std::size_t stop = text.size() - kLast;  // the places the phrase fits at
  const char* t = text.data();
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i first = _mm_set1_epi8('o');
  const __m128i last = _mm_set1_epi8('(');
  auto marks = [&](const char* at) {
    __m128i head = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fold);
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kLast));
    return _mm_and_si128(_mm_cmpeq_epi8(head, first), _mm_cmpeq_epi8(tail, last));
  };
  auto bitsOf = [](__m128i m) {
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(m)));
  };
  std::size_t at = 0;
  for (; stop - at >= 64; at += 64) {
    __m128i m0 = marks(t + at);
    __m128i m1 = marks(t + at + 16);
    __m128i m2 = marks(t + at + 32);
    __m128i m3 = marks(t + at + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) continue;
    takeMarked(t, at, bitsOf(m0) | bitsOf(m1) << 16 | bitsOf(m2) << 32 | bitsOf(m3) << 48, offsets);
  }
  return at;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VENKALO_AVX2_OPENINGS 1
// The 64 places at `from`, marked in two vectors.
struct Marks64 {
  __m256i low;
  __m256i high;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Marks64 marks64(const char* from) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  const __m256i first = _mm256_set1_epi8('o');
  const __m256i last = _mm256_set1_epi8('(');
  __m256i h0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), fold);
  __m256i h1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)), fold);
  __m256i e0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + kLast));
  __m256i e1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 + kLast));
  return {_mm256_and_si256(_mm256_cmpeq_epi8(h0, first), _mm256_cmpeq_epi8(e0, last)),
          _mm256_and_si256(_mm256_cmpeq_epi8(h1, first), _mm256_cmpeq_epi8(e1, last))};
}

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t bitsOf(Marks64 marks) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(marks.low))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(marks.high))) << 32;
}

// By vectors of thirty-two places, on a processor that has AVX2 (asked at
// run time: the program is built for every x86-64).
[[gnu::target("avx2")]] std::size_t openingsBy32(std::string_view text,
                                                 std::vector<std::size_t>& offsets) {
  if (text.size() < kOpening.size()) return 0;
  const std::size_t stop = text.size() - kLast;
  const char* t = text.data();
  std::size_t at = 0;
  // Two steps at a time while they last: most 128 places have no mark.
  for (; stop - at >= 128; at += 128) {
    Marks64 front = marks64(t + at);
    Marks64 back = marks64(t + at + 64);
    __m256i any =
        _mm256_or_si256(_mm256_or_si256(front.low, front.high), _mm256_or_si256(back.low, back.high));
    if (_mm256_testz_si256(any, any)) continue;
    takeMarked(t, at, bitsOf(front), offsets);
    takeMarked(t, at + 64, bitsOf(back), offsets);
  }
  for (; stop - at >= 64; at += 64) {
    Marks64 marks = marks64(t + at);
    __m256i any = _mm256_or_si256(marks.low, marks.high);
    if (_mm256_testz_si256(any, any)) continue;
    takeMarked(t, at, bitsOf(marks), offsets);
  }
  return at;
}
#endif

std::size_t openingsBy64Places(OpeningSearch search, std::string_view text,
                               std::vector<std::size_t>& offsets) {
#if defined(VENKALO_AVX2_OPENINGS)
  if (search == OpeningSearch::k32Places) return openingsBy32(text, offsets);
#endif
  if (search == OpeningSearch::kVectorExtension) return 0;
  return openingsBy16(text, offsets);
}
#else
std::size_t openingsBy64Places(OpeningSearch, std::string_view, std::vector<std::size_t>&) { return 0; }
#endif

// The widest search first.
constexpr OpeningSearch kSearches[] = {OpeningSearch::k32Places, OpeningSearch::k16Places,
                                       OpeningSearch::kVectorExtension};

OpeningSearch widestOpeningSearch() {
  for (OpeningSearch search : kSearches) {
    if (canSearchOpeningsBy(search)) return search;
  }
  return OpeningSearch::kVectorExtension;
}

}  // namespace

bool canSearchOpeningsBy(OpeningSearch search) {
  switch (search) {
    case OpeningSearch::k32Places:
#if defined(VENKALO_AVX2_OPENINGS)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
    case OpeningSearch::k16Places:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case OpeningSearch::kVectorExtension:
      return true;
  }
  return false;
}

// The machine is asked once which searches it runs.
void doorOpeningOffsets(std::string_view text, std::vector<std::size_t>& offsets) {
  static const OpeningSearch widest = widestOpeningSearch();
  doorOpeningOffsetsBy(widest, text, offsets);
}

// The places past those tried 64 at a time by the quick search of a line.
void doorOpeningOffsetsBy(OpeningSearch search, std::string_view text,
                          std::vector<std::size_t>& offsets) {
  offsets.clear();
  std::size_t tried = openingsBy64Places(search, text, offsets);
  searchPhrase(text.substr(tried), kOpening, [&](std::size_t place) {
    offsets.push_back(tried + place);
    return false;
  });
}

void doorOpeningOffsetsFallback(std::string_view text, std::vector<std::size_t>& offsets) {
  offsets.clear();
  if (text.size() < kOpening.size()) return;
  auto all = [&](std::size_t place) {
    offsets.push_back(place);
    return false;
  };
  findByBytes(text, kOpening, text.size() - kOpening.size() + 1, all);
}

bool holdsDoorOpening(std::string_view line) {
  return searchPhrase(line, kOpening, endsAtFirst) != kNone;
}

namespace {

// Upper-cases the `size` bytes at `from` into `out` as words of type Word,
// the last one overlapping the one before it; sizeof(Word) <= size.
template <class Word>
void upperCaseWords(const char* from, std::size_t size, char* out) {
  auto copy = [&](std::size_t at) {
    Word word = upperCasedWord(wordAt<Word>(from + at));
    std::memcpy(out + at, &word, sizeof word);
  };
  for (std::size_t at = 0; size - at > sizeof(Word); at += sizeof(Word)) copy(at);
  copy(size - sizeof(Word));
}

// The same for sizeof(Word) <= size <= 2 * sizeof(Word): two words, the
// second overlapping the first, with no branch on the size.
template <class Word>
void upperCaseTwoWords(const char* from, std::size_t size, char* out) {
  Word first = upperCasedWord(wordAt<Word>(from));
  Word last = upperCasedWord(wordAt<Word>(from + size - sizeof(Word)));
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + size - sizeof(Word), &last, sizeof last);
}

}  // namespace

// Copies and upper-cases in one pass, by the widest words the text fills.
// Door names and times, the texts most often copied, take two words.
void assignUpperCased(std::string& into, std::string_view text) {
  std::size_t size = text.size();
  // Most texts are as long as the one they replace: no resize is called.
  if (into.size() != size) into.resize(size);
  const char* from = text.data();
  char* out = into.data();
  if (size > 2 * sizeof(uint64_t)) {
    upperCaseWords<uint64_t>(from, size, out);
  } else if (size >= sizeof(uint64_t)) {
    upperCaseTwoWords<uint64_t>(from, size, out);
  } else if (size >= sizeof(uint32_t)) {
    upperCaseTwoWords<uint32_t>(from, size, out);
  } else if (size >= sizeof(uint16_t)) {
    upperCaseTwoWords<uint16_t>(from, size, out);
  } else if (size == 1) {
    out[0] = upperByte(from[0]);
  }
}

KeptText& KeptText::operator=(std::string_view text) {
  if (text.size() <= kInPlace) {
    std::copy(text.begin(), text.end(), inPlace_.begin());
  } else {
    long_.assign(text);
  }
  size_ = text.size();
  return *this;
}

void KeptText::assignUpperCasedFallback(std::string_view text) {
  if (text.size() <= kInPlace) {
    for (std::size_t at = 0; at < text.size(); ++at) inPlace_[at] = upperByte(text[at]);
  } else {
    venkalo::assignUpperCased(long_, text);
  }
  size_ = text.size();
}

}  // namespace venkalo
