// The caller-log scanner: reads one node's log line by line, follows the date
// and each door visit, and hands finished visits to the visit duration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/line_text.h"
#include "scan/line_window.h"
#include "stats/door_table.h"
#include "stats/door_visits.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

namespace venkalo {

// The scanner's flags and pending visit; never reset between logs.
struct VisitState {
  bool doorOpen = false;
  bool backFromDos = false;
  KeptText doorName;
  KeptText openTime;
  KeptText backTime;
  KeptText currentDate;
  int16_t pendingMinutes = 0;
  // A door name's double quotes are recorded as apostrophes, since
  // VENKALO.DAT's items hold no quotes: the first name so changed, as
  // recorded, for a diagnostic.
  std::string apostrophedName;
  // Where the door open now was opened: the node whose log holds the
  // opening line, and that line, counted from the log's first.
  int16_t openedOnNode = 0;
  long openedOnLine = 0;
};

// How the scan of a node's log ended: the step's outcome, on which the run
// decides how the node ends.
enum class ScanEnd : uint8_t {
  kMissing,          // no log there (or a name no file can have)
  kRefused,          // there but not opened (`failure` says why; told)
  kReadToEnd,        // read to its end
  kStoppedAtEndMark, // a 0x1A with more of the log behind it (told)
  kStoppedAtLine,    // a line the scan cannot take (`stop` says which; told)
  kSystemFailed,     // the system failed at failure->step(); at kOpening the
                     // log's first read would have waited (told as not opened)
};

// The lines that stop a scan.
enum class LineStop : uint8_t {
  kNone,
  kOpeningWithoutClose,  // an opening line without ")" after its "("
  kMinutesBeyond16Bits,  // a minutes figure beyond 32767
  kMinutesMistyped,      // a minutes figure whose type mark does not fit it
};

struct ScanResult {
  ScanEnd end = ScanEnd::kReadToEnd;
  LineStop stop = LineStop::kNone;
  // For kRefused and kSystemFailed: the failure, as it is told.
  std::optional<RunError> failure = std::nullopt;
};

// What the scan of one node's log came to, for the run's account of the
// node; set afresh at each log.
struct LogScan {
  enum class Outcome : uint8_t { kMissing, kRefused, kOpened };
  Outcome outcome = Outcome::kMissing;
  long linesRead = 0;
  long doorsOpened = 0;       // opening lines examined
  bool stoppedEarly = false;  // the scan ended before the log's end
  bool readFailed = false;    // ... because a read of the log failed
  // In a count of a part, a stop is told once, by the count, which knows
  // what of the call it is in is passed over: here until then, its place
  // and what stopped the scan.
  struct Stop {
    std::string where;
    std::string happened;
    std::string done;  // the scan's own words for what follows
  };
  std::optional<Stop> untoldStop;
};

// The visits that the scan's rules leave uncounted, by why: a door opened
// again while the visit to another was still open in the same log, or while
// the one an earlier node's log left open still was; and one still open
// when the last log of a run ended (noted by the run). Kept over a run.
struct UncountedVisits {
  // How many visits one reason left, and their doors: the distinct names,
  // the first kDoorsNamed of them.
  struct Reason {
    static constexpr std::size_t kDoorsNamed = 5;
    long count = 0;
    std::vector<std::string> doors;
    bool moreDoors = false;  // ... and others beyond them

    void note(std::string_view door);
    void add(const Reason& other);
  };
  Reason openedAgain;
  Reason endedByNextLog;
  Reason openAtEnd;
  // Where the visit still open at the end was opened (see VisitState).
  int16_t openAtEndNode = 0;
  long openAtEndLine = 0;

  void noteOpenAtEnd(const VisitState& visit);
  void add(const UncountedVisits& other);
  long total() const { return openedAgain.count + endedByNextLog.count + openAtEnd.count; }
};

struct ScanState {
  LineWindow window;
  VisitState visit;
  UncountedVisits uncounted;
  // The door open now was opened by an earlier node's log: no opening line
  // of this log has been met yet.
  bool openFromEarlierLog = false;
  int16_t node = 0;  // whose log is scanned
  // Whether the current line holds the door opening, when the reader has
  // searched it already, together with the lines around it.
  std::optional<bool> opening;
  // The table's slots by name, reset at the start of each log's scan.
  SlotIndex slots;
  LogScan log;
  // The scan reads a part of a count-once run: a stop ends the count with
  // the call it is in, not the rest of the log.
  bool partOnly = false;
  // When set, finished visits are summed here instead of being recorded
  // into the table: a log scanned ahead of its turn keeps them aside until
  // its turn comes.
  DoorVisits* visitsAside = nullptr;
  // The slots of the visits closed before the run read any date, in the
  // order met: their counts are recorded, their dates wait for the first
  // dated line (see dateWaitingVisits).
  std::vector<int> waitingForDate;
};

// Whether the scan of the lines after them goes the same way from `a` and
// from `b`: the fields that it can still read are the same, the first
// apostrophed name apart.
bool sameVisitState(const VisitState& a, const VisitState& b);

// A log scanned ahead of its turn, from a start not yet known: where its own
// lines fixed the scan's state, that state, and what the scan of the rest
// came to. The state is "fixed" at the first line from which the scan goes
// the same way whatever state it started the log in (see sameVisitState).
// The run's own scan of the log reads up to `fixedAt`; when it then stands
// in the same state, the rest is taken from here.
struct LogPrescan {
  // Whether the run may take the rest from here: the state was fixed, and
  // the scan ended by the log's content (not by a failure of the system, nor
  // beyond its memory budget).
  bool usable = false;
  uint64_t size = 0;     // the log's size as scanned
  // Which file was scanned, its last change, and the hash of its last
  // kTailChecked bytes (all of them in a shorter log) as scanned.
  FileIdentity identity;
  int64_t modified = 0;
  uint64_t tailHash = 0;
  // The scan ended at the log's end, after a line's end, nothing cut nor
  // stopped: a log that only grew since goes on from `size`, its lines read
  // as `unixLines` says (see ChannelTable::readsUnixLines).
  bool grows = false;
  bool unixLines = false;
  long fixedAt = 0;      // lines read when the state was fixed
  VisitState visitAtFix;
  LineWindow windowAtFix;
  // After the fix: the visits, the state at the end (its apostrophed name
  // the first met after the fix), what was told, and how the scan ended.
  DoorVisits visits;
  VisitState visitAtEnd;
  LineWindow windowAtEnd;
  std::optional<bool> openingAtEnd;
  LogScan logAtEnd;
  UncountedVisits uncountedAfterFix;
  std::vector<Diagnostic> told;
  std::vector<Diagnostic> toldAtEnd;  // by the scan's end (see `grows`)
  ScanResult end;
};

// The bytes at the end of a log that must be unchanged for its scan ahead
// to be used.
inline constexpr uint64_t kTailChecked = 4096;

// Scans the log of `node` named `name` on kFileChannel of `channels`, which
// has no log open, as LogPrescan says; usable only when the log opens,
// its lines fix the state, and its scan ends by the log's content (no
// failure of the system), the summed visits holding no more than about `budget` bytes.
// What the scan tells is kept for a sink that wants details as `details`.
LogPrescan prescanCallerLog(ChannelTable& channels, const std::string& name, int16_t node,
                            std::size_t budget, bool details);

// The log name of a node: the base path and the last one or two digits of the
// node number.
std::string callerLogName(std::string_view basePath, int16_t node);

// A line of the log open on `channel` as the file numbers it, for a
// diagnostic: `lineInPart` counts from the start of the part read, and the
// lines before that part are counted here, only when a message names one.
long fileLineOf(ChannelTable& channels, int channel, long lineInPart);

// Tells the stop held in `log.untoldStop` (if any) with `done`, what the
// count does about it (without it, in the scan's own words), and lets it go.
void tellStop(LogScan& log, std::optional<std::string> done, Diagnostics& diagnostics);

// Opens the log `name` of `node` on kFileChannel and starts scan.log afresh;
// nothing when it opened, else how the node ends (kMissing, kRefused, or
// kSystemFailed at kOpening). A log that is there but cannot be opened is
// told to `diagnostics`.
std::optional<ScanResult> openCallerLog(ChannelTable& channels, const std::string& name,
                                        int16_t node, ScanState& scan,
                                        Diagnostics& diagnostics = noDiagnostics());

// A log whose first read would have waited (the system's failure of an open,
// raised by that read): told as one that cannot be opened, and scan.log says
// so. Gives whether `error` was that; any other is left to its teller.
bool tellUnopenedLog(const std::string& logPath, int16_t node, const RunError& error,
                         ScanState& scan, Diagnostics& diagnostics);

// Scans the log `name` of `node`, already open on kFileChannel (see
// openCallerLog), from where its reading stands, and gives how the scan
// ended (the end of the log, a line that stops it, a failure of the
// system). A scan that stops before the log's end is told to `diagnostics`
// with the system's reason or the line's number; scan.log tells the run
// what the scan came to.
// Each line goes through these steps, in this order:
//   1. The window moves on: the current line becomes the previous one, the
//      previous one the second-previous one.
//   2. The next line of the log is read into the current line. When none is
//      left the scan ends; the current line is then again the last line
//      read.
//   3. The line is seen upper-cased (a to z as A to Z, nothing else changed):
//      by every test below and in every text copied from it.
//   4. A line whose third and sixth characters are "-" starts a day: the
//      current date is its first eight characters, each byte below 0x20,
//      0x7F and "@" as "?". At the run's first date, the visits closed
//      before it take it, before the steps below.
//   5. With a door open and its return seen, the visit is closed by its
//      open and back times.
//   6. With a door open, a line holding "BACK FROM DOS" notes the return and
//      its back time.
//   7. With a door open and no return seen, a line holding fourteen "*"
//      closes the visit by the caller's minutes in the second-previous line.
//   8. A line holding "OPENED DOOR (" notes the door opened, its name and its
//      open time, whatever the flags.
// Each of the tests of steps 5 to 8 is made on the flags as the earlier steps
// left them, so a return is recorded only at the next line.
// With `ahead`, the log's scan ahead of its turn: read up to its fix, and
// when the state is the same there, the rest comes from it; of a log that
// only grew since, the rest up to the size scanned ahead, and the lines
// added are scanned here.
ScanResult scanOpenLog(ChannelTable& channels, const std::string& name, int16_t node,
                       ScanState& scan, DoorTable& table,
                       Diagnostics& diagnostics = noDiagnostics(),
                       const LogPrescan* ahead = nullptr);

}  // namespace venkalo
