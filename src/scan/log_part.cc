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

// What the decision looks at: the open log's size, its first bytes, and the
// bytes where the remembered last line should stand, as far as the log
// holds them.
LogGlance glanceAt(ChannelTable& channels, int channel, const Remembered& line) {
  LogGlance glance;
  glance.present = true;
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
LogPart countFrom(ChannelTable& channels, int channel, NodeStart start, const LogGlance& glance,
                  std::string_view lastLine, std::string logName) {
  LogPart part;
  part.start = start;
  ReadAt read = [&](uint64_t offset, char* buffer, std::size_t size) {
    return channels.readAt(channel, offset, buffer, size);
  };
  part.cut = findLastCut(read, start.from, glance.size, kCutBlockSize,
                         channels.readsUnixLines(channel));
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

}  // namespace

LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
                   std::string logName) {
  LogGlance glance = glanceAt(channels, channel, line);
  NodeStart start = decideNodeStart(line, glance);
  if (start.action != NodeAction::kCount) {
    LogPart passed;
    passed.start = start;
    return passed;
  }
  std::string_view lastLine = start.from == 0 ? std::string_view() : glance.lastLine;
  return countFrom(channels, channel, start, glance, lastLine, std::move(logName));
}

// The remembered start is hashed over its HL bytes; the log's start in the
// other form needs at most twice as many bytes of the log.
LineEndChange lineEndChange(ChannelTable& channels, int channel, const NodePosition& remembered) {
  std::string head = bytesAt(channels, channel, 0, 2 * std::size_t{remembered.headLength});
  std::string lf, crLf;
  for (std::size_t i = 0; i < head.size(); ++i) {
    bool crBeforeLf = head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n';
    if (!crBeforeLf) lf += head[i];
    if (head[i] == '\n' && !(i > 0 && head[i - 1] == '\r')) crLf += '\r';
    crLf += head[i];
  }
  auto remembers = [&](const std::string& form) {
    return form != head && form.size() >= remembered.headLength &&
           contentHash(std::string_view(form).substr(0, remembered.headLength)) == remembered.headHash;
  };
  if (remembers(crLf)) return LineEndChange::kToLf;
  if (remembers(lf)) return LineEndChange::kToCrLf;
  return LineEndChange::kNone;
}

LogPart wholeLogPart(ChannelTable& channels, int channel, std::string logName) {
  LogGlance glance = glanceAt(channels, channel, Remembered{});
  NodeStart start{NodeAction::kCount, 0, StartReason::kFirstCount};
  return countFrom(channels, channel, start, glance, {}, std::move(logName));
}

}  // namespace venkalo
