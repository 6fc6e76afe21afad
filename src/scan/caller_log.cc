// The caller-log scanner: the one scan loop that takes each line through
// the steps of a line (line_steps.h), and the account of how a scan ended.
#include "scan/caller_log.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "scan/line_steps.h"
#include "scan/line_text.h"
#include "scan/log_lines.h"
#include "scan/log_part.h"
#include "scan/visit_duration.h"
#include "stats/content_hash.h"
#include "stats/door_name.h"
#include "textio/ascii.h"
#include "textio/dos_path.h"
#include "textio/line_ends.h"
#include "textio/number_text.h"
#include "textio/os_file.h"
#include "textio/run_error.h"
#include "textio/text_position.h"

namespace venkalo {

namespace {

using namespace line_steps;


std::string nodeText(int16_t node) { return "node " + std::to_string(node); }

// The log could not be opened: the node is passed over.
void tellRefused(const std::string& logPath, int16_t node, const RunError& error,
                 Diagnostics& diagnostics) {
  diagnostics.problem(logPath,
                      nodeText(node) + ": the log cannot be opened (" + causeOf(error) + ")",
                      "the node is passed over");
}

std::string restAfterStop(const ScanState& scan) {
  return scan.partOnly ? "the count ends with the call it is in"
                       : "the rest of the node's log is passed over";
}

// A plain scan tells its stop at once; a count of a part leaves it to the
// count (see LogScan::untoldStop), `done` being the scan's own words for it.
void tellStopped(ScanState& scan, std::string where, std::string happened, std::string done,
                 Diagnostics& diagnostics) {
  if (scan.partOnly) {
    scan.log.untoldStop = LogScan::Stop{std::move(where), std::move(happened), std::move(done)};
    return;
  }
  diagnostics.problem(std::move(where), std::move(happened), std::move(done));
}

// The scan ended before the log's end, at the line it had read last.
std::string stopText(LineStop stop) {
  switch (stop) {
    case LineStop::kOpeningWithoutClose: return "an opening line without \")\"";
    case LineStop::kMinutesBeyond16Bits: return "a minutes figure beyond 32767";
    case LineStop::kMinutesMistyped: return std::string("(") + causeOf(RunError(kTypeMismatch)) + ")";
    case LineStop::kNone: break;
  }
  return {};
}

void tellStoppedEarly(const std::string& logPath, int16_t node, ScanState& scan, long fileLine,
                      LineStop stop, Diagnostics& diagnostics) {
  std::string line = "line " + std::to_string(fileLine);
  std::string why = stopText(stop);
  std::string where = logPath + ", " + line;
  tellStopped(scan, where, nodeText(node) + ": the scan stopped early at " + why, restAfterStop(scan),
              diagnostics);
}

// A 0x1A in the log ends it as DOS files end, with bytes still behind it.
// A plain run reads them once the byte goes; a count of the log's new part
// ends with the call the byte is in, and the next such count goes on after
// that call, so removing the byte then brings back nothing.
void tellEndMarkInside(const std::string& logPath, int16_t node, ScanState& scan, long fileLine,
                       Diagnostics& diagnostics) {
  std::string where = logPath + ", line " + std::to_string(fileLine);
  std::string happened = nodeText(node) + ": the scan stopped early at a 0x1A byte (a DOS end of file) with "
                                          "more of the log behind it";
  if (scan.partOnly) {
    tellStopped(scan, where, happened,
                "the count ends with the call it is in: the rest of that call is never counted, and "
                "the next run counts on from the call after it",
                diagnostics);
    return;
  }
  tellStopped(scan, where, happened + "; remove that byte to have the rest read", restAfterStop(scan),
              diagnostics);
}

// A read after the lines read so far failed for a reason of its own; one
// that the system failed is the run's to answer and tell.
void tellReadFailed(const std::string& logPath, int16_t node, long fileLine,
                    const RunError& error, Diagnostics& diagnostics) {
  std::string where = logPath + ", line " + std::to_string(fileLine);
  diagnostics.problem(where, nodeText(node) + ": the log cannot be read (" + causeOf(error) + ")",
                      "the rest of the node's log is passed over");
}

// The lines that the lines after them can read: the second-previous one
// drops out at the next line, and a failed read repeats the previous one.
bool sameWindow(const LineWindow& a, const LineWindow& b) {
  return a.current() == b.current() && a.previous() == b.previous();
}

bool anyDated(const RecordLines& records) {
  for (std::size_t index = 0; index < records.count; ++index) {
    if (startsDay(records.line(index))) return true;
  }
  return false;
}

// The rest of the log as scanned ahead, up to its end: its visits, its
// state there, and what its scan told before its end.
void takeRest(ScanState& scan, DoorTable& table, Diagnostics& diagnostics, const LogPrescan& ahead) {
  ahead.visits.recordInto(table);
  scan.slots.reset();
  std::string apostrophed = std::move(scan.visit.apostrophedName);
  scan.visit = ahead.visitAtEnd;
  if (!apostrophed.empty()) scan.visit.apostrophedName = std::move(apostrophed);
  scan.window = ahead.windowAtEnd;
  scan.opening = ahead.openingAtEnd;
  LogScan::Outcome outcome = scan.log.outcome;
  scan.log = ahead.logAtEnd;
  scan.log.outcome = outcome;
  scan.uncounted.add(ahead.uncountedAfterFix);
  scan.openFromEarlierLog = false;  // the state was fixed after an opening
  for (const Diagnostic& event : ahead.told) diagnostics.report(event);
}

// The rest of the log as scanned ahead, what its end told, and how it
// ended.
ScanResult useRest(ScanState& scan, DoorTable& table, Diagnostics& diagnostics,
                   const LogPrescan& ahead) {
  takeRest(scan, table, diagnostics, ahead);
  for (const Diagnostic& event : ahead.toldAtEnd) diagnostics.report(event);
  return ahead.end;
}

// The scan of one open log: line after line until the log ends, a line
// stops it or the system fails a read, told as the scan's end. One loop for
// every use, so that the steps of the line are inlined once: each time
// `stopAt` lines have been read, reachedStop() says whether the scan
// returns there.
struct LogScanner {
  enum class Stop : uint8_t {
    kNever,  // to the log's end
    kAtLine,  // returns once `stopAt` lines have been read
    kAtFix,   // scanning ahead: the state is fixed (see fixWhenReady)
  };
  LogLines& lines;
  ChannelTable& channels;
  const std::string& name;
  int16_t node;
  ScanState& scan;
  DoorTable& table;
  Diagnostics& diagnostics;
  Stop stop = Stop::kNever;
  long stopAt = std::numeric_limits<long>::max();
  LogPrescan* ahead = nullptr;  // for kAtFix
  Diagnostics* atEnd = nullptr;  // where the scan's end is told, when not `diagnostics`
  bool dated = false;
  bool opened = false;
  ScanResult result = ScanResult();  // once the scan has ended

  // True at `stopAt` (the quiet records passed at once end there), false
  // once the scan has ended, `result` saying how. Flattened: the steps of
  // the line and what they call are compiled into the loop, which runs once
  // a line; the scan's ends stay out of it (noinline).
  [[gnu::flatten]] bool scanLines() {
    try {
      for (;;) {
        if (!scan.visit.doorOpen) {
          RecordLines quiet = passQuietRecords(lines, scan, table, static_cast<std::size_t>(stopAt - scan.log.linesRead));
          if (scan.log.linesRead >= stopAt) [[unlikely]] {
            if (reachedStop(&quiet)) return true;
          }
        }
        if (!readNextLine(lines, scan)) [[unlikely]] {
          return end(ScanResult{});
        }
        LineStop stopped;
        try {
          stopped = examineLine(scan, table);
        } catch (...) {
          lines.keepViews(scan);  // the channel and its block go with the scan
          throw;
        }
        if (stopped != LineStop::kNone) [[unlikely]] return stopAtLine(stopped);
        if (scan.log.linesRead >= stopAt) [[unlikely]] {
          if (reachedStop(nullptr)) return true;
        }
      }
    } catch (const RunError& error) {
      // Only the system fails a read of an open log.
      return end(ScanResult{.end = ScanEnd::kSystemFailed, .failure = error});
    }
  }

  // A line that stops the scan: told, and the scan's end. False, for
  // scanLines; out of its loop.
  [[gnu::noinline]] bool stopAtLine(LineStop stopped) {
    lines.keepViews(scan);
    scan.log.stoppedEarly = true;
    tellStoppedEarly(resolveDosPath(name, channels.drives()), node, scan,
                     fileLineOf(channels, kFileChannel, scan.log.linesRead), stopped, diagnostics);
    return end(ScanResult{.end = ScanEnd::kStoppedAtLine, .stop = stopped});
  }

  ScanResult scanToEnd() {
    stop = Stop::kNever;
    stopAt = std::numeric_limits<long>::max();
    while (scanLines()) {
    }
    return result;
  }

  // True once `lastLine` lines have been read; false when the scan ended
  // before them.
  bool scanTo(long lastLine) {
    stop = Stop::kAtLine;
    stopAt = lastLine;
    return scan.log.linesRead >= lastLine || scanLines();
  }

  // From the log's start, with the state that the scan starts with.
  ScanResult scanAhead(LogPrescan& into) {
    ahead = &into;
    stop = Stop::kAtFix;
    stopAt = 0;
    while (scanLines()) {
    }
    return result;
  }

  // After the quiet records `quiet`, or else after a line's steps.
  [[gnu::noinline]] bool reachedStop(const RecordLines* quiet) {
    switch (stop) {
      case Stop::kNever:
        stopAt = std::numeric_limits<long>::max();
        return false;
      case Stop::kAtLine:
        return true;
      case Stop::kAtFix:
        fixWhenReady(quiet);
        return false;
    }
    return false;
  }

  // The state is fixed once the log has brought a date and an opening and
  // three lines for the window. The visits before then are dropped; from
  // there on they are summed aside.
  void fixWhenReady(const RecordLines* quiet) {
    dated = dated || (quiet != nullptr ? anyDated(*quiet) : startsDay(scan.window.current()));
    opened = opened || scan.visit.doorOpen;
    if (!dated || !opened || scan.log.linesRead < 3) return;
    scan.visit.apostrophedName.clear();
    ahead->fixedAt = scan.log.linesRead;
    ahead->visitAtFix = scan.visit;
    ahead->windowAtFix = scan.window;
    scan.uncounted = {};  // the run's own scan counts those up to here
    scan.visitsAside = &ahead->visits;
    stop = Stop::kNever;
    stopAt = std::numeric_limits<long>::max();
  }

  // The line that holds the 0x1A: the line after those read, unless the
  // bytes before the mark on its line were read as a line of their own.
  long endMarkLine() {
    try {
      return lineOfEndMark(channels, kFileChannel);
    } catch (const RunError&) {
      return fileLineOf(channels, kFileChannel, scan.log.linesRead + 1);
    }
  }

  // The scan's end: a line cut short, a 0x1A with bytes behind it, or a
  // read that the system failed; and the log's line ends. False, for
  // scanLines.
  [[gnu::noinline]] bool end(ScanResult ended) {
    result = std::move(ended);
    Diagnostics& diagnostics = atEnd != nullptr ? *atEnd : this->diagnostics;
    if (channels.cutLongText(kFileChannel)) {
      diagnostics.problem(resolveDosPath(name, channels.drives()),
                          nodeText(node) + ": a line is longer than " + std::to_string(kLongestText) + " bytes",
                          "only its first " + std::to_string(kLongestText) +
                              " bytes are read (so for any other such line)");
    }
    // A 0x1A ends the log as its end does, though bytes may follow it.
    bool atEnd = result.end == ScanEnd::kReadToEnd;
    if (atEnd && channels.bytesFollowEndMark(kFileChannel)) {
      scan.log.stoppedEarly = true;
      result.end = ScanEnd::kStoppedAtEndMark;
      tellEndMarkInside(resolveDosPath(name, channels.drives()), node, scan, endMarkLine(), diagnostics);
    } else if (result.end == ScanEnd::kSystemFailed &&
               !tellUnopenedLog(resolveDosPath(name, channels.drives()), node, *result.failure, scan,
                                diagnostics)) {
      scan.log.stoppedEarly = scan.log.readFailed = true;
      tellReadFailed(resolveDosPath(name, channels.drives()), node,
                     fileLineOf(channels, kFileChannel, scan.log.linesRead + 1), *result.failure, diagnostics);
    }
    // The first block has been read (and the line ends found) once a line was.
    if (atEnd || scan.log.linesRead > 0) {
      tellLineEnds(channels, kFileChannel, resolveDosPath(name, channels.drives()), diagnostics);
    }
    return false;
  }
};

// A log beyond 4 GiB takes long to read, and is most likely one that is never
// rotated: told once, as it is opened, and read up to that size all the same.
void tellHugeLog(ChannelTable& channels, const std::string& name, int16_t node,
                 Diagnostics& diagnostics) {
  constexpr uint64_t kHugeLog = uint64_t{4} * 1024 * 1024 * 1024;
  uint64_t size = channels.fileSize(kFileChannel);
  if (size <= kHugeLog) return;
  diagnostics.problem(resolveDosPath(name, channels.drives()),
                      nodeText(node) + ": the log holds " + std::to_string(size) +
                          " bytes, more than 4 GiB",
                      "it is read up to that size, which takes long; rotate or trim it");
}

// The hash of the `length` bytes of the open log that end at `end`; none
// when they cannot all be read.
std::optional<uint64_t> tailHashOf(ChannelTable& channels, uint64_t end) {
  uint64_t length = std::min(end, kTailChecked);
  char tail[kTailChecked];
  std::size_t count = channels.readAt(kFileChannel, end - length, tail, static_cast<std::size_t>(length));
  if (count != length) return std::nullopt;
  return contentHash(std::string_view(tail, count));
}

// How the open log stands to the file scanned ahead: the same file
// (device and inode) with the same last kTailChecked bytes as scanned,
// either the same size and last change, or grown since; or changed in any
// other way (rewritten in place, replaced, cut), when the run scans it
// itself.
enum class SinceScannedAhead : uint8_t { kSame, kGrown, kChanged };

SinceScannedAhead sinceScannedAhead(ChannelTable& channels, const LogPrescan& ahead) {
  const FileStatus& now = channels.openedStatus(kFileChannel);
  if (!(now.identity == ahead.identity) || now.size < ahead.size) return SinceScannedAhead::kChanged;
  bool same = now.size == ahead.size && now.modified == ahead.modified;
  if (!same && (now.size == ahead.size || !ahead.grows)) return SinceScannedAhead::kChanged;
  try {
    if (tailHashOf(channels, ahead.size) != ahead.tailHash) return SinceScannedAhead::kChanged;
  } catch (const RunError&) {
    return SinceScannedAhead::kChanged;
  }
  return same ? SinceScannedAhead::kSame : SinceScannedAhead::kGrown;
}

// Whether the `size` bytes of the open log end with a line's end as its
// lines are read: LF in a Unix text file, CR LF otherwise.
bool endsWithLineEnd(ChannelTable& channels, uint64_t size, bool unixLines) {
  char last[2] = {};
  std::size_t length = size >= 2 ? 2 : static_cast<std::size_t>(size);
  if (length == 0 || channels.readAt(kFileChannel, size - length, last, length) != length) return false;
  if (last[length - 1] != '\n') return false;
  return unixLines || (length == 2 && last[0] == '\r');
}

// The log grew after its scan ahead: the rest up to the size scanned ahead
// comes from it, and only the bytes added are read. The scan ahead ended
// by a read past the log's end, which moved the window on and left its
// current line as the previous one: the window is put back to where it
// stood before that read. Lines are counted from the added bytes' start
// while they are read, as the lines of a part are, and from the log's start
// again once the scan ends.
ScanResult scanAdded(ChannelTable& channels, const std::string& name, int16_t node, ScanState& scan,
                     DoorTable& table, Diagnostics& diagnostics, const LogPrescan& ahead) {
  takeRest(scan, table, diagnostics, ahead);
  scan.window.set(ahead.windowAtEnd.current(), ahead.windowAtEnd.secondPrevious(), {});
  scan.opening.reset();
  channels.readPart(kFileChannel, ahead.size, channels.openedStatus(kFileChannel).size);
  LogLines added(channels, kFileChannel);
  LogScanner scanner{added, channels, name, node, scan, table, diagnostics};
  long before = scan.log.linesRead;
  long opened = scan.log.doorsOpened;
  scan.log.linesRead = 0;
  ScanResult ended;
  try {
    ended = scanner.scanToEnd();
  } catch (...) {
    scan.log.linesRead += before;
    throw;
  }
  scan.log.linesRead += before;
  // An opening in the added bytes was numbered from their first line.
  if (scan.log.doorsOpened != opened) scan.visit.openedOnLine += before;
  return ended;
}

}  // namespace

void UncountedVisits::Reason::note(std::string_view door) {
  count++;
  if (std::find(doors.begin(), doors.end(), door) != doors.end()) return;
  if (doors.size() < kDoorsNamed) {
    doors.emplace_back(door);
  } else {
    moreDoors = true;
  }
}

void UncountedVisits::Reason::add(const Reason& other) {
  count += other.count;
  for (const std::string& door : other.doors) {
    if (std::find(doors.begin(), doors.end(), door) != doors.end()) continue;
    if (doors.size() < kDoorsNamed) {
      doors.push_back(door);
    } else {
      moreDoors = true;
    }
  }
  moreDoors = moreDoors || other.moreDoors;
}

void UncountedVisits::noteOpenAtEnd(const VisitState& visit) {
  openAtEnd.note(visit.doorName);
  openAtEndNode = visit.openedOnNode;
  openAtEndLine = visit.openedOnLine;
}

void UncountedVisits::add(const UncountedVisits& other) {
  openedAgain.add(other.openedAgain);
  endedByNextLog.add(other.endedByNextLog);
  openAtEnd.add(other.openAtEnd);
  if (other.openAtEnd.count > 0) {
    openAtEndNode = other.openAtEndNode;
    openAtEndLine = other.openAtEndLine;
  }
}

long fileLineOf(ChannelTable& channels, int channel, long lineInPart) {
  // A closed channel, or a file that cannot be read before the part: its
  // line within the part is all there is.
  try {
    uint64_t start = channels.partStart(channel);
    if (start == 0) return lineInPart;
    return linesBefore(channels, channel, start) + lineInPart;
  } catch (const RunError&) {
    return lineInPart;
  }
}

std::string callerLogName(std::string_view basePath, int16_t node) {
  std::string digits = numberText(node).substr(1);
  std::string name(basePath);
  name += lastChars(digits, 2);
  return name;
}

void tellStop(LogScan& log, std::optional<std::string> done, Diagnostics& diagnostics) {
  if (!log.untoldStop) return;
  LogScan::Stop stop = std::move(*log.untoldStop);
  log.untoldStop.reset();
  diagnostics.problem(std::move(stop.where), std::move(stop.happened),
                      done ? std::move(*done) : std::move(stop.done));
}

std::optional<ScanResult> openCallerLog(ChannelTable& channels, const std::string& name,
                                        int16_t node, ScanState& scan, Diagnostics& diagnostics) {
  scan.log = LogScan{};
  Presence presence;
  try {
    presence = channels.openForInputIfThere(kFileChannel, name, Sharing::kShared, LineEnds::kUnixIfFound);
  } catch (const RunError& error) {
    scan.log.outcome = LogScan::Outcome::kRefused;
    tellRefused(resolveDosPath(name, channels.drives()), node, error, diagnostics);
    return ScanResult{.end = error.fromSystem() ? ScanEnd::kSystemFailed : ScanEnd::kRefused,
                      .failure = error};
  }
  // A missing log, or one whose name cannot exist, is passed over as absent.
  if (presence != Presence::kOpen) return ScanResult{.end = ScanEnd::kMissing};
  scan.log.outcome = LogScan::Outcome::kOpened;
  tellHugeLog(channels, name, node, diagnostics);
  return std::nullopt;
}

bool tellUnopenedLog(const std::string& logPath, int16_t node, const RunError& error,
                         ScanState& scan, Diagnostics& diagnostics) {
  if (!error.fromSystem() || error.step() != SystemStep::kOpening) return false;
  scan.log.outcome = LogScan::Outcome::kRefused;
  tellRefused(logPath, node, error, diagnostics);
  return true;
}

ScanResult scanOpenLog(ChannelTable& channels, const std::string& name, int16_t node,
                       ScanState& scan, DoorTable& table, Diagnostics& diagnostics,
                       const LogPrescan* ahead) {
  LogLines lines(channels, kFileChannel);
  scan.slots.reset();
  scan.openFromEarlierLog = scan.visit.doorOpen;
  scan.node = node;
  LogScanner scanner{lines, channels, name, node, scan, table, diagnostics};
  SinceScannedAhead since = ahead != nullptr && ahead->usable ? sinceScannedAhead(channels, *ahead)
                                                              : SinceScannedAhead::kChanged;
  if (since != SinceScannedAhead::kChanged) {
    if (!scanner.scanTo(ahead->fixedAt)) return scanner.result;
    if (sameVisitState(scan.visit, ahead->visitAtFix) && sameWindow(scan.window, ahead->windowAtFix)) {
      if (since == SinceScannedAhead::kSame) return useRest(scan, table, diagnostics, *ahead);
      if (channels.readsUnixLines(kFileChannel) == ahead->unixLines) {
        return scanAdded(channels, name, node, scan, table, diagnostics, *ahead);
      }
    }
  }
  return scanner.scanToEnd();
}

// The door's name and open time are read only while it is open, the back
// time only once the return is seen; pendingMinutes is 0 between lines.
bool sameVisitState(const VisitState& a, const VisitState& b) {
  auto same = [](const KeptText& x, const KeptText& y) { return std::string_view(x) == std::string_view(y); };
  if (a.doorOpen != b.doorOpen || a.backFromDos != b.backFromDos || !same(a.currentDate, b.currentDate) ||
      a.pendingMinutes != b.pendingMinutes) {
    return false;
  }
  if (a.doorOpen && (!same(a.doorName, b.doorName) || !same(a.openTime, b.openTime))) return false;
  return !a.backFromDos || same(a.backTime, b.backTime);
}

// The scan ahead ends by the log's content once the state is fixed; a
// failure of the system, a log that never fixes the state or visits
// beyond the budget leave it unusable, and the run scans that log itself.
LogPrescan prescanCallerLog(ChannelTable& channels, const std::string& name, int16_t node,
                            std::size_t budget, bool details) {
  LogPrescan ahead;
  // Only a regular file reads the same twice: a FIFO's or a device's bytes
  // read here would be gone for the run.
  FileStatus status;
  if (!osFiles().status(lookUpDosPath(name, channels.drives()), status).done() ||
      status.kind != FileKind::kRegular) {
    return ahead;
  }
  try {
    if (channels.openForInputIfThere(kFileChannel, name, Sharing::kShared, LineEnds::kUnixIfFound) !=
        Presence::kOpen) {
      return ahead;
    }
    const FileStatus& opened = channels.openedStatus(kFileChannel);
    ahead.size = opened.size;
    ahead.identity = opened.identity;
    ahead.modified = opened.modified;
  } catch (const RunError&) {
    return ahead;
  }
  ScanState scan;
  scan.node = node;
  DoorTable unused;  // every visit goes aside
  DoorVisits beforeFix;
  beforeFix.limitTo(budget);
  ahead.visits.limitTo(budget);
  scan.visitsAside = &beforeFix;
  DeferredDiagnostics told(details);
  LogLines lines(channels, kFileChannel);
  DeferredDiagnostics toldAtEnd(details);
  LogScanner scanner{lines, channels, name, node, scan, unused, told};
  scanner.atEnd = &toldAtEnd;
  ScanResult ended = scanner.scanAhead(ahead);
  if (ended.end != ScanEnd::kSystemFailed && ahead.fixedAt > 0 && !ahead.visits.spent()) {
    ahead.usable = true;
    try {
      ahead.unixLines = channels.readsUnixLines(kFileChannel);
      ahead.grows = ended.end == ScanEnd::kReadToEnd && !scan.log.stoppedEarly &&
                    !channels.cutLongText(kFileChannel) &&
                    endsWithLineEnd(channels, ahead.size, ahead.unixLines);
    } catch (const RunError&) {
      ahead.grows = false;
    }
    ahead.toldAtEnd = std::move(toldAtEnd.events);
    ahead.visitAtEnd = scan.visit;
    ahead.windowAtEnd = scan.window;
    ahead.openingAtEnd = scan.opening;
    ahead.logAtEnd = scan.log;
    ahead.uncountedAfterFix = std::move(scan.uncounted);
    ahead.told = std::move(told.events);
    ahead.end = std::move(ended);
  }
  if (ahead.usable) {
    try {
      std::optional<uint64_t> tail = tailHashOf(channels, ahead.size);
      ahead.usable = tail.has_value();
      ahead.tailHash = tail.value_or(0);
    } catch (const RunError&) {
      ahead.usable = false;
    }
  }
  try {
    channels.closeChannel(kFileChannel);
  } catch (const RunError&) {
    ahead.usable = false;
  }
  if (!ahead.usable) ahead.visits = DoorVisits();
  return ahead;
}

}  // namespace venkalo
