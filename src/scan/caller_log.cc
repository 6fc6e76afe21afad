// The caller-log scanner: the steps of a line (the list is scanOpenLog's,
// in caller_log.h), the one scan loop that takes each line through them,
// and the account of how a scan ended.
#include "scan/caller_log.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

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

constexpr std::string_view kReturn = "BACK FROM DOS";
constexpr std::string_view kSeparator = "**************";
constexpr std::string_view kOpenTimeMark = ") AT ";
constexpr std::string_view kBackTimeMark = "FROM DOS AT";
constexpr std::string_view kFromDos = "FROM DOS";
constexpr std::ptrdiff_t kTimeLength = 5;
constexpr std::size_t kDateLength = 8;

// Step 4: a line whose third and sixth characters are "-" starts a day.
inline bool startsDay(std::string_view line) {
  return line.size() >= 6 && line[2] == '-' && line[5] == '-';
}

inline void noteDate(VisitState& visit, std::string_view line) {
  if (startsDay(line)) visit.currentDate.assignUpperCased(line, line.substr(0, kDateLength));
}

// Only the last dated one of the records sets the date.
inline void noteLastDate(VisitState& visit, const RecordLines& records) {
  for (std::size_t index = records.count; index-- > 0;) {
    if (startsDay(records.line(index))) {
      noteDate(visit, records.line(index));
      return;
    }
  }
}

// Only the last two of the records stay in the window.
inline void moveWindowOver(LineWindow& window, const RecordLines& records) {
  std::size_t count = records.count;
  for (std::size_t index = count - std::min<std::size_t>(count, 2); index < count; ++index) {
    window.shift();
    window.view(records.line(index));
  }
}

// With no door open a line can only bring a date (step 4): steps 5 to 7
// need an open door, step 8 an opening. So the records before the next
// opening are passed at once, leaving the date and the window as the steps
// would line by line. "Quiet" records are these: lines of the log's usual
// length (records, see RecordLines) that no step but the date's can act on.
inline RecordLines passQuietRecords(LogLines& lines, ScanState& scan, std::size_t most = SIZE_MAX) {
  RecordLines quiet = lines.passRecordsBeforeOpening(most);
  scan.log.linesRead += static_cast<long>(quiet.count);
  noteLastDate(scan.visit, quiet);
  moveWindowOver(scan.window, quiet);
  return quiet;
}

// Steps 1 and 2: the window moves on by one line, then the next line is
// read; false when none is left. Inlined into the scan loop: it runs once a
// line.
[[gnu::always_inline]] inline bool readNextLine(LogLines& lines, ScanState& scan) {
  scan.window.shift();
  if (!lines.readInto(scan)) return false;
  scan.log.linesRead++;
  return true;
}

// Position (from 1) in `line` of the first `phrase` at offset (from 0)
// `fromOffset` or later; it is tried first just there, where it most often
// stands. Inline, so that each caller's constant phrase is compared by words
// chosen when compiling.
inline std::size_t positionAtOrAfter(std::string_view line, std::size_t fromOffset,
                                     std::string_view phrase) {
  if (holdsPhraseAt(line, fromOffset, phrase)) return fromOffset + 1;
  std::size_t position = phrasePosition(line.substr(fromOffset), phrase);
  return position == 0 ? 0 : position + fromOffset;
}

// The first ") AT " cannot start before the line's first ")", at position
// `closePosition` (from 1).
inline std::size_t openTimeMarkPosition(std::string_view line, std::ptrdiff_t closePosition) {
  return positionAtOrAfter(line, static_cast<std::size_t>(closePosition - 1), kOpenTimeMark);
}

// A byte that the name may not keep as it stands: a double quote, or one
// that makeShownSafe changes.
inline bool needsCareInName(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || byte == '@' || byte == '"';
}

// The door name lies between the line's first "(" and its first ")"; a ")"
// missing or before the "(" leaves no name, and the line stops the scan
// (false, nothing noted), so a line that gets past the name holds a ")".
// Positions from 1. A double quote in the name becomes an apostrophe, so that the name is
// saved in a form that loads back as itself; then the name is made safe to
// show (see makeShownSafe), since the report is shown to every caller.
inline bool noteDoorOpened(VisitState& visit, std::string_view line) {
  auto open = static_cast<std::ptrdiff_t>(positionOf(line, '('));
  auto close = static_cast<std::ptrdiff_t>(positionOf(line, ')'));
  if (close <= open) [[unlikely]] return false;
  std::string_view name = charsAt(line, open + 1, close - open - 1);
  auto mark = static_cast<std::ptrdiff_t>(openTimeMarkPosition(line, close));
  visit.doorName.assignUpperCased(line, name);
  std::string_view kept = visit.doorName;
  if (std::any_of(kept.begin(), kept.end(), needsCareInName)) {
    std::string changed(kept);
    if (kept.find('"') != std::string_view::npos) {
      std::replace(changed.begin(), changed.end(), '"', '\'');
      if (visit.apostrophedName.empty()) visit.apostrophedName = changed;
    }
    makeShownSafe(changed);
    visit.doorName = changed;
  }
  visit.openTime.assignUpperCased(line, charsAt(line, mark + std::ssize(kOpenTimeMark), kTimeLength));
  visit.doorOpen = true;
  return true;
}

// Position (from 1) of the first "FROM DOS AT" of a line whose first "BACK
// FROM DOS" is at offset (from 0) `backOffset`. No end of "FROM DOS AT" is a
// start of "BACK FROM DOS", and no "F" stands in the return's "BACK ", so
// the first "FROM DOS AT" lies wholly before the return, or starts at the
// return's own "FROM DOS" (the usual case), or after it.
inline std::size_t backTimeMarkPosition(std::string_view line, std::size_t backOffset) {
  // A return after the indent leaves no room for one before it.
  if (backOffset >= kBackTimeMark.size()) {
    std::size_t before = phrasePosition(line.substr(0, backOffset), kBackTimeMark);
    if (before != 0) return before;
  }
  return positionAtOrAfter(line, backOffset + kReturn.size() - kFromDos.size(), kBackTimeMark);
}

// The back time follows "FROM DOS AT" after one more character.
inline void noteBackFromDos(VisitState& visit, std::string_view line, std::size_t backOffset) {
  auto mark = static_cast<std::ptrdiff_t>(backTimeMarkPosition(line, backOffset));
  visit.backTime.assignUpperCased(line, charsAt(line, mark + std::ssize(kBackTimeMark) + 1, kTimeLength));
  visit.backFromDos = true;
}

// Step 6's test: the offset of the line's first return phrase, npos when it
// has none. It most often stands after the log's indent of six blanks.
constexpr std::size_t kIndent = 6;
static_assert(standsAlone(kReturn));

inline std::size_t returnOffset(const VisitState& visit, std::string_view line) {
  return visit.doorOpen ? phraseOffsetTriedAt(line, kIndent, kReturn) : std::string_view::npos;
}

inline bool holdsSeparator(std::string_view line) {
  return line.find(kSeparator) != std::string_view::npos;
}

// The reader's answer when it has one.
inline bool holdsOpening(const ScanState& scan, std::string_view line) {
  return scan.opening.has_value() ? *scan.opening : holdsDoorOpening(line);
}

// Steps 3 to 8 for the line in scan.window.current(). Step 3 is how the
// line is looked at: the phrase tests ignore case, and each text copied from
// the line is upper-cased. Gives the stop when the line stops the scan, at
// the step that meets it (the steps before it have done their part).
inline LineStop examineLine(ScanState& scan, DoorTable& table) {
  std::string_view line = scan.window.current();
  VisitState& visit = scan.visit;
  // Step 4: a dated line.
  noteDate(visit, line);
  // Step 5: a return seen at an earlier line.
  if (visit.doorOpen && visit.backFromDos) closeVisitByTimes(scan, table);
  // Step 6: a return line.
  if (std::size_t back = returnOffset(visit, line); back != std::string_view::npos) {
    noteBackFromDos(visit, line, back);
  }
  // Step 7: a separator.
  if (visit.doorOpen && !visit.backFromDos && holdsSeparator(line)) {
    if (LineStop stop = closeVisitBySeparator(scan, table); stop != LineStop::kNone) [[unlikely]] {
      return stop;
    }
  }
  // Step 8: an opening line. A visit still open, its return not yet seen,
  // is left uncounted: the new opening takes its place.
  // It is noted once the opening has been taken: one that stops the scan
  // leaves the open visit as it was.
  if (holdsOpening(scan, line)) {
    if (visit.doorOpen && !visit.backFromDos) [[unlikely]] {
      std::string left(visit.doorName);
      if (!noteDoorOpened(visit, line)) return LineStop::kOpeningWithoutClose;
      (scan.openFromEarlierLog ? scan.uncounted.endedByNextLog : scan.uncounted.openedAgain).note(left);
    } else if (!noteDoorOpened(visit, line)) [[unlikely]] {
      return LineStop::kOpeningWithoutClose;
    }
    scan.openFromEarlierLog = false;
    scan.log.doorsOpened++;
  }
  return LineStop::kNone;
}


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

void tellStoppedEarly(const std::string& logPath, int16_t node, const ScanState& scan, long fileLine,
                      LineStop stop, Diagnostics& diagnostics) {
  std::string line = "line " + std::to_string(fileLine);
  std::string why = stopText(stop);
  std::string where = logPath + ", " + line;
  diagnostics.problem(where, nodeText(node) + ": the scan stopped early at " + why,
                      restAfterStop(scan));
}

// A 0x1A in the log ends it as DOS files end, with bytes still behind it:
// they are never read unless the byte goes.
void tellEndMarkInside(const std::string& logPath, int16_t node, const ScanState& scan, long fileLine,
                       Diagnostics& diagnostics) {
  std::string where = logPath + ", line " + std::to_string(fileLine);
  diagnostics.problem(where,
                      nodeText(node) + ": the scan stopped early at a 0x1A byte (a DOS end of file) with "
                                       "more of the log behind it; remove that byte to have the rest read",
                      restAfterStop(scan));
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

// The rest of the log as scanned ahead: its visits, its state at the end,
// what its scan told, and how it ended.
ScanResult useRest(ScanState& scan, DoorTable& table, Diagnostics& diagnostics,
                   const LogPrescan& ahead) {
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
  bool dated = false;
  bool opened = false;
  ScanResult result = ScanResult();  // once the scan has ended

  // True at `stopAt` (the quiet records passed at once end there), false
  // once the scan has ended, `result` saying how.
  bool scanLines() {
    try {
      for (;;) {
        if (!scan.visit.doorOpen) {
          RecordLines quiet = passQuietRecords(lines, scan, static_cast<std::size_t>(stopAt - scan.log.linesRead));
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
        if (stopped != LineStop::kNone) [[unlikely]] {
          lines.keepViews(scan);
          scan.log.stoppedEarly = true;
          tellStoppedEarly(resolveDosPath(name, channels.drives()), node, scan,
                           fileLineOf(channels, kFileChannel, scan.log.linesRead), stopped, diagnostics);
          return end(ScanResult{.end = ScanEnd::kStoppedAtLine, .stop = stopped});
        }
        if (scan.log.linesRead >= stopAt) [[unlikely]] {
          if (reachedStop(nullptr)) return true;
        }
      }
    } catch (const RunError& error) {
      // Only the system fails a read of an open log.
      return end(ScanResult{.end = ScanEnd::kSystemFailed, .failure = error});
    }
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

// Whether the open log is the file scanned ahead, its bytes as they were
// then: the same file (device and inode), the same size and last change,
// and the same last kTailChecked bytes. A log that changed in any of these
// (grown, rewritten in place, replaced) is scanned by the run itself.
bool sameAsScannedAhead(ChannelTable& channels, const LogPrescan& ahead) {
  const FileStatus& now = channels.openedStatus(kFileChannel);
  if (!(now.identity == ahead.identity) || now.size != ahead.size || now.modified != ahead.modified) {
    return false;
  }
  try {
    return tailHashOf(channels, ahead.size) == ahead.tailHash;
  } catch (const RunError&) {
    return false;
  }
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

void UncountedVisits::add(const UncountedVisits& other) {
  openedAgain.add(other.openedAgain);
  endedByNextLog.add(other.endedByNextLog);
  openAtEnd.add(other.openAtEnd);
}

long fileLineOf(ChannelTable& channels, int channel, long lineInPart) {
  uint64_t start = channels.partStart(channel);
  if (start == 0) return lineInPart;
  try {
    return linesBefore(channels, channel, start) + lineInPart;
  } catch (const RunError&) {
    return lineInPart;  // the file cannot be read before the part: its line within it is all there is
  }
}

std::string callerLogName(std::string_view basePath, int16_t node) {
  std::string digits = numberText(node).substr(1);
  std::string name(basePath);
  name += lastChars(digits, 2);
  return name;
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
  LogScanner scanner{lines, channels, name, node, scan, table, diagnostics};
  if (ahead != nullptr && ahead->usable && sameAsScannedAhead(channels, *ahead)) {
    if (!scanner.scanTo(ahead->fixedAt)) return scanner.result;
    if (sameVisitState(scan.visit, ahead->visitAtFix) && sameWindow(scan.window, ahead->windowAtFix)) {
      return useRest(scan, table, diagnostics, *ahead);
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
  DoorTable unused;  // every visit goes aside
  DoorVisits beforeFix;
  beforeFix.limitTo(budget);
  ahead.visits.limitTo(budget);
  scan.visitsAside = &beforeFix;
  DeferredDiagnostics told(details);
  LogLines lines(channels, kFileChannel);
  LogScanner scanner{lines, channels, name, node, scan, unused, told};
  ScanResult ended = scanner.scanAhead(ahead);
  if (ended.end != ScanEnd::kSystemFailed && ahead.fixedAt > 0 && !ahead.visits.spent()) {
    ahead.usable = true;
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
