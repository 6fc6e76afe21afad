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

// What the run found of a node's log when it opened it.
struct LogGlance {
  bool present = false;        // false: missing, or it could not be opened
  uint64_t size = 0;           // its size at open
  std::string head;            // its first min(size, 4096) bytes
  std::string lastLine;        // the remembered last line's place [offset -
                               // length, offset), as far as the log holds it
};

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
  kDamagedLine,        // its line of VENKALO.POS is damaged
  kUnclaimedLine,      // a damaged line of VENKALO.POS may be its own
  kLogMissing,         // the log is missing or could not be opened
};

struct NodeStart {
  NodeAction action = NodeAction::kMissing;
  uint64_t from = 0;  // for kCount
  StartReason reason = StartReason::kLogMissing;
  bool operator==(const NodeStart&) const = default;
};

// Checked in this order: a missing log keeps its line; a node without a
// line counts from the start; a damaged or possibly unclaimed line passes
// the node over; a log shorter than its remembered start, or whose start
// differs, counts from its start; a log shorter than its offset, or whose
// last counted line differs, passes the node over; otherwise the count goes
// on from the offset.
NodeStart decideNodeStart(const Remembered& line, const LogGlance& log);

// Whether the reason is told in a diagnostic, and whether it makes a strict
// run fail (the node was passed over: the sysop must resolve it).
bool isToldOf(StartReason reason);
bool failsStrictRun(StartReason reason);

// What happened and what the run did, for the node's diagnostic.
std::string_view startReasonText(StartReason reason);

// The node's line after a count that reached `offset` (the end of the cut
// line found, or where it started when none was): the log's current start
// `head`, and `lastLine`, the bytes of the cut line that ends at `offset`.
// Nothing while nothing has been counted (offset 0): the log is counted from
// its start next time anyway.
std::optional<NodePosition> positionAfterCount(uint64_t offset, std::string_view head,
                                               std::string_view lastLine,
                                               std::string logName);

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
