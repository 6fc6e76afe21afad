// Choosing a log's part: a glance at the open log, the decision, the
// backward search for the cut, and the limits the channel then reads within.
#include "scan/log_part.h"

#include <algorithm>
#include <string_view>

#include "stats/content_hash.h"

namespace venkalo {
namespace {

// Up to `size` bytes at `offset`, fewer where the log ends.
std::string bytesAt(ChannelTable& channels, int channel, uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.resize(channels.readAt(channel, offset, bytes.data(), size));
  return bytes;
}

// What the decision looks at: the log's first bytes, and the bytes where
// the remembered last line should stand, as far as the log holds them.
struct Glance {
  uint64_t size = 0;
  std::string head;
  std::string lastLine;
};

Glance glanceAt(ChannelTable& channels, int channel, const Remembered& line) {
  Glance glance;
  glance.size = channels.fileSize(channel);
  glance.head = bytesAt(channels, channel, 0,
                        static_cast<std::size_t>(std::min<uint64_t>(glance.size, kHeadLength)));
  if (line.kind == Remembered::Kind::kPosition) {
    const NodePosition& p = line.position;
    uint64_t from = p.offset - std::min<uint64_t>(p.offset, p.lastLineLength);
    if (from < glance.size) {
      auto length = static_cast<std::size_t>(std::min(p.offset, glance.size) - from);
      glance.lastLine = bytesAt(channels, channel, from, length);
    }
  }
  return glance;
}

// The count from `from`: up to the end of the last cut line wholly inside
// what the log held at the glance, or nothing when it holds none. The node's
// line then ends at the cut; without one it keeps its offset and last line
// (`lastLine`, found where it was) with the log's start as it is now.
LogPart countFrom(ChannelTable& channels, int channel, NodeStart start, const Glance& glance,
                  std::string_view lastLine, std::string logName) {
  LogPart part;
  part.start = start;
  ReadAt read = [&](uint64_t offset, char* buffer, std::size_t size) {
    return channels.readAt(channel, offset, buffer, size);
  };
  part.cut = findLastCut(read, start.from, glance.size);
  part.end = part.cut ? part.cut->end : start.from;
  std::string cutLine;
  if (part.cut) {
    cutLine = bytesAt(channels, channel, part.cut->start,
                      static_cast<std::size_t>(part.cut->end - part.cut->start));
    lastLine = cutLine;
  }
  part.next = positionAfterCount(part.end, glance.head, lastLine, std::move(logName));
  channels.readPart(channel, start.from, part.end);
  return part;
}

ReadAt readerOf(ChannelTable& channels, int channel) {
  return [&channels, channel](uint64_t offset, char* buffer, std::size_t size) {
    return channels.readAt(channel, offset, buffer, size);
  };
}

// The start of the line after `lines` lines of [from, to), or of the line
// holding byte `holding` when that comes first, by the channel's rule for a
// line's end: a CR ends it (with an LF right after it) unless an LF comes
// directly before it inside the line.
uint64_t lineStartAfter(const ReadAt& read, uint64_t from, uint64_t to, long lines,
                        uint64_t holding) {
  std::string block(kCutBlockSize, '\0');
  bool afterLf = false;
  bool crEnded = false;  // the line before ended at a CR: an LF may follow
  uint64_t start = from;
  uint64_t at = from;
  while (at < to) {
    std::size_t length = read(at, block.data(), static_cast<std::size_t>(
                                                    std::min<uint64_t>(block.size(), to - at)));
    if (length == 0) break;
    for (std::size_t i = 0; i < length; ++i, ++at) {
      char c = block[i];
      if (crEnded) {
        crEnded = false;
        start = at + (c == '\n' ? 1 : 0);
        if (c == '\n') continue;
      }
      if (lines == 0 || at >= holding) return start;
      if (c == '\0') continue;  // NUL vanishes from a line
      if (c == '\r' && !afterLf) {
        lines--;
        crEnded = true;
      }
      afterLf = c == '\n';
    }
  }
  return crEnded ? at : start;
}

// The first 0x1A byte in [from, to), or `to`.
uint64_t firstEndMark(const ReadAt& read, uint64_t from, uint64_t to) {
  std::string block(kCutBlockSize, '\0');
  for (uint64_t at = from; at < to;) {
    std::size_t length = read(at, block.data(), static_cast<std::size_t>(
                                                    std::min<uint64_t>(block.size(), to - at)));
    if (length == 0) break;
    std::size_t mark = std::string_view(block.data(), length).find('\x1a');
    if (mark != std::string_view::npos) return at + mark;
    at += length;
  }
  return to;
}

}  // namespace

StoppedPart stoppedPart(ChannelTable& channels, int channel, const LogPart& part,
                        bool atEndMark, long stopLine) {
  ReadAt read = readerOf(channels, channel);
  StoppedPart stopped;
  uint64_t from = part.start.from;
  if (atEndMark) {
    stopped.stop = firstEndMark(read, from, part.end);
    stopped.line = lineStartAfter(read, from, part.end, -1, stopped.stop);
  } else {
    stopped.line = lineStartAfter(read, from, part.end, std::max(0L, stopLine - 1), UINT64_MAX);
    stopped.stop = stopped.line;
  }
  // A cut line begins where the part begins or after a CR LF.
  bool lineStart = stopped.line == from ||
                   (stopped.line >= from + 2 && bytesAt(channels, channel, stopped.line - 2, 2) == "\r\n");
  std::optional<CutLine> cut = findFirstCut(read, stopped.line, part.end, lineStart);
  stopped.end = part.end;
  stopped.next = part.next;
  if (!cut || !part.next) return stopped;
  stopped.end = cut->end;
  std::string cutLine = bytesAt(channels, channel, cut->start,
                                static_cast<std::size_t>(cut->end - cut->start));
  stopped.next->offset = cut->end;
  stopped.next->lastLineLength = static_cast<uint32_t>(cutLine.size());
  stopped.next->lastLineHash = contentHash(cutLine);
  return stopped;
}

LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
                   std::string logName) {
  Glance glance = glanceAt(channels, channel, line);
  LogGlance log{.present = true, .size = glance.size, .head = glance.head,
                .lastLine = glance.lastLine};
  NodeStart start = decideNodeStart(line, log);
  if (start.action != NodeAction::kCount) {
    LogPart passed;
    passed.start = start;
    return passed;
  }
  std::string_view lastLine = start.from == 0 ? std::string_view() : glance.lastLine;
  return countFrom(channels, channel, start, glance, lastLine, std::move(logName));
}

LogPart wholeLogPart(ChannelTable& channels, int channel, std::string logName) {
  Glance glance = glanceAt(channels, channel, Remembered{});
  NodeStart start{NodeAction::kCount, 0, StartReason::kFirstCount};
  return countFrom(channels, channel, start, glance, {}, std::move(logName));
}

}  // namespace venkalo
