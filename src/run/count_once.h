// CountOnce: the count-once mode of one run - which node lines of VENKALO.POS
// hold, where each node's count starts and ends, and the VENKALO.POS that the
// save writes before VENKALO.DAT, so that no visit is lost or counted twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/count_mode.h"
#include "scan/caller_log.h"
#include "scan/log_part.h"
#include "stats/door_table.h"
#include "stats/position_file.h"
#include "stats/statistics_file.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

namespace venkalo {

inline constexpr std::string_view kPositionFileName = "VENKALO.POS";
// VENKALO.POS is written on a channel of its own, never on a log's.
inline constexpr int kPositionChannel = 2;

class CountOnce final : public CountMode {
 public:
  enum class Mode {
    kNewOnly,      // count each log from where the last count stopped
    kMarkCounted,  // count nothing; remember every log as counted to its last cut
  };

  CountOnce(Mode mode, Diagnostics& diagnostics) : mode_(mode), diagnostics_(diagnostics) {}

  // For a VENKALO.DAT restored from before the last run: the counts start
  // from the offsets the last save started from, so that the last run's
  // part of each log is counted again, once (kNewOnly only).
  void recountLast() { recount_ = true; }
  // The nodes a run that marks remembers as counted, or whose logs a
  // new-only run counts from their start; empty: every node.
  void markOnly(std::vector<int16_t> nodes) { marked_ = std::move(nodes); }
  void countFromStart(std::vector<int16_t> nodes) {
    fromStart_ = true;
    fromStartNodes_ = std::move(nodes);
  }

  // Once VENKALO.DAT is loaded (`doorsLoaded` doors), before the first node:
  // a new-only run that finds neither a usable node line in VENKALO.POS nor
  // a readable record of its last save, while VENKALO.DAT holds doors,
  // would count every log again from its start, on top of the counts of
  // the runs that made those records. It then counts and saves nothing,
  // says why and the two ways on, unless --count-from-start names every
  // node of the board's `nodeCount`.
  void beforeNodes(int doorsLoaded, int16_t nodeCount) override;

  // Before the statistics are loaded: VENKALO.DAT as found, and the node
  // lines that hold after the last save (see decideCommit).
  // A VENKALO.POS larger than positionFileBound(`nodes`) is not read: no
  // log is counted and nothing is saved.
  void beforeLoad(int nodes) override;

  // The node's log `logName` is open on kFileChannel. True when it is to be
  // scanned: the channel then reads just its part. False when nothing of it
  // is counted this run (the node passed over, or a run that only marks).
  bool startNode(ChannelTable& channels, int16_t node, const std::string& logName) override;

  // Before the node's log `logName` (the board's name for it) is opened: the file the log it counted was
  // renamed to, when that log is no longer under its name (the name is
  // missing, or a new log is there) and a file of its remembered identity,
  // in the log's folder or one level down, holds the last call counted just
  // before its offset. Identity only proposes; the call confirms.
  std::optional<std::string> renamedLog(ChannelTable& channels, int16_t node,
                                        const std::string& logName) override;
  // The renamed log `path`, open on kFileChannel, is counted from the offset
  // to its last cut line, before the node's log itself; its scan ends by
  // nodeEnded as a log's does.
  void startRenamed(ChannelTable& channels, int16_t node, const std::string& path) override;

  // The node's scan, or its start, ended as `ended` says, its log still
  // open on kFileChannel. A read that failed for a reason of the system keeps
  // every offset where it was; a scan that stopped early (`log`) ends the
  // count at the end of the call it stopped in.
  void nodeEnded(ChannelTable& channels, const ScanResult& ended, LogScan& log) override;

  // The save after the report, before VENKALO.DAT: VENKALO.POS written
  // first (with `dryRun` decided in memory only), so that a crash between
  // the two leaves a record of which VENKALO.DAT its lines go with.
  // False when nothing is to be saved: a file could not be read.
  bool beforeSaveOfStatistics(ChannelTable& channels, const DoorTable& table, bool dryRun) override;
  // A run that only marks leaves VENKALO.DAT as it was.
  bool savesStatistics() const override { return mode_ == Mode::kNewOnly; }
  bool countsWholeLogs() const override { return false; }

  // Whether a node was passed over, a recount or a first count refused, a
  // VENKALO.POS too large to read, or a log found that this mode never
  // counts, for a reason the sysop must resolve.
  bool failsStrictRun() const override {
    return passedOver_ || recountRefused_ || firstCountRefused_ || noCutLine_ || tooLarge_;
  }

 private:
  void tellOfFile(const PositionFile& file);
  bool refuseLargePositionFile(int nodes);
  void tellTooLarge(int nodes, uint64_t size);
  CommitChoice chooseRecount(const PositionFile& file, bool present);
  void refuseRecount(std::string problem);
  bool choosePartOf(ChannelTable& channels, int16_t node, const std::string& logName);
  void acceptPending();
  void tellRecognised(const std::string& logName, int16_t node, const NodeStart& start);
  bool startsAfresh(int16_t node) const;
  void endNode(ChannelTable& channels, const ScanResult& ended, LogScan& log);
  void endAtStop(ChannelTable& channels, const ScanResult& ended, LogScan& log);
  void tellCountedPart();

  Mode mode_;
  Diagnostics& diagnostics_;
  bool unusable_ = false;    // VENKALO.POS or VENKALO.DAT could not be read
  bool readFailed_ = false;  // a log's read failed: nothing is saved
  bool passedOver_ = false;
  bool noCutLine_ = false;  // a log grew without one: never counted
  bool recount_ = false;
  int16_t emptied_ = 0;  // the node whose log was told emptied in place
  bool recountRefused_ = false;
  bool tooLarge_ = false;     // VENKALO.POS is larger than its bound: not read
  uint64_t bound_ = positionFileBound(0);
  bool positionsFound_ = false;     // VENKALO.POS was there
  bool saveRecorded_ = false;       // with a readable record of its last save
  bool firstCountRefused_ = false;  // see beforeNodes
  std::vector<int16_t> marked_;
  bool fromStart_ = false;
  std::vector<int16_t> fromStartNodes_;
  std::optional<FileFingerprint> found_;  // VENKALO.DAT as the run found it
  NodeLines held_;                        // the lines that hold at the start
  NodeLines next_;                        // the lines after this run's counts
  std::vector<DamagedLine> unclaimed_;
  // The node being scanned and its line once its part is counted.
  bool opened_ = false;
  int16_t node_ = 0;
  std::optional<NodeLine> pending_;
  std::optional<LogPart> part_;  // the part being scanned
  bool tellCounted_ = false;             // -v: the part counted, told at the node's end
  std::optional<StoppedPart> stopped_;   // where a scan that stopped early ends its count
  std::string logName_;
};

}  // namespace venkalo
