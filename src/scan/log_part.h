// The part of a node's log that a count-once run counts: from where the last
// count stopped to the end of the last cut line, and the node's line after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/cut_line.h"
#include "stats/position_decision.h"
#include "textio/file_channel.h"

namespace venkalo {

struct LogPart {
  NodeStart start;  // where the count starts, or why the node is passed over
  uint64_t size = 0;              // the log's size when it was looked at
  uint64_t end = 0;               // for kCount: where it ends (start.from when no cut)
  std::optional<CutLine> cut;     // the last cut line of the part, if any
  std::optional<NodePosition> next;  // for kCount: the node's line after the count
  // What the node's line after a count shorter than the part takes over:
  // the LF bytes before start.from, when known without reading them again,
  // and the prints of calls counted before this run.
  std::optional<uint64_t> linesAtFrom;
  std::vector<CallPrint> keptLastRun, keptRunBefore;
};

// For the log just opened on `channel`: looks at its size, its first bytes
// and the place of the last line counted, decides where its count starts
// (see decideNodeStart), and for a count finds the last cut line and makes
// the channel read just [start, end). A part without a cut line is empty.
// `logName` is the log as found, kept in the node's line for the reader.
LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
                   std::string logName);

// Only where the count of the log open on `channel` would start (the look
// choosePart takes, without the count's own reads).
NodeStart decideStart(ChannelTable& channels, int channel, const Remembered& line);

// The part of a log renamed away, open on `channel`, that `line` (a
// position) has not counted: from its offset to its last cut line.
LogPart followedPart(ChannelTable& channels, int channel, const Remembered& line,
                     std::string logName);

// How the log's line ends changed since its line was written, when its start
// differs from the start remembered: the start remembered is the log's own
// with each CR LF made LF (kToLf), or each LF made CR LF (kToCrLf). A tool
// that rewrote the log with the other line ends changed every offset too.
enum class LineEndChange { kNone, kToLf, kToCrLf };
LineEndChange lineEndChange(ChannelTable& channels, int channel, const NodePosition& remembered);

// The part that a run marking everything counted would have counted: the
// whole log up to its last cut line, whatever was remembered.
LogPart wholeLogPart(ChannelTable& channels, int channel, std::string logName);

// The lines that end before byte `offset` of the channel's file, by the
// channel's rule for a line's end: what a line numbered within a part that
// starts there adds to be the file's own line number.
long linesBefore(ChannelTable& channels, int channel, uint64_t offset);

// The file's line that holds the first 0x1A byte from where the channel's
// part starts (its file's start when it reads the whole).
long lineOfEndMark(ChannelTable& channels, int channel);

// Where the count of a part whose scan stopped early ends: the end of the
// first cut line that ends after the stop, so that the visits before the
// stop count once and the rest of that call is passed over. The stop is
// the line numbered `stopLine` of the part (counted from 1 at
// part.start.from), the line that stopped the scan, or with `atEndMark`
// the part's first 0x1A byte. The part's own last cut line ends it when no
// other does.
struct StoppedPart {
  uint64_t line = 0;  // where the line of the stop begins
  uint64_t stop = 0;  // the 0x1A byte, or the stopping line's start
  uint64_t end = 0;
  std::optional<NodePosition> next;
};
StoppedPart stoppedPart(ChannelTable& channels, int channel, const LogPart& part,
                        bool atEndMark, long stopLine);

}  // namespace venkalo
