// Finding a span of fixed-length records: where each record's first CR must
// stand is known from the length, so only those two bytes are compared.
#include "textio/record_span.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/byte_scan.h"

namespace venkalo {
namespace {

// How many records of `length` bytes follow one another from `at`, each
// ended by a CR LF that no LF precedes.
std::size_t crLfRecordsFrom(const char* block, std::size_t count, std::size_t at,
                            std::size_t length) {
  std::size_t stride = recordStride(length);
  std::size_t most = (count - at) / stride;
  const char* end = block + at + length;  // where the first CR should stand
  constexpr auto kCrLf = std::bit_cast<uint16_t>(std::array<char, 2>{'\r', '\n'});
  std::size_t records = 0;
  for (; records < most; ++records, end += stride) {
    uint16_t ending;
    std::memcpy(&ending, end, sizeof ending);
    if (ending != kCrLf || (length != 0 && end[-1] == '\n')) break;
  }
  return records;
}

// How many records of `length` bytes follow one another from `at`, each
// ended by an LF.
std::size_t lfRecordsFrom(const char* block, std::size_t count, std::size_t at,
                          std::size_t length) {
  std::size_t stride = recordStride(length, RecordEnd::kLf);
  std::size_t most = (count - at) / stride;
  const char* end = block + at + length;  // where the first LF should stand
  std::size_t records = 0;
  while (records < most && *end == '\n') {
    ++records;
    end += stride;
  }
  return records;
}

// Whether the records' own line ends are the only line end bytes among them.
bool onlyTheirEnds(const char* from, std::size_t bytes, std::size_t records, RecordEnd ending) {
  if (ending == RecordEnd::kCrLf) return countOf(from, bytes, '\r') == records;
  return countOf(from, bytes, '\n') == records && std::memchr(from, '\r', bytes) == nullptr;
}

}  // namespace

RecordSpan findRecordSpan(const char* block, std::size_t count, std::size_t at,
                          std::size_t length, RecordEnd ending) {
  std::size_t records = ending == RecordEnd::kCrLf ? crLfRecordsFrom(block, count, at, length)
                                                   : lfRecordsFrom(block, count, at, length);
  std::size_t bytes = records * recordStride(length, ending);
  bool clean = onlyTheirEnds(block + at, bytes, records, ending);
  return RecordSpan{
      .next = at,
      .end = clean ? at + bytes : at,
      .length = length,
      .retryAt = clean ? 0 : at + bytes,
      .ending = ending,
  };
}

}  // namespace venkalo
