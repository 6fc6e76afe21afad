/*
 * Decides where a node's count starts or whether the node is passed over, and which node lines
 * stand when the last save may have stopped half way. rememberedFor reduces a node's line to a
 * kind, decideNodeStart weighs that against the LogGlance, and the reason it returns picks the
 * diagnostic text and whether a strict run fails. After a count, positionAfterCount and
 * callPrintOf hash the bytes that the next run compares. fileForSave stores the lines a save
 * replaces, so that linesThatHold can put them back when decideCommit answers kBefore. The
 * functions touch no files and share no state: everything comes in as arguments.
 */
#include "stats/position_decision.h"

#include <set>
#include <utility>

#include "stats/content_hash.h"

namespace venkalo {

Remembered rememberedFor(const NodeLines& lines, bool unclaimed, int16_t node) {
  auto found = lines.find(node);
  // An entry whose line is none() is treated like no entry, so it too becomes kUnclaimed when
  // damaged lines without a node exist.
  if (found == lines.end() || found->second.none()) {
    return {unclaimed ? Remembered::Kind::kUnclaimed : Remembered::Kind::kNone, {}};
  }
  if (found->second.damaged()) return {Remembered::Kind::kDamaged, {}};
  // The position is dereferenced unchecked: a line that is neither none() nor damaged() has to
  // hold one.
  return {Remembered::Kind::kPosition, *found->second.position};
}

NodeStart decideNodeStart(const Remembered& line, const LogGlance& log) {
  using Kind = Remembered::Kind;
  // Tested before the line's kind, so a missing log with a damaged line is reported as missing,
  // which does not fail a strict run.
  if (!log.present) return {NodeAction::kMissing, 0, StartReason::kLogMissing};
  switch (line.kind) {
    case Kind::kNone:
      return {NodeAction::kCount, 0, StartReason::kFirstCount};
    case Kind::kDamaged:
      return {NodeAction::kPassOver, 0, StartReason::kDamagedLine};
    case Kind::kUnclaimed:
      return {NodeAction::kPassOver, 0, StartReason::kUnclaimedLine};
    case Kind::kPosition:
      break;
  }
  const NodePosition& p = line.position;
  if (p.call) {
    bool head = headMatches(p, log);
    if (head && callInPlace(p, log)) return {NodeAction::kCount, p.offset, StartReason::kContinues};
    if (log.callFound) return {NodeAction::kCount, *log.callFound, StartReason::kCallFound};
    if (log.carried) return {NodeAction::kCount, *log.carried, StartReason::kLineEndsChanged};
    if (const std::optional<RecognisedCalls>& r = log.recognised) {
      // With end 900, next 1200 and newCall 1000, the count starts at 1000 and the bytes from 900
      // to 1000 are skipped as a fragment; without newCall it starts at 1200. If lastCounted is
      // set it starts at 900, whatever the other two hold.
      if (r->lastCounted) return {NodeAction::kCount, r->end, StartReason::kCallsRecognised, r->end};
      if (!r->next) return {NodeAction::kPassOver, 0, StartReason::kCallsRecognisedWait, r->end};
      // No call begins in it: the whole of it may be a fragment.
      uint64_t from = r->newCall.value_or(*r->next);
      return {NodeAction::kCount, from, StartReason::kCallsRecognised, r->end};
    }
    // The same start means this is still the log counted before, so starting at 0 would count its
    // calls twice. With offset 5000, a size of 4000 gives kShorterThanOffset and a size of 6000
    // gives kLastCallDiffers.
    if (head) {
      return {NodeAction::kPassOver, 0,
              log.size < p.offset ? StartReason::kShorterThanOffset : StartReason::kLastCallDiffers};
    }
    return {NodeAction::kCount, 0,
            log.size < p.headLength ? StartReason::kShorterThanHead : StartReason::kHeadDiffers};
  }
  // From here on the position holds no call, so the head and the last line alone decide. A
  // differing head means a new log, counted from 0, and has to be ruled out before the offset is
  // compared.
  if (log.size < p.headLength || log.head.size() < p.headLength) {
    return {NodeAction::kCount, 0, StartReason::kShorterThanHead};
  }
  if (contentHash(log.head.substr(0, p.headLength)) != p.headHash) {
    return {NodeAction::kCount, 0, StartReason::kHeadDiffers};
  }
  // A log shorter than the offset holds at most part of the remembered last line, so the size is
  // tested first to give the more exact reason.
  if (log.size < p.offset) return {NodeAction::kPassOver, 0, StartReason::kShorterThanOffset};
  if (contentHash(log.lastLine) != p.lastLineHash) {
    return {NodeAction::kPassOver, 0, StartReason::kLastLineDiffers};
  }
  return {NodeAction::kCount, p.offset, StartReason::kContinues};
}

// Only the first headLength bytes are hashed, so growth does not break the match: a head of 300
// bytes remembered is compared with the first 300 of a glance that now holds 4096. The size tests
// matter because substr quietly returns fewer bytes when the head is short.
bool headMatches(const NodePosition& p, const LogGlance& log) {
  return log.size >= p.headLength && log.head.size() >= p.headLength &&
         contentHash(log.head.substr(0, p.headLength)) == p.headHash;
}

bool callInPlace(const NodePosition& p, const LogGlance& log) {
  return p.call && log.size >= p.offset && log.lastCall.size() == p.call->length &&
         contentHash(log.lastCall) == p.call->hash;
}

// False for a position without a remembered call, whatever the log looks like.
bool needsCallSearch(const NodePosition& p, const LogGlance& log) {
  return p.call && !(headMatches(p, log) && callInPlace(p, log));
}

// Meaningful only once the searches for callFound and carried have been made, since both are still
// empty before that.
bool needsRecognition(const NodePosition& p, const LogGlance& log) {
  return needsCallSearch(p, log) && !log.callFound && !log.carried &&
         (!p.lastRunCalls.empty() || !p.runBeforeCalls.empty());
}

CallPrint callPrintOf(std::string_view call) {
  return {call.size(), contentHash(call)};
}

// For "ab\ncd" the bytes hashed are "ab\n". A CR before the LF is hashed too, so the same line
// with other line ends gives another value.
uint64_t callOpeningOf(std::string_view call) {
  std::size_t lf = call.find('\n');
  return contentHash(call.substr(0, lf == std::string_view::npos ? call.size() : lf + 1));
}

bool isToldOf(StartReason reason) {
  return reason != StartReason::kFirstCount && reason != StartReason::kContinues &&
         reason != StartReason::kLogMissing;
}

// These are the reasons decideNodeStart passes a node over for, except kCallsRecognisedWait, which
// clears once the call has ended. A new reason falls to the default and does not fail the run
// unless it is listed here.
bool failsStrictRun(StartReason reason) {
  switch (reason) {
    case StartReason::kShorterThanOffset:
    case StartReason::kLastLineDiffers:
    case StartReason::kLastCallDiffers:
    case StartReason::kDamagedLine:
    case StartReason::kUnclaimedLine:
      return true;
    default:
      return false;
  }
}

// The choices a node passed over leaves to the sysop, each with its cost.
std::string choicesFor(int16_t node) {
  std::string n = std::to_string(node);
  return "; to take the log as counted from now, run venkalo --mark-counted=" + n +
         " once (the calls it gained since the last count are never counted); to count it "
         "from its start, run venkalo --new-only --count-from-start=" + n +
         " once (the calls in it counted before are then counted again)";
}

std::string startReasonText(StartReason reason, int16_t node) {
  switch (reason) {
    case StartReason::kFirstCount:
      return "not counted before; counted from its start";
    case StartReason::kContinues:
      return "grown since the last count; counted from where it stopped";
    case StartReason::kHeadDiffers:
      return "its first bytes differ from those counted before (rotated or replaced); "
             "counted from its start";
    case StartReason::kShorterThanHead:
      return "shorter than its start was when it was counted (rotated or replaced); "
             "counted from its start";
    case StartReason::kShorterThanOffset:
      return std::string("shorter than the part counted before (cut back, or restored from an "
                         "older copy), and no call counted in the last two runs is in it; "
                         "passed over, its offset kept") + choicesFor(node);
    case StartReason::kLastLineDiffers:
      return std::string("the last line counted is no longer where it was (edited); passed over, its "
             "offset kept") + choicesFor(node);
    case StartReason::kLastCallDiffers:
      return std::string("its start is as it was, but the last call counted is no longer where it was "
             "(cut short, edited, or restored from an older copy), and no call counted in the "
             "last two runs is in it; passed over, its offset kept") + choicesFor(node);
    case StartReason::kCallFound:
      return "the last call counted is no longer where it was, but found once at another "
             "place (its start trimmed, or the log saved anew); counted on after it";
    case StartReason::kLineEndsChanged:
      return "rewritten with the other line ends since the last run (the calls counted before "
             "are all in it, line for line); counted on from the same line, none twice";
    case StartReason::kCallsRecognised:
      return "cut back below the part counted before and written again (restored from an "
             "older copy, or trimmed at its end); the calls in it counted before are taken as "
             "counted, and it is counted on after them";
    case StartReason::kCallsRecognisedWait:
      return "cut back below the part counted before and written again (restored from an "
             "older copy, or trimmed at its end); the calls in it counted before are taken as "
             "counted, and the call after them has not ended yet: passed over until it has";
    case StartReason::kDamagedLine:
      return "its line in VENKALO.POS is damaged; passed over; mend the line, or remove "
             "it to count the log from its start";
    case StartReason::kUnclaimedLine:
      return "VENKALO.POS holds a damaged line that may be its own; passed over; mend or "
             "remove that line";
    case StartReason::kLogMissing:
      return "missing; its offset kept";
  }
  return "";
}

// Leaves the call and the run prints unset; while the call stays unset, the next decideNodeStart
// falls back to comparing the head and the last line.
std::optional<NodePosition> positionAfterCount(uint64_t offset, std::string_view head,
                                               std::string_view lastLine,
                                               std::string logName) {
  if (offset == 0) return std::nullopt;
  NodePosition p;
  p.offset = offset;
  p.headLength = static_cast<uint32_t>(head.size());
  p.headHash = contentHash(head);
  p.lastLineLength = static_cast<uint32_t>(lastLine.size());
  p.lastLineHash = contentHash(lastLine);
  p.logName = std::move(logName);
  return p;
}

CommitChoice decideCommit(const std::optional<CommitRecord>& record,
                          const std::optional<FileFingerprint>& found) {
  if (!record) return CommitChoice::kAfterNoRecord;
  // Tested before the older fingerprint: if a save left the bytes unchanged, both match and the
  // new lines hold.
  if (found == record->after) return CommitChoice::kAfter;
  if (found == record->before) return CommitChoice::kBefore;
  return CommitChoice::kAfterUnmatched;
}

FileFingerprint fingerprintOf(std::string_view bytes) {
  return {bytes.size(), contentHash(bytes)};
}

NodeLines linesThatHold(const PositionFile& file, CommitChoice choice) {
  NodeLines lines = file.nodes;
  if (choice != CommitChoice::kBefore) return lines;
  for (const auto& [node, line] : file.before) {
    // The node had no line before that save, so the one the save added is removed.
    if (line.none()) {
      lines.erase(node);
      continue;
    }
    // The calls that save counted are not in VENKALO.DAT: only the prints
    // it kept from before are prints of calls counted.
    NodeLine held = line;
    // The saved line must be read before the assignment below overwrites it. If it holds C as
    // lastRunCalls and A as runBeforeCalls, the line put back gets A as lastRunCalls and an empty
    // runBeforeCalls, and C is dropped.
    auto after = lines.find(node);
    if (held.position && after != lines.end() && after->second.position) {
      held.position->lastRunCalls = after->second.position->runBeforeCalls;
      held.position->runBeforeCalls.clear();
    }
    lines[node] = held;
  }
  return lines;
}

PositionFile fileForSave(const NodeLines& held, const NodeLines& next,
                         std::vector<DamagedLine> unclaimed, CommitRecord record) {
  PositionFile file;
  file.nodes = next;
  file.unclaimed = std::move(unclaimed);
  file.commit = record;
  // The nodes of both maps are needed, as a save can add a line or drop one. From held {1: A, 2:
  // B} and next {1: A, 2: C, 3: D}, the before lines are B for 2 and an empty one for 3; node 1 is
  // unchanged and gets none.
  std::set<int16_t> nodes;
  for (const auto& entry : held) nodes.insert(entry.first);
  for (const auto& entry : next) nodes.insert(entry.first);
  for (int16_t node : nodes) {
    auto was = held.find(node);
    auto is = next.find(node);
    NodeLine before = was == held.end() ? NodeLine{} : was->second;
    NodeLine after = is == next.end() ? NodeLine{} : is->second;
    if (!(before == after)) file.before[node] = before;
  }
  return file;
}

}  // namespace venkalo
