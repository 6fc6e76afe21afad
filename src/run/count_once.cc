// Nothing lost, nothing twice. A count-once run counts each node's log from
// the offset the last save left for it, and moves the two files together:
//   1. Before the load, VENKALO.DAT is fingerprinted and VENKALO.POS read;
//      its record of the last save says which node lines hold: those after
//      the save when VENKALO.DAT is what it wrote, those before it when
//      VENKALO.DAT is still what it was (the save stopped between its two
//      replacements), those after it, with a diagnostic, when it is neither.
//   2. Each node's part is chosen from the lines that hold and scanned; its
//      new line is kept only once its scan has ended by the log's own bytes.
//   3. The save writes VENKALO.POS first, whole, by a new file renamed over
//      the old: the new lines, the lines they replace, and the fingerprints
//      of VENKALO.DAT before and after. Only then is VENKALO.DAT replaced.
//      A failure at any point leaves VENKALO.DAT as it was, so the next run
//      takes the lines before this save: no offset has moved.
//   4. A read that failed for a system reason, or a VENKALO.POS or
//      VENKALO.DAT that could not be read, saves nothing at all.
#include "run/count_once.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "run/renamed_log.h"
#include "scan/caller_log.h"
#include "scan/log_part.h"
#include "stats/content_hash.h"
#include "stats/position_decision.h"
#include "textio/dos_path.h"
#include "textio/file_system.h"
#include "textio/run_error.h"
#include "textio/whole_file.h"

namespace venkalo {
namespace {

// A log that has grown this much past its offset without a cut line is
// told of: it is never counted in this mode.
constexpr uint64_t kUncutLogTold = 64 * 1024;

// VENKALO.POS grew past its bound while it was read.
struct GrownTooLarge {};


std::string lineWhere(int lineNumber) {
  return std::string(kPositionFileName) + " line " + std::to_string(lineNumber);
}

// The reason's text is what happened, then what the run did.
void tellReason(Diagnostics& diagnostics, const std::string& logName, int16_t node,
                StartReason reason) {
  std::string text = startReasonText(reason, node);
  std::size_t split = text.find("; ");
  std::string happened = "node " + std::to_string(node) + ": " + std::string(text.substr(0, split));
  std::string done = split == std::string_view::npos ? "" : std::string(text.substr(split + 2));
  diagnostics.problem(logName, std::move(happened), std::move(done));
}

// A log rewritten with other line ends looks replaced: its offsets and its
// start are no longer those remembered, and its calls are counted again.
void tellLineEndChange(Diagnostics& diagnostics, const std::string& logName, int16_t node,
                       LineEndChange change) {
  if (change == LineEndChange::kNone) return;
  diagnostics.problem(logName,
                      "node " + std::to_string(node) + ": its line ends changed from " +
                          (change == LineEndChange::kToLf ? "CR LF to LF" : "LF to CR LF") +
                          " since the last run (the log was rewritten, not replaced)",
                      "it is counted from its start like a new log, so the calls counted before are "
                      "counted again; to prevent that, put the log back as it was and rewrite only "
                      "after a rotation");
}

}  // namespace

// Both files are read as they stream by: VENKALO.DAT hashed, VENKALO.POS
// parsed, neither held whole.
void CountOnce::beforeLoad(int nodes) {
  bound_ = positionFileBound(nodes);
  if (refuseLargePositionFile(nodes)) return;
  // The damaged lines kept take at most a quarter of the bound in memory,
  // and so (written with half their cost at most) keep the file the run
  // writes under half of it.
  PositionFileReader reader(static_cast<std::size_t>(bound_ / 4));
  bool positions = false;
  std::string_view reading = kStatisticsFileName;
  uint64_t seen = 0;
  try {
    FileFingerprint dat{0, kHashStart};
    if (readFileInPieces(kStatisticsFileName, [&](std::string_view piece) {
          dat.size += piece.size();
          dat.hash = contentHash(piece, dat.hash);
        })) {
      found_ = dat;
    }
    reading = kPositionFileName;
    positions = readFileInPiecesNoLink(kPositionFileName, [&](std::string_view piece) {
      seen += piece.size();
      if (seen > bound_) throw GrownTooLarge{};
      reader.add(piece);
    });
  } catch (const GrownTooLarge&) {
    tellTooLarge(nodes, seen);
    return;
  } catch (const RunError& error) {
    unusable_ = true;
    diagnostics_.problem(std::string(reading),
          "cannot be read (" + causeOf(error) + "), and what is counted depends on it",
          "no log is counted and nothing is saved; the report shows the statistics as they stand");
    return;
  }
  PositionFile file = reader.finish();
  tellOfFile(file);
  if (file.damageDropped > 0) {
    diagnostics_.problem(std::string(kPositionFileName),
                         std::to_string(file.damageDropped) +
                             " more damaged lines than the run keeps in memory",
                         "they are taken as those kept, and left out when the file is written");
  }
  CommitChoice choice =
      recount_ ? chooseRecount(file, positions) : decideCommit(file.commit, found_);
  if (recountRefused_) return;
  held_ = linesThatHold(file, choice);
  next_ = held_;
  unclaimed_ = file.unclaimed;
  positionsFound_ = positions;
  saveRecorded_ = file.commit.has_value();
  // Whether this is a first count is told once VENKALO.DAT is loaded.
  if (!positions) return;
  if (recount_) return;
  switch (choice) {
    case CommitChoice::kAfter:
      break;
    case CommitChoice::kBefore:
      if (file.before.empty()) break;  // the lines are the same either way
      diagnostics_.problem(std::string(kPositionFileName),
            "the last save stopped before VENKALO.DAT was replaced",
            "the offsets from before that save hold");
      break;
    case CommitChoice::kAfterUnmatched:
      diagnostics_.problem(std::string(kPositionFileName),
            "VENKALO.DAT is neither the file its last save wrote nor the one before it "
            "(edited or restored)",
            "the offsets of the last save hold");
      break;
    case CommitChoice::kAfterNoRecord:
      diagnostics_.problem(std::string(kPositionFileName), "holds no readable record of its last save",
            "its node lines hold");
      break;
  }
}

void CountOnce::beforeNodes(int doorsLoaded, int16_t nodeCount) {
  if (mode_ != Mode::kNewOnly || unusable_ || recount_) return;
  // A record of a last save shows that count-once runs have counted here:
  // its nodes may all have had empty logs.
  bool usable = saveRecorded_;
  for (const auto& [node, line] : held_) usable = usable || line.position.has_value();
  if (usable) return;
  bool everyNode = fromStart_;
  for (int16_t node = 1; everyNode && node <= nodeCount; ++node) everyNode = startsAfresh(node);
  const std::string name(kPositionFileName);
  std::string found =
      positionsFound_ ? "holds neither a usable node line nor a record of its last save" : "not found";
  if (doorsLoaded == 0 || everyNode) {
    if (!positionsFound_) {
      diagnostics_.problem(name, "not found: a first count",
                           "every caller log is counted from its start");
    }
    return;
  }
  unusable_ = firstCountRefused_ = true;
  diagnostics_.problem(
      name,
      found + ", while VENKALO.DAT holds the counts of " + std::to_string(doorsLoaded) +
          (doorsLoaded == 1 ? " door" : " doors") + ": the logs were most likely counted by plain runs, and counting them from their "
          "start would count those visits again",
      "nothing is counted or saved; to go on, either run venkalo --mark-counted once "
      "(what the logs hold now is taken as counted: visits they gained since the last plain "
      "run are never counted), or run venkalo --new-only --count-from-start (every log is "
      "counted from its start: the visits earlier runs counted from those logs are counted "
      "again while the logs still hold them); both take a list of nodes, as "
      "--mark-counted=2,3");
}

bool CountOnce::startsAfresh(int16_t node) const {
  return fromStart_ && (fromStartNodes_.empty() ||
                        std::binary_search(fromStartNodes_.begin(), fromStartNodes_.end(), node));
}

// A recount starts from the lines before the last save, unless VENKALO.DAT
// is what that save wrote: its part is counted already.
CommitChoice CountOnce::chooseRecount(const PositionFile& file, bool present) {
  if (!present) {
    refuseRecount("not found: no count of a last run to count again");
    return CommitChoice::kAfter;
  }
  if (!file.commit) {
    refuseRecount("holds no readable record of its last save: no count to count again");
    return CommitChoice::kAfter;
  }
  if (found_ == file.commit->after) {
    diagnostics_.problem(std::string(kPositionFileName),
          "VENKALO.DAT is what the last save wrote: the last run's part is counted in it",
          "nothing is counted again; only what the logs gained since is counted");
    return CommitChoice::kAfter;
  }
  diagnostics_.problem(std::string(kPositionFileName),
        "VENKALO.DAT is not what the last save wrote (restored)",
        "each log is counted again from where the last run started counting it");
  return CommitChoice::kBefore;
}

// A VENKALO.POS larger than its bound is no file a run wrote: it is not
// read, so that no input makes a run hold more than it can.
bool CountOnce::refuseLargePositionFile(int nodes) {
  FileStatus status;
  if (!osFiles().linkStatus(resolveDosPath(kPositionFileName), status).done() ||
      status.kind != FileKind::kRegular || status.size <= bound_) {
    return false;
  }
  tellTooLarge(nodes, status.size);
  return true;
}

void CountOnce::tellTooLarge(int nodes, uint64_t size) {
  unusable_ = tooLarge_ = true;
  diagnostics_.problem(std::string(kPositionFileName),
                       "holds at least " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(bound_) + " a board of " + std::to_string(nodes) +
                           (nodes == 1 ? " node" : " nodes") + " keeps in it (1 MiB and 256 bytes a node)",
                       "it is not read: no log is counted and nothing is saved; remove the lines "
                       "that are not the file's own (its own begin with node, call, file, "
                       "before, before-call, before-file, dat or #)");
}

void CountOnce::refuseRecount(std::string problem) {
  unusable_ = recountRefused_ = true;
  diagnostics_.problem(std::string(kPositionFileName), std::move(problem),
        "with --recount-last no log is counted and nothing is saved");
}

// Each damaged line is named, up to kLinesNamed of them; the rest are
// counted in one more line, so that no file floods standard error.
void CountOnce::tellOfFile(const PositionFile& file) {
  constexpr long kLinesNamed = 10;
  long damaged = 0;
  auto tell = [&](const DamagedLine& damage, std::string done) {
    if (++damaged <= kLinesNamed) diagnostics_.problem(lineWhere(damage.lineNumber), damage.problem, std::move(done));
  };
  for (const auto& [node, line] : file.nodes) {
    for (const DamagedLine& damage : line.damage) tell(damage, "node " + std::to_string(node) + " is passed over");
  }
  for (const DamagedLine& damage : file.unclaimed) {
    tell(damage, "it names no node: every node without a line is passed over");
  }
  for (const DamagedLine& damage : file.extraDamage) {
    tell(damage, "the line is not used: its node is checked by its \"node\" line alone");
  }
  for (const DamagedLine& damage : file.commitDamage) tell(damage, "the record of the last save is not used");
  if (damaged > kLinesNamed) {
    diagnostics_.problem(std::string(kPositionFileName),
                         std::to_string(damaged - kLinesNamed) + " more damaged lines, not named one by one",
                         "each is taken as those named are");
  }
}

// A failure inside, a read of the log, ends the node as one in its scan.
bool CountOnce::startNode(ChannelTable& channels, int16_t node, const std::string& logName) {
  opened_ = true;
  node_ = node;
  pending_.reset();
  part_.reset();
  tellCounted_ = false;
  stopped_.reset();
  opened_ = choosePartOf(channels, node, logName);
  return opened_;
}

bool CountOnce::choosePartOf(ChannelTable& channels, int16_t node, const std::string& logName) {
  if (unusable_) return false;
  if (mode_ == Mode::kMarkCounted) {
    // A node not named keeps its line as it was.
    if (!marked_.empty() && !std::binary_search(marked_.begin(), marked_.end(), node)) return false;
    LogPart part = wholeLogPart(channels, kFileChannel, logName);
    pending_ = NodeLine{part.next, {}};
    acceptPending();
    return false;
  }
  Remembered remembered = startsAfresh(node) ? Remembered{Remembered::Kind::kNone, {}}
                                             : rememberedFor(held_, !unclaimed_.empty(), node);
  if (startsAfresh(node) && rememberedFor(held_, false, node).kind != Remembered::Kind::kNone) {
    diagnostics_.problem(logName, "node " + std::to_string(node) + ": counted from its start, as --count-from-start asks",
                         "the visits earlier runs counted from this log are counted again");
  }
  LogPart part = choosePart(channels, kFileChannel, remembered, logName);
  // An emptied log is told as such, once.
  bool emptied = std::exchange(emptied_, 0) == node;
  if (part.start.reason == StartReason::kCallsRecognised) {
    tellRecognised(logName, node, part.start);
  } else if (isToldOf(part.start.reason) && !emptied) {
    tellReason(diagnostics_, logName, node, part.start.reason);
  }
  if (part.start.reason == StartReason::kHeadDiffers || part.start.reason == StartReason::kShorterThanHead) {
    tellLineEndChange(diagnostics_, logName, node,
                      lineEndChange(channels, kFileChannel, remembered.position));
  }
  if (venkalo::failsStrictRun(part.start.reason)) passedOver_ = true;
  if (part.start.action != NodeAction::kCount) return false;
  pending_ = NodeLine{part.next, {}};
  part_ = part;
  logName_ = logName;
  std::string at = "node " + std::to_string(node) + ": ";
  std::string from = std::to_string(part.start.from);
  uint64_t past = part.size - std::min(part.size, part.start.from);
  if (!part.cut && past >= kUncutLogTold) {
    // It grows and is never counted: the board writes no separator line.
    noCutLine_ = true;
    diagnostics_.problem(logName,
                         at + "no call in its " + std::to_string(past) + " bytes after byte " +
                             from + " has ended with the board's separator line (a line that "
                             "begins with fourteen asterisks)",
                         "such a log cannot be counted once with --new-only, and nothing of it "
                         "is counted; a plain run (without --new-only) counts it");
  } else if (diagnostics_.wantsDetails() && part.cut) {
    tellCounted_ = true;  // once the scan has ended, with where the count ends
  } else if (diagnostics_.wantsDetails() && past > 0) {
    diagnostics_.detail(logName, at + "nothing counted after byte " + from,
                        "the call in progress there waits for the next run");
  }
  return true;
}

std::optional<std::string> CountOnce::renamedLog(ChannelTable& channels, int16_t node,
                                                 const std::string& logName) {
  const std::string logPath = resolveDosPath(logName, channels.drives());
  if (unusable_ || mode_ != Mode::kNewOnly || startsAfresh(node)) return std::nullopt;
  Remembered line = rememberedFor(held_, !unclaimed_.empty(), node);
  if (line.kind != Remembered::Kind::kPosition || !line.position.file || !line.position.call) {
    return std::nullopt;
  }
  const NodePosition& p = line.position;
  // Whether the log under its name is the one counted: then nothing moved.
  std::optional<FileIdentity> here;
  try {
    // A log missing under its name may have been renamed.
    if (channels.openForInputIfThere(kFileChannel, logName, Sharing::kShared, LineEnds::kUnixIfFound) ==
        Presence::kOpen) {
      here = channels.identity(kFileChannel);
      NodeStart start = decideStart(channels, kFileChannel, line);
      channels.closeChannel(kFileChannel);
      bool newLog = start.reason == StartReason::kHeadDiffers ||
                    start.reason == StartReason::kShorterThanHead;
      if (!newLog) return std::nullopt;
    }
  } catch (const RunError& error) {
    channels.closeChannel(kFileChannel);
    if (error.fromSystem()) return std::nullopt;  // the open is told when the run opens it
  }
  bool sameFile = here && here->device == p.file->device && here->inode == p.file->inode;
  // The log under its name is no file it was renamed to.
  for (const std::string& path : sameFile ? std::vector<std::string>{}
                                          : filesWithIdentity(logPath, *p.file)) {
    try {
      channels.openForInput(kFileChannel, path, Sharing::kShared, LineEnds::kUnixIfFound);
      uint64_t size = channels.fileSize(kFileChannel);
      std::string call(static_cast<std::size_t>(p.call->length), '\0');
      bool holds = size >= p.offset &&
                   channels.readAt(kFileChannel, p.offset - p.call->length, call.data(),
                                   call.size()) == call.size() &&
                   callPrintOf(call) == *p.call;
      channels.closeChannel(kFileChannel);
      if (holds) return path;
    } catch (const RunError&) {
      channels.closeChannel(kFileChannel);
    }
  }
  if (sameFile) {
    emptied_ = node;
    diagnostics_.problem(logPath,
          "node " + std::to_string(node) + ": emptied in place and written again (the same file, "
          "without the calls counted before)",
          "counted from its start; what it held between the last run and its emptying cannot "
          "be known and is not counted");
  }
  return std::nullopt;
}

// What was taken as counted, and the fragment passed over.
void CountOnce::tellRecognised(const std::string& logName, int16_t node, const NodeStart& start) {
  std::string happened = "node " + std::to_string(node) + ": " +
                         std::string(startReasonText(start.reason).substr(
                             0, startReasonText(start.reason).find("; ")));
  std::string done = "the calls up to byte " + std::to_string(start.recognisedEnd) +
                     ", recognised as counted in the last two runs, are taken as counted";
  if (start.from > start.recognisedEnd) {
    done += "; bytes " + std::to_string(start.recognisedEnd) + " to " + std::to_string(start.from) +
            ", the rest of a call counted before, are passed over";
  }
  done += "; it is counted on from byte " + std::to_string(start.from);
  diagnostics_.problem(logName, std::move(happened), std::move(done));
}

void CountOnce::startRenamed(ChannelTable& channels, int16_t node, const std::string& path) {
  opened_ = true;
  node_ = node;
  pending_.reset();
  part_.reset();
  const NodePosition& p = *held_.at(node).position;
  Remembered line{Remembered::Kind::kPosition, p};
  LogPart part = followedPart(channels, kFileChannel, line, path);
  pending_ = NodeLine{part.next, {}};
  part_ = part;
  logName_ = path;
  diagnostics_.problem(path,
        "node " + std::to_string(node) + ": the log it counted, renamed to this name (found by "
        "its identity, its last call counted in place)",
        "counted from byte " + std::to_string(part.start.from) + " to byte " +
            std::to_string(part.end) + " before the log now under its name");
}

// The end of the part, or a line the scan stops at, is the end of the count
// as it is of a plain run's; a failure of the system is not.
// A stop the count could not place is told with the count's rule alone.
void CountOnce::nodeEnded(ChannelTable& channels, const ScanResult& ended, LogScan& log) {
  if (std::exchange(opened_, false)) endNode(channels, ended, log);  // else the log was never opened
  tellStop(log, std::nullopt, diagnostics_);
}

void CountOnce::endNode(ChannelTable& channels, const ScanResult& ended, LogScan& log) {
  bool systemFailed = ended.end == ScanEnd::kSystemFailed;
  // Its first read would have waited: passed over as if it were missing.
  if (systemFailed && ended.failure->step() == SystemStep::kOpening) {
    pending_.reset();
    part_.reset();
    return;
  }
  if (systemFailed) {
    readFailed_ = true;
  } else {
    if (log.stoppedEarly && !log.readFailed && pending_ && part_) endAtStop(channels, ended, log);
    if (std::exchange(tellCounted_, false) && pending_ && part_) tellCountedPart();
    acceptPending();
  }
  pending_.reset();
  part_.reset();
}

// A caller's bytes can stop the scan (a 0x1A in a name, an opening line
// without its ")"): the count then ends with the call the stop is in, so
// that the calls after it are counted next time and the board is never
// stopped for good by one call. The visits recorded before the stop count.
void CountOnce::endAtStop(ChannelTable& channels, const ScanResult& ended, LogScan& log) {
  bool atEndMark = ended.end == ScanEnd::kStoppedAtEndMark;
  StoppedPart stopped;
  try {
    stopped = stoppedPart(channels, kFileChannel, *part_, atEndMark, log.linesRead);
  } catch (const RunError&) {
    readFailed_ = true;
    return;
  }
  pending_ = NodeLine{stopped.next, {}};
  stopped_ = stopped;
  if (log.untoldStop) {
    tellStop(log,
             "the visits before byte " + std::to_string(stopped.stop) +
                 " are counted; the rest of the call it is in, up to byte " + std::to_string(stopped.end) +
                 " (the end of the next cut line), is never counted, and the next run counts on from the "
                 "call after it",
             diagnostics_);
    return;
  }
  std::string at = atEndMark ? "a 0x1A byte at byte " + std::to_string(stopped.stop)
                             : "the line at byte " + std::to_string(stopped.stop);
  diagnostics_.problem(logName_,
                       "node " + std::to_string(node_) + ": the scan of the part from byte " +
                           std::to_string(part_->start.from) + " stopped early at " + at,
                       "the visits before it are counted; the rest of that call, up to byte " +
                           std::to_string(stopped.end) +
                           " (the end of the next cut line), is passed over and never counted");
}

// The bytes the count took, to the offset the next run starts from.
void CountOnce::tellCountedPart() {
  std::string at = "node " + std::to_string(node_) + ": counted from byte " + std::to_string(part_->start.from);
  if (stopped_) {
    diagnostics_.detail(logName_,
                        at + " to the stop at byte " + std::to_string(stopped_->stop) +
                            ", the rest of that call passed over to byte " + std::to_string(stopped_->end) +
                            ", the end of the next cut line",
                        "what follows waits for the next run");
    return;
  }
  diagnostics_.detail(logName_,
                      at + " to byte " + std::to_string(part_->end) + ", the end of its last cut line",
                      "what follows waits for the next run");
}

void CountOnce::acceptPending() {
  if (!pending_) return;
  if (pending_->position) {
    next_[node_] = *pending_;
  } else {
    next_.erase(node_);
  }
}

bool CountOnce::beforeSaveOfStatistics(ChannelTable& channels, const DoorTable& table, bool dryRun) {
  if (unusable_) return false;
  if (readFailed_) {
    diagnostics_.problem(std::string(kPositionFileName), "a caller log could not be read",
          "nothing is saved: VENKALO.DAT and every offset stay as they were");
    return false;
  }
  PositionFile file;
  if (mode_ == Mode::kMarkCounted) {
    // VENKALO.DAT stays: whichever lines the next run takes, they are these.
    FileFingerprint same = found_.value_or(fingerprintOf(""));
    file = fileForSave(next_, next_, unclaimed_, CommitRecord{found_, same});
  } else {
    CommitRecord record{found_, fingerprintOf(statisticsText(table))};
    file = fileForSave(held_, next_, unclaimed_, record);
  }
  keepPrintsWithin(file, positionFileBound(file.nodes.size()));
  if (dryRun) return true;
  try {
    removeLeftovers(kPositionFileName);
    channels.openForReplaceNoLink(kPositionChannel, kPositionFileName);
    channels.writeText(kPositionChannel, positionFileText(file));
    channels.closeChannel(kPositionChannel);
  } catch (const RunError& error) {
    std::string kept = "VENKALO.POS and VENKALO.DAT are left as they were";
    if (!error.leftover().empty()) kept += "; the new file " + error.leftover() + " could not be removed";
    diagnostics_.problem(resolveDosPath(kPositionFileName),
                         "the offsets cannot be saved (" + causeOf(error) + ")",
                         kept + "; this run's visits are not saved");
    throw;
  }
  return true;
}

}  // namespace venkalo
