// The caller-log scanner: the steps of a line, the one scan loop that takes
// each line through them, and the account of how a scan ended. The steps are
// inline here, beside the loop, so that it compiles them into itself: they
// run once a line.
#include "scan/caller_log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The steps of a line, as scanOpenLog and the scans ahead take each line of
// a log through them (the list is examineLine's).
namespace venkalo::line_steps {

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

// The date of a dated line, made safe to show; the visits waiting for the
// run's first date take it before anything else the line does.
// A date of eight bytes the same as the one kept, the usual case (a call's
// log-on and log-off lines are of one day), is safe already and changes
// nothing; nor are visits waiting once a date is kept.
// A date not the one kept: its fallback, out of the line's inlined path.
[[gnu::noinline]] inline void noteNewDate(ScanState& scan, DoorTable& table, std::string_view line,
                                          std::string_view text) {
  KeptText& date = scan.visit.currentDate;
  date.assignUpperCased(line, text);
  if (dateNeedsCare(text)) [[unlikely]] {
    std::string safe(date);
    makeShownSafe(safe);
    date = safe;
  }
  if (!scan.waitingForDate.empty()) [[unlikely]] dateWaitingVisits(scan, table);
}

[[gnu::always_inline]] inline void noteDate(ScanState& scan, DoorTable& table, std::string_view line) {
  if (!startsDay(line)) return;
  std::string_view text = line.substr(0, kDateLength);
  if (std::string_view kept = scan.visit.currentDate; text.size() == kDateLength && kept.size() == kDateLength) {
    uint64_t textWord;
    uint64_t keptWord;
    std::memcpy(&textWord, text.data(), sizeof textWord);
    std::memcpy(&keptWord, kept.data(), sizeof keptWord);
    if (textWord == keptWord) return;
  }
  noteNewDate(scan, table, line, text);
}

// Only the last dated one of the records sets the date; visits waiting for
// the run's first date take the first.
inline void noteLastDate(ScanState& scan, DoorTable& table, const RecordLines& records) {
  if (!scan.waitingForDate.empty()) [[unlikely]] {
    for (std::size_t index = 0; index < records.count; ++index) {
      if (startsDay(records.line(index))) {
        noteDate(scan, table, records.line(index));
        break;
      }
    }
  }
  for (std::size_t index = records.count; index-- > 0;) {
    if (startsDay(records.line(index))) {
      noteDate(scan, table, records.line(index));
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
inline RecordLines passQuietRecords(LogLines& lines, ScanState& scan, DoorTable& table,
                                    std::size_t most = SIZE_MAX) {
  RecordLines quiet = lines.passRecordsBeforeOpening(most);
  scan.log.linesRead += static_cast<long>(quiet.count);
  noteLastDate(scan, table, quiet);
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
[[gnu::always_inline]] inline LineStop examineLine(ScanState& scan, DoorTable& table) {
  std::string_view line = scan.window.current();
  VisitState& visit = scan.visit;
  // Step 4: a dated line.
  noteDate(scan, table, line);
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
    visit.openedOnNode = scan.node;
    visit.openedOnLine = scan.log.linesRead;
    scan.openFromEarlierLog = false;
    scan.log.doorsOpened++;
  }
  return LineStop::kNone;
}

}  // namespace venkalo::line_steps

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
