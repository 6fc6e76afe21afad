// The part of a node's log that a count-once run counts: from where the last
// count stopped to the end of the last cut line, and the node's line after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/cut_line.h"
#include "stats/position_decision.h"
#include "textio/file_channel.h"

namespace venkalo {

struct LogPart {
  NodeStart start;  // where the count starts, or why the node is passed over
  uint64_t end = 0;               // for kCount: where it ends (start.from when no cut)
  std::optional<CutLine> cut;     // the last cut line of the part, if any
  std::optional<NodePosition> next;  // for kCount: the node's line after the count
};

// For the log just opened on `channel`: looks at its size, its first bytes
// and the place of the last line counted, decides where its count starts
// (see decideNodeStart), and for a count finds the last cut line and makes
// the channel read just [start, end). A part without a cut line is empty.
// `logName` is the log as found, kept in the node's line for the reader.
LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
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

}  // namespace venkalo
