// Choosing a log's part: a glance at the open log, the decision, the
// backward search for the cut, and the limits the channel then reads within.
#include "scan/log_part.h"

#include <algorithm>
#include <limits>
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

ReadAt readerOf(ChannelTable& channels, int channel) {
  return [&channels, channel](uint64_t offset, char* buffer, std::size_t size) {
    return channels.readAt(channel, offset, buffer, size);
  };
}

// The bytes [offset - length, offset) as far as a log of `size` holds them.
std::string bytesBefore(ChannelTable& channels, int channel, uint64_t offset, uint64_t length,
                        uint64_t size) {
  uint64_t from = offset - std::min(offset, length);
  if (from >= size) return {};
  return bytesAt(channels, channel, from, static_cast<std::size_t>(std::min(offset, size) - from));
}

// Where the one place ends whose `call.length` bytes hash as `call` and
// that ends at a cut line; nothing when there is none or more than one.
// Every cut line of the log is looked at: this runs only for a log whose
// last call is not where it was.
std::optional<uint64_t> findCallOnce(ChannelTable& channels, int channel, const CallPrint& call,
                                     uint64_t size) {
  ReadAt read = readerOf(channels, channel);
  bool unixLines = channels.readsUnixLines(channel);
  std::optional<uint64_t> found;
  uint64_t at = 0;
  bool lineStart = true;
  while (std::optional<CutLine> cut =
             findFirstCut(read, at, size, lineStart, kCutBlockSize, unixLines)) {
    if (cut->end >= call.length &&
        callPrintOf(bytesBefore(channels, channel, cut->end, call.length, size)) == call) {
      if (found) return std::nullopt;
      found = cut->end;
    }
    at = cut->end;
    lineStart = true;
  }
  return found;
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
    glance.lastLine = bytesBefore(channels, channel, p.offset, p.lastLineLength, glance.size);
    if (p.call) {
      glance.lastCall = bytesBefore(channels, channel, p.offset, p.call->length, glance.size);
      if (needsCallSearch(p, glance)) {
        glance.callFound = findCallOnce(channels, channel, *p.call, glance.size);
      }
    }
  }
  return glance;
}

// The last call of a count that ends at `cut`: from the end of the cut line
// before it (or where the count started, `from`), at most kLongestCall.
CallPrint callEndingAt(ChannelTable& channels, int channel, uint64_t from, const CutLine& cut) {
  std::optional<CutLine> before = findLastCut(readerOf(channels, channel), from, cut.start,
                                              kCutBlockSize, channels.readsUnixLines(channel));
  uint64_t start = std::max(before ? before->end : from, cut.end - std::min(cut.end, kLongestCall));
  return callPrintOf(bytesAt(channels, channel, start, static_cast<std::size_t>(cut.end - start)));
}

// The count from `from`: up to the end of the last cut line wholly inside
// what the log held at the glance, or nothing when it holds none. The node's
// line then ends at the cut; without one it keeps its offset, its last line
// and call (`kept`, found before `from`) with the log's start as it is now.
LogPart countFrom(ChannelTable& channels, int channel, NodeStart start, const LogGlance& glance,
                  const NodePosition* kept, std::string logName) {
  LogPart part;
  part.start = start;
  ReadAt read = readerOf(channels, channel);
  part.cut = findLastCut(read, start.from, glance.size, kCutBlockSize,
                         channels.readsUnixLines(channel));
  part.end = part.cut ? part.cut->end : start.from;
  std::string lastLine;
  std::optional<CallPrint> call;
  if (part.cut) {
    lastLine = bytesAt(channels, channel, part.cut->start,
                       static_cast<std::size_t>(part.cut->end - part.cut->start));
    call = callEndingAt(channels, channel, start.from, *part.cut);
  } else if (kept != nullptr && start.from > 0) {
    lastLine = bytesBefore(channels, channel, start.from, kept->lastLineLength, glance.size);
    call = kept->call;
  }
  part.next = positionAfterCount(part.end, glance.head, lastLine, std::move(logName));
  if (part.next) {
    part.next->call = call;
    part.next->file = channels.identity(channel);
  }
  channels.readPart(channel, start.from, part.end);
  return part;
}

// The start of the line after `lines` lines of [from, to), or of the line
// holding byte `holding` when that comes first, by the channel's rule for a
// line's end: a CR ends it (with an LF right after it) unless an LF comes
// directly before it inside the line. With Unix line ends each LF ends a
// line too (a CR before it going with it).
uint64_t lineStartAfter(const ReadAt& read, uint64_t from, uint64_t to, long& lines,
                        uint64_t holding, bool unixLines) {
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
      if (unixLines && c == '\n') {
        lines--;
        start = at + 1;
        afterLf = false;
        continue;
      }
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

long linesBefore(ChannelTable& channels, int channel, uint64_t offset) {
  long lines = 0;
  // Counted down from the most there can be: each line end takes one.
  long left = std::numeric_limits<long>::max();
  lineStartAfter(readerOf(channels, channel), 0, offset, left, UINT64_MAX, channels.readsUnixLines(channel));
  lines = std::numeric_limits<long>::max() - left;
  return lines;
}

long lineOfEndMark(ChannelTable& channels, int channel) {
  uint64_t mark = firstEndMark(readerOf(channels, channel), channels.partStart(channel), channels.fileSize(channel));
  return linesBefore(channels, channel, mark) + 1;
}

StoppedPart stoppedPart(ChannelTable& channels, int channel, const LogPart& part,
                        bool atEndMark, long stopLine) {
  ReadAt read = readerOf(channels, channel);
  bool unixLines = channels.readsUnixLines(channel);
  StoppedPart stopped;
  uint64_t from = part.start.from;
  if (atEndMark) {
    stopped.stop = firstEndMark(read, from, part.end);
    long anyLines = -1;
    stopped.line = lineStartAfter(read, from, part.end, anyLines, stopped.stop, unixLines);
  } else {
    long lines = std::max(0L, stopLine - 1);
    stopped.line = lineStartAfter(read, from, part.end, lines, UINT64_MAX,
                                  unixLines);
    stopped.stop = stopped.line;
  }
  // A cut line begins where the part begins or after a CR LF (or, with
  // Unix line ends, an LF).
  std::string before = stopped.line >= from + 2 ? bytesAt(channels, channel, stopped.line - 2, 2) : "";
  bool lineStart = stopped.line == from || before == "\r\n" ||
                   (unixLines && stopped.line > from &&
                    bytesAt(channels, channel, stopped.line - 1, 1) == "\n");
  std::optional<CutLine> cut =
      findFirstCut(read, stopped.line, part.end, lineStart, kCutBlockSize, unixLines);
  stopped.end = part.end;
  stopped.next = part.next;
  if (!cut || !part.next) return stopped;
  stopped.end = cut->end;
  std::string cutLine = bytesAt(channels, channel, cut->start,
                                static_cast<std::size_t>(cut->end - cut->start));
  stopped.next->offset = cut->end;
  stopped.next->lastLineLength = static_cast<uint32_t>(cutLine.size());
  stopped.next->lastLineHash = contentHash(cutLine);
  stopped.next->call = callEndingAt(channels, channel, from, *cut);
  return stopped;
}

LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
                   std::string logName) {
  LogGlance glance = glanceAt(channels, channel, line);
  NodeStart start = decideNodeStart(line, glance);
  if (start.action != NodeAction::kCount) {
    LogPart passed;
    passed.start = start;
    return passed;
  }
  const NodePosition* kept = line.kind == Remembered::Kind::kPosition ? &line.position : nullptr;
  return countFrom(channels, channel, start, glance, kept, std::move(logName));
}

LogPart followedPart(ChannelTable& channels, int channel, const Remembered& line,
                     std::string logName) {
  LogGlance glance = glanceAt(channels, channel, Remembered{});
  NodeStart start{NodeAction::kCount, line.position.offset, StartReason::kContinues};
  return countFrom(channels, channel, start, glance, &line.position, std::move(logName));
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
  return countFrom(channels, channel, start, glance, nullptr, std::move(logName));
}

}  // namespace venkalo
