// Choosing a log's part: a glance at the open log, the decision, the
// backward search for the cut, and the limits the channel then reads within.
#include "scan/log_part.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/content_hash.h"
#include "textio/byte_scan.h"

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

// Sees every cut line wholly inside [from, to), in order, none kept: a log
// may hold millions. `from` is a line start.
void forEachCutLine(ChannelTable& channels, int channel, uint64_t from, uint64_t to,
                    const std::function<void(const CutLine&)>& see) {
  findEachCut(readerOf(channels, channel), from, to, true, see, kCutBlockSize,
              channels.readsUnixLines(channel));
}

// The print of the call from `start` (the end of the cut line before it)
// to the end of `cut`, at most its last kLongestCall bytes.
CallPrint printOfCall(ChannelTable& channels, int channel, uint64_t start, const CutLine& cut) {
  start = std::max(start, cut.end - std::min(cut.end, kLongestCall));
  return callPrintOf(bytesAt(channels, channel, start, static_cast<std::size_t>(cut.end - start)));
}

// The LF bytes in [from, to): the count of lines a rewrite with the other
// line ends keeps.
uint64_t lineFeedsIn(ChannelTable& channels, int channel, uint64_t from, uint64_t to) {
  std::string block(kCutBlockSize, '\0');
  uint64_t count = 0;
  for (uint64_t at = from; at < to;) {
    std::size_t length = channels.readAt(
        channel, at, block.data(), static_cast<std::size_t>(std::min<uint64_t>(block.size(), to - at)));
    if (length == 0) break;
    count += countOf(block.data(), length, '\n');
    at += length;
  }
  return count;
}

// The prints of the last kKeptCalls calls that end at cut lines inside
// [from, to), the first from `from`, and in `lineFeeds` the LF bytes in
// [from, to): the LFs are counted in the blocks the cut search reads, so the
// part is read once for both; what a short read left is counted apart.
std::vector<CallPrint> callPrintsIn(ChannelTable& channels, int channel, uint64_t from, uint64_t to,
                                    uint64_t& lineFeeds) {
  std::deque<std::pair<uint64_t, CutLine>> last;  // each call's start and its cut line
  uint64_t start = from;
  uint64_t readTo = from;
  lineFeeds = 0;
  ReadAt countingRead = [&](uint64_t offset, char* buffer, std::size_t size) {
    std::size_t stored = channels.readAt(channel, offset, buffer, size);
    lineFeeds += countOf(buffer, stored, '\n');
    readTo = offset + stored;
    return stored;
  };
  findEachCut(countingRead, from, to, true, [&](const CutLine& cut) {
    last.emplace_back(start, cut);
    if (last.size() > kKeptCalls) last.pop_front();
    start = cut.end;
  }, kCutBlockSize, channels.readsUnixLines(channel));
  if (readTo < to) lineFeeds += lineFeedsIn(channels, channel, readTo, to);
  std::vector<CallPrint> prints;
  for (const auto& [callStart, cut] : last) prints.push_back(printOfCall(channels, channel, callStart, cut));
  return prints;
}

// Whether a line begins with a date, as the lines that open and close a
// call do: "MM-DD-YY".
bool beginsWithDate(std::string_view line) {
  auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() >= 8 && digit(0) && digit(1) && line[2] == '-' && digit(3) && digit(4) &&
         line[5] == '-' && digit(6) && digit(7);
}

// Where in [from, to) (lines ended by LF) the last line that begins with a
// date and is not the last line begins: the opening line of the last call
// in it. Nothing when there is none, or the span is too long to be read.
std::optional<uint64_t> lastCallOpening(ChannelTable& channels, int channel, uint64_t from,
                                        uint64_t to) {
  constexpr uint64_t kLongestSpan = 1 << 20;
  if (to - from > kLongestSpan) return std::nullopt;
  std::string span = bytesAt(channels, channel, from, static_cast<std::size_t>(to - from));
  std::optional<uint64_t> found;
  std::size_t line = 0;
  while (line < span.size()) {
    std::size_t end = span.find('\n', line);
    if (end == std::string::npos || end + 1 >= span.size()) break;  // the last line
    if (beginsWithDate(std::string_view(span).substr(line))) found = from + line;
    line = end + 1;
  }
  return found;
}

// The calls of the log recognised by the prints `p` keeps (see
// RecognisedCalls): its calls from its start, each as a count from the
// log's start would have printed it.
std::optional<RecognisedCalls> recogniseCalls(ChannelTable& channels, int channel,
                                              const NodePosition& p, uint64_t size) {
  std::set<std::pair<uint64_t, uint64_t>> counted;
  for (const auto* prints : {&p.lastRunCalls, &p.runBeforeCalls}) {
    for (const CallPrint& print : *prints) counted.insert({print.length, print.hash});
  }
  std::optional<CutLine> last, after;  // the last call recognised, the cut line after it
  CallPrint lastPrint;
  long calls = 0;
  uint64_t start = 0;
  forEachCutLine(channels, channel, 0, size, [&](const CutLine& cut) {
    CallPrint print = printOfCall(channels, channel, start, cut);
    start = cut.end;
    if (counted.count({print.length, print.hash})) {
      last = cut;
      lastPrint = print;
      after.reset();
      calls++;
    } else if (last && !after) {
      after = cut;
    }
  });
  if (!last) return std::nullopt;
  RecognisedCalls found;
  found.end = last->end;
  found.calls = calls;
  found.lastCounted = p.call && lastPrint == *p.call;
  if (!found.lastCounted && after) {
    found.next = after->end;
    // A call as long as the last one counted, ending where it ended and
    // opening with its first line, is that call edited in place: the log
    // was not cut back. (Without the first line's print, any such call.)
    uint64_t length = std::min(*found.next - found.end, kLongestCall);
    if (p.call && *found.next == p.offset && length == p.call->length) {
      std::string call = bytesAt(channels, channel, *found.next - length, static_cast<std::size_t>(length));
      if (!p.callOpening || callOpeningOf(call) == *p.callOpening) return std::nullopt;
    }
    found.newCall = lastCallOpening(channels, channel, found.end, after->start);
  }
  return found;
}

// Where the line after the first `lines` LF bytes of the log begins.
std::optional<uint64_t> afterLineFeeds(ChannelTable& channels, int channel, uint64_t lines,
                                       uint64_t size) {
  if (lines == 0) return 0;
  std::string block(kCutBlockSize, '\0');
  for (uint64_t at = 0; at < size;) {
    std::size_t length = channels.readAt(
        channel, at, block.data(), static_cast<std::size_t>(std::min<uint64_t>(block.size(), size - at)));
    if (length == 0) break;
    for (std::size_t i = 0; i < length; ++i) {
      if (block[i] == '\n' && --lines == 0) return at + i + 1;
    }
    at += length;
  }
  return std::nullopt;
}

// The bytes as they were before the log's line ends were changed by
// `change`; `before` is the byte before them (none at the log's start).
std::string beforeChange(std::string_view bytes, LineEndChange change, char before) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (change == LineEndChange::kToLf) {
      char left = i > 0 ? bytes[i - 1] : before;
      if (bytes[i] == '\n' && left != '\r') out += '\r';
    } else if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    out += bytes[i];
  }
  return out;
}

// The offset carried over a change of line ends: after as many lines as
// were counted, at the end of a cut line, and only when the last call
// counted, turned back, ends there. The bytes read before it are enough for the call in either form,
// and one more, to know whether its first LF follows a CR.
std::optional<uint64_t> carriedOffset(ChannelTable& channels, int channel, const NodePosition& p,
                                      LineEndChange change, uint64_t size) {
  std::optional<uint64_t> at = afterLineFeeds(channels, channel, *p.lines, size);
  if (!at) return std::nullopt;
  // It ends a cut line as the log is read now (a log left with mixed line
  // ends may not).
  std::optional<CutLine> cut = findLastCut(readerOf(channels, channel), 0, *at, kCutBlockSize,
                                           channels.readsUnixLines(channel));
  if (!cut || cut->end != *at) return std::nullopt;
  uint64_t length = p.call->length;
  uint64_t from = *at - std::min(*at, 2 * length + 1);
  std::string window = bytesAt(channels, channel, from, static_cast<std::size_t>(*at - from));
  char before = from > 0 && !window.empty() ? window.front() : '\0';
  std::string old = beforeChange(std::string_view(window).substr(from > 0 ? 1 : 0), change, before);
  if (old.size() < length) return std::nullopt;
  if (callPrintOf(std::string_view(old).substr(old.size() - length)) != *p.call) return std::nullopt;
  return at;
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
      if (needsCallSearch(p, glance) && !glance.callFound && p.lines && !headMatches(p, glance)) {
        LineEndChange change = lineEndChange(channels, channel, p);
        if (change != LineEndChange::kNone) {
          glance.carried = carriedOffset(channels, channel, p, change, glance.size);
        }
      }
      if (needsRecognition(p, glance)) {
        glance.recognised = recogniseCalls(channels, channel, p, glance.size);
      }
    }
  }
  return glance;
}

// The last call of a count that ends at `cut`: from the end of the cut line
// before it (or where the count started, `from`), at most kLongestCall.
// With `opening`, also the print of its first line.
CallPrint callEndingAt(ChannelTable& channels, int channel, uint64_t from, const CutLine& cut,
                       std::optional<uint64_t>* opening = nullptr) {
  std::optional<CutLine> before = findLastCut(readerOf(channels, channel), from, cut.start,
                                              kCutBlockSize, channels.readsUnixLines(channel));
  uint64_t start = std::max(before ? before->end : from, cut.end - std::min(cut.end, kLongestCall));
  std::string call = bytesAt(channels, channel, start, static_cast<std::size_t>(cut.end - start));
  if (opening != nullptr) *opening = callOpeningOf(call);
  return callPrintOf(call);
}

// The node's line after a count from `part.start.from` to `end`: how many
// lines the log holds before `end`, and the prints of the calls counted,
// those of the run before kept behind them (the oldest dropped past
// kKeptCalls). A count without a call keeps the prints as they were.
void addCounted(ChannelTable& channels, int channel, const LogPart& part, uint64_t end,
                NodePosition& next) {
  uint64_t from = part.start.from;
  uint64_t lineFeeds = 0;
  std::vector<CallPrint> calls = callPrintsIn(channels, channel, from, end, lineFeeds);
  next.lines = part.linesAtFrom ? *part.linesAtFrom + lineFeeds
                                : lineFeedsIn(channels, channel, 0, from) + lineFeeds;
  if (calls.empty()) {
    next.lastRunCalls = part.keptLastRun;
    next.runBeforeCalls = part.keptRunBefore;
    return;
  }
  std::vector<CallPrint> before = part.keptLastRun;
  std::size_t room = kKeptCalls - calls.size();
  if (before.size() > room) before.erase(before.begin(), before.end() - static_cast<std::ptrdiff_t>(room));
  next.lastRunCalls = std::move(calls);
  next.runBeforeCalls = std::move(before);
}

// The count from `from`: up to the end of the last cut line wholly inside
// what the log held at the glance, or nothing when it holds none. The node's
// line then ends at the cut; without one it keeps its offset, its last line
// and call (`kept`, found before `from`, when the count goes on where that
// call is) with the log's start as it is now; a count that goes on from
// elsewhere takes them from the cut line that ends at `from`.
LogPart countFrom(ChannelTable& channels, int channel, NodeStart start, const LogGlance& glance,
                  const NodePosition* kept, std::string logName) {
  LogPart part;
  part.start = start;
  part.size = glance.size;
  ReadAt read = readerOf(channels, channel);
  bool unixLines = channels.readsUnixLines(channel);
  part.cut = findLastCut(read, start.from, glance.size, kCutBlockSize, unixLines);
  part.end = part.cut ? part.cut->end : start.from;
  if (kept != nullptr) {
    bool sameLines = start.reason == StartReason::kLineEndsChanged ||
                     (start.reason == StartReason::kContinues && start.from == kept->offset);
    if (sameLines) part.linesAtFrom = kept->lines;
    part.keptLastRun = kept->lastRunCalls;
    part.keptRunBefore = kept->runBeforeCalls;
  }
  std::string lastLine;
  std::optional<CallPrint> call;
  std::optional<uint64_t> opening;
  bool keptCall = kept != nullptr && (start.reason == StartReason::kContinues ||
                                      start.reason == StartReason::kCallFound);
  if (part.cut) {
    lastLine = bytesAt(channels, channel, part.cut->start,
                       static_cast<std::size_t>(part.cut->end - part.cut->start));
    call = callEndingAt(channels, channel, start.from, *part.cut, &opening);
  } else if (start.from > 0) {
    std::optional<CutLine> before;
    if (!keptCall) before = findLastCut(read, 0, start.from, kCutBlockSize, unixLines);
    if (before && before->end == start.from) {
      lastLine = bytesAt(channels, channel, before->start,
                         static_cast<std::size_t>(before->end - before->start));
      call = callEndingAt(channels, channel, 0, *before, &opening);
    } else if (kept != nullptr) {
      lastLine = bytesBefore(channels, channel, start.from, kept->lastLineLength, glance.size);
      call = kept->call;
      opening = kept->callOpening;
    }
  }
  part.next = positionAfterCount(part.end, glance.head, lastLine, std::move(logName));
  if (part.next) {
    part.next->call = call;
    part.next->callOpening = opening;
    part.next->file = channels.identity(channel);
    addCounted(channels, channel, part, part.end, *part.next);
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
  stopped.next->call = callEndingAt(channels, channel, from, *cut, &stopped.next->callOpening);
  addCounted(channels, channel, part, cut->end, *stopped.next);
  return stopped;
}

LogPart choosePart(ChannelTable& channels, int channel, const Remembered& line,
                   std::string logName) {
  LogGlance glance = glanceAt(channels, channel, line);
  NodeStart start = decideNodeStart(line, glance);
  if (start.action != NodeAction::kCount) {
    LogPart passed;
    passed.start = start;
    passed.size = glance.size;
    return passed;
  }
  const NodePosition* kept = line.kind == Remembered::Kind::kPosition ? &line.position : nullptr;
  return countFrom(channels, channel, start, glance, kept, std::move(logName));
}

NodeStart decideStart(ChannelTable& channels, int channel, const Remembered& line) {
  return decideNodeStart(line, glanceAt(channels, channel, line));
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
