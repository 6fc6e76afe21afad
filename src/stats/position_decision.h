// The count-once decisions: where each node's count starts this run, and
// which node lines hold after a save that may not have finished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/position_file.h"

namespace venkalo {

// What VENKALO.POS says for one node, as the decision reads it.
struct Remembered {
  enum class Kind {
    kNone,       // no line: the log has not been counted in this mode
    kPosition,   // a clean line
    kDamaged,    // a damaged line, or more than one line
    kUnclaimed,  // no line, but the file holds damaged lines naming no node
  };
  Kind kind = Kind::kNone;
  NodePosition position;  // for kPosition
};

// The node's line among `lines`; a node without one is kUnclaimed when
// `unclaimed` lines exist, since one of them may have been its line.
Remembered rememberedFor(const NodeLines& lines, bool unclaimed, int16_t node);

// A log cut back below its offset and written again: the last of its calls,
// call by call from its start, whose print is one of the calls counted in
// the last two runs.
struct RecognisedCalls {
  uint64_t end = 0;      // where that call ends: all before it is counted
  long calls = 0;        // how many of the log's calls before it are recognised
  bool lastCounted = false;  // it is the last call counted: all after is new
  // When it is not: the end of the call after it (the first that ends at a
  // cut line after it), and where in that call the last line that begins
  // with a date and is not its last line begins - the start of a call the
  // node wrote after the log was cut back, the bytes before it a fragment
  // of a call counted. `next` is nothing while no cut line follows.
  std::optional<uint64_t> next;
  std::optional<uint64_t> newCall;
  bool operator==(const RecognisedCalls&) const = default;
};

// What the run found of a node's log when it opened it.
struct LogGlance {
  bool present = false;        // false: missing, or it could not be opened
  uint64_t size = 0;           // its size at open
  std::string head;            // its first min(size, 4096) bytes
  std::string lastLine;        // the remembered last line's place [offset -
                               // length, offset), as far as the log holds it
  std::string lastCall;        // the same for the remembered last call
  // Where the one place of the log ends whose bytes are the remembered call
  // and that ends at a cut line, when there is exactly one; looked for only
  // when the call is not in its place under the same start (see
  // needsCallSearch).
  std::optional<uint64_t> callFound;
  // For a log whose start, with its line ends turned to the other form
  // (CR LF to LF or back), is the start remembered: where the line after
  // the remembered count of lines begins, when the remembered last call,
  // turned the same way, ends exactly there. Looked for only when the start
  // differs and no call was found.
  std::optional<uint64_t> carried;
  // The calls of the log that prints remembered recognise, looked for only
  // when the log is none of the above (see RecognisedCalls).
  std::optional<RecognisedCalls> recognised;
};

// Whether the log's start is the one remembered, and whether the last call
// counted is in its place: when both hold, the count goes on at once.
bool headMatches(const NodePosition& p, const LogGlance& log);
bool callInPlace(const NodePosition& p, const LogGlance& log);
bool needsCallSearch(const NodePosition& p, const LogGlance& log);
// Whether the prints of counted calls are to be looked for: none of the
// above holds and the position keeps prints.
bool needsRecognition(const NodePosition& p, const LogGlance& log);

enum class NodeAction {
  kCount,     // count from `from` to the last cut line
  kPassOver,  // count nothing; the line stays as it is
  kMissing,   // the log is not there: the line stays as it is
};

enum class StartReason {
  kFirstCount,         // no line: counted from the start
  kContinues,          // the log has only grown
  kHeadDiffers,        // rotated or replaced: its first bytes differ
  kShorterThanHead,    // rotated or replaced: shorter than its start was
  kShorterThanOffset,  // edited: shorter than the offset counted to
  kLastLineDiffers,    // edited: the last line counted is not there
  kLastCallDiffers,    // edited: the same start, the last call counted not there
  kCallFound,          // trimmed or saved anew: the last call found elsewhere
  kLineEndsChanged,    // rewritten with the other line ends: offset carried
  kCallsRecognised,    // cut back and written again: counted on after the
                       // calls recognised (and a fragment of one counted)
  kCallsRecognisedWait,  // the same, the call after them not yet ended
                         // (it may begin with a fragment): passed over
  kDamagedLine,        // its line of VENKALO.POS is damaged
  kUnclaimedLine,      // a damaged line of VENKALO.POS may be its own
  kLogMissing,         // the log is missing or could not be opened
};

struct NodeStart {
  NodeAction action = NodeAction::kMissing;
  uint64_t from = 0;  // for kCount
  StartReason reason = StartReason::kLogMissing;
  // For kCallsRecognised: where the calls taken as counted end; bytes from
  // there to `from` are a fragment of a call counted, passed over.
  uint64_t recognisedEnd = 0;
  bool operator==(const NodeStart&) const = default;
};

// Checked in this order:
//   1. a missing log keeps its line; a node without a line counts from the
//      start; a damaged or possibly unclaimed line passes the node over;
//   2. with the last call remembered: the same start and the call in its
//      place go on from the offset; the call found exactly once, ending at
//      a cut line, goes on after it (a start trimmed in place or saved anew);
//      a start that is the remembered one in the other line ends, with the
//      offset carried over, goes on from there; a log holding calls whose
//      prints are remembered goes on after the last of them (past a
//      fragment of a counted call, or waiting while the call after them
//      has not ended); the same start without any of it passes the node
//      over (a cut tail, an edited call); otherwise the log is a new one,
//      counted from its start;
//   3. without it (a line written before calls were kept): a log shorter
//      than its remembered start, or whose start differs, counts from its
//      start; a log shorter than its offset, or whose last counted line
//      differs, passes the node over; otherwise the count goes on from the
//      offset.
NodeStart decideNodeStart(const Remembered& line, const LogGlance& log);

// Whether the reason is told in a diagnostic, and whether it makes a strict
// run fail (the node was passed over: the sysop must resolve it).
bool isToldOf(StartReason reason);
bool failsStrictRun(StartReason reason);

// What happened and what the run did, for node `node`'s diagnostic.
std::string startReasonText(StartReason reason, int16_t node = 1);

// The node's line after a count that reached `offset` (the end of the cut
// line found, or where it started when none was): the log's current start
// `head`, and `lastLine`, the bytes of the cut line that ends at `offset`.
// Nothing while nothing has been counted (offset 0): the log is counted from
// its start next time anyway.
std::optional<NodePosition> positionAfterCount(uint64_t offset, std::string_view head,
                                               std::string_view lastLine,
                                               std::string logName);

// The print of the last call counted: `call`, the bytes that end at the
// offset (at most kLongestCall of them).
CallPrint callPrintOf(std::string_view call);
// The hash of the call's first line, its LF included (all of it without one).
uint64_t callOpeningOf(std::string_view call);

// Which node lines hold, from the record of the last save and VENKALO.DAT
// as this run finds it (nothing when it is absent).
enum class CommitChoice {
  kAfter,          // VENKALO.DAT is what the save wrote
  kBefore,         // the save stopped before VENKALO.DAT was replaced
  kAfterUnmatched, // VENKALO.DAT is neither (edited, restored): told of
  kAfterNoRecord,  // no readable record: told of
};
CommitChoice decideCommit(const std::optional<CommitRecord>& record,
                          const std::optional<FileFingerprint>& found);

// The fingerprint of VENKALO.DAT's bytes.
FileFingerprint fingerprintOf(std::string_view bytes);

// The node lines that hold: the "node" lines, or for kBefore the "node"
// lines with the "before" lines put back in their place.
NodeLines linesThatHold(const PositionFile& file, CommitChoice choice);

// The file a save writes first: the lines after it as "node" lines, and the
// lines of `held` that it changes as "before" lines, with its record.
PositionFile fileForSave(const NodeLines& held, const NodeLines& next,
                         std::vector<DamagedLine> unclaimed, CommitRecord record);

}  // namespace venkalo
