// RecordSpan: lines of one length back to back in a block, each ended by a
// CR LF that no LF precedes, with no other CR among them (or in a Unix text
// file by an LF, with no other CR or LF among them); no line needs a search.
// A "record" is such a line: the board pads each line of a caller log with
// blanks to one width, so most of a log is records of one length, and a
// span of them is found once instead of a line end at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace venkalo {

// How each record ends; the value is the line end's size.
enum class RecordEnd : uint8_t { kCrLf = 2, kLf = 1 };

// The bytes from one record's start to the next's: its line and line end.
constexpr std::size_t recordStride(std::size_t length, RecordEnd end = RecordEnd::kCrLf) {
  return length + static_cast<std::size_t>(end);
}

// Offsets are from the start of the block.
struct RecordSpan {
  std::size_t next = 0;     // the next record not given out
  std::size_t end = 0;      // just past the span's last record
  std::size_t length = 0;   // of each record's line
  std::size_t retryAt = 0;  // no span is looked for before this offset
  RecordEnd ending = RecordEnd::kCrLf;

  std::size_t stride() const { return recordStride(length, ending); }

  // Whether the line at offset `at` is the span's next record.
  bool startsAt(std::size_t at) const { return at == next && at < end; }
};

// The span of records of `length` bytes that starts at offset `at` of the
// `count` bytes of `block`. When another CR stands among those records, the
// span is empty and none is looked for again before their end. With kLf,
// records ended by LF, and another CR or LF among them empties the span.
RecordSpan findRecordSpan(const char* block, std::size_t count, std::size_t at,
                          std::size_t length, RecordEnd ending = RecordEnd::kCrLf);

}  // namespace venkalo
