// CountOnce: the count-once mode of one run - which node lines of VENKALO.POS
// hold, where each node's count starts and ends, and the save that moves
// VENKALO.POS and VENKALO.DAT together so that no visit is lost or counted twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stats/door_table.h"
#include "stats/position_file.h"
#include "stats/statistics_file.h"
#include "textio/diagnostics.h"
#include "textio/file_channel.h"
#include "textio/run_error.h"

namespace venkalo {

inline constexpr std::string_view kPositionFileName = "VENKALO.POS";

class CountOnce {
 public:
  enum class Mode {
    kNewOnly,      // count each log from where the last count stopped
    kMarkCounted,  // count nothing; remember every log as counted to its last cut
  };

  CountOnce(Mode mode, Diagnostics& diagnostics) : mode_(mode), diagnostics_(diagnostics) {}

  // Before the statistics are loaded: VENKALO.DAT as found, and the node
  // lines that hold after the last save (see decideCommit).
  void begin();

  // The node's log `logName` is open on kLogChannel. True when it is to be
  // scanned: the channel then reads just its part. False when nothing of it
  // is counted this run (the node passed over, or a run that only marks).
  bool startNode(ChannelTable& channels, int16_t node, const std::string& logName);

  // The node's scan, or its start, ended by `error`. A read that failed for
  // a reason of the system keeps every offset where it was.
  void nodeEnded(const RunError& error);

  // The save after the report; with `dryRun` decided in memory only.
  // False when nothing is to be saved: a file could not be read.
  bool save(ChannelTable& channels, const DoorTable& table, const StatisticsLoad& load,
            bool dryRun);

  // Whether a node was passed over for a reason the sysop must resolve.
  bool passedOverAny() const { return passedOver_; }

 private:
  void tellOfFile(const PositionFile& file);
  bool choosePartOf(ChannelTable& channels, int16_t node, const std::string& logName);
  void acceptPending();

  Mode mode_;
  Diagnostics& diagnostics_;
  bool unusable_ = false;    // VENKALO.POS or VENKALO.DAT could not be read
  bool readFailed_ = false;  // a log's read failed: nothing is saved
  bool passedOver_ = false;
  std::optional<FileFingerprint> found_;  // VENKALO.DAT as the run found it
  NodeLines held_;                        // the lines that hold at the start
  NodeLines next_;                        // the lines after this run's counts
  std::vector<DamagedLine> unclaimed_;
  // The node being scanned and its line once its part is counted.
  bool opened_ = false;
  int16_t node_ = 0;
  std::optional<NodeLine> pending_;
};

}  // namespace venkalo
