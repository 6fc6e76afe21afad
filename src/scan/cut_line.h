// The last cut line of a caller log: where a count of a growing log stops, so
// that the lines of a call still in progress wait for the next run. The
// board ends each call's lines with a row of asterisks; that row is the
// "cut line", where the log may be cut between two calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace venkalo {

// A cut line begins at a line start with fourteen asterisks, holds no CR or
// LF after them, and is ended by CR LF. A line start is the place the search
// begins (`from`, where an earlier count stopped, or the log's start) or the
// byte after a CR LF. Such a line is one line for the channel whatever came
// before it, and the place after its CR LF begins the next line.
// In a log with Unix line ends (see LineEnds), where each LF is read as CR
// LF, a line start is also the byte after an LF, and a cut line may be ended
// by an LF alone.
inline constexpr int kCutStars = 14;
inline constexpr std::size_t kCutBlockSize = 64 * 1024;

// Reads up to `size` bytes at `offset` into `buffer` and returns how many it
// stored; fewer than asked means the file ends there.
using ReadAt = std::function<std::size_t(uint64_t offset, char* buffer, std::size_t size)>;

// The place of a cut line in the log: `end` is the byte after its LF.
struct CutLine {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const CutLine&) const = default;
};

// The last cut line wholly inside bytes [from, size), found by reading
// backwards from `size` one block at a time, so bytes before it are not
// read. Nothing when there is none, and when a read stores fewer bytes than
// the log held (it was cut short while being searched: nothing is counted
// on a guess).
std::optional<CutLine> findLastCut(const ReadAt& read, uint64_t from, uint64_t size,
                                   std::size_t blockSize = kCutBlockSize, bool unixLines = false);

// The first cut line wholly inside bytes [from, size) that begins at a line
// start at or after `from`; `from` itself is one only when `fromLineStart`
// (a 0x1A in the middle of a line is not). Read forwards one block at a
// time; nothing when there is none, or when a read stores fewer bytes than
// asked (the log was cut short).
std::optional<CutLine> findFirstCut(const ReadAt& read, uint64_t from, uint64_t size,
                                    bool fromLineStart, std::size_t blockSize = kCutBlockSize,
                                    bool unixLines = false);

// Each cut line wholly inside [from, size), in order, as findFirstCut
// finds them one after the other (each beginning the search for the next),
// in one pass over the bytes. It stops where a read stores fewer bytes than
// asked. The bytes between asterisks are passed over many at a time.
void findEachCut(const ReadAt& read, uint64_t from, uint64_t size, bool fromLineStart,
                 const std::function<void(const CutLine&)>& see,
                 std::size_t blockSize = kCutBlockSize, bool unixLines = false);

// The same, each byte looked at in turn: the plain form findEachCut must
// agree with.
void findEachCutByteByByte(const ReadAt& read, uint64_t from, uint64_t size, bool fromLineStart,
                           const std::function<void(const CutLine&)>& see,
                           std::size_t blockSize = kCutBlockSize, bool unixLines = false);

}  // namespace venkalo
