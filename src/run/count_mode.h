// CountMode: how a run chooses what of each log it counts, chosen once per
// run; the driver calls it at the load, at each node and at the save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/run_teller.h"
#include "scan/caller_log.h"
#include "stats/door_table.h"
#include "stats/statistics_file.h"
#include "textio/file_channel.h"

namespace venkalo {

class CountMode {
 public:
  virtual ~CountMode() = default;

  // Before VENKALO.DAT is loaded, for a board of `nodes` nodes.
  virtual void beforeLoad(int nodes) = 0;
  // Once VENKALO.DAT is loaded (`doorsLoaded` doors), before the first node.
  virtual void beforeNodes(int doorsLoaded, int16_t nodeCount) = 0;

  // Whether each log is counted whole. Then two runs started together
  // would count the same logs twice (the second checks for a save while it
  // waited for the lock), a log unchanged since the last save was probably
  // counted by it, a scan that stops early loses the rest of its log, a
  // visit still open at the last log's end never ends, and the logs may be
  // scanned ahead on other threads. Otherwise each log is counted from
  // where the last count stopped, a part chosen only when the node comes.
  virtual bool countsWholeLogs() const = 0;

  // Before the node's log `logName` (the board's name for it) is opened: a
  // file the log it last counted was renamed to, whose rest is counted first.
  virtual std::optional<std::string> renamedLog(ChannelTable& channels, int16_t node,
                                                const std::string& logName) = 0;
  // The renamed log `path`, open on the log's channel, is about to be scanned.
  virtual void startRenamed(ChannelTable& channels, int16_t node, const std::string& path) = 0;
  // The node's log `logPath` is open on the log's channel: true when it is
  // to be scanned, false when nothing of it is counted this run.
  virtual bool startNode(ChannelTable& channels, int16_t node, const std::string& logPath) = 0;
  // The node's scan ended as `ended` says, its log still open.
  virtual void nodeEnded(ChannelTable& channels, const ScanResult& ended, LogScan& log) = 0;

  // The save after the report, before VENKALO.DAT is written (with
  // `dryRun`, decided in memory only): false when nothing is to be saved.
  virtual bool beforeSaveOfStatistics(ChannelTable& channels, const DoorTable& table, bool dryRun) = 0;
  // Whether the save writes VENKALO.DAT.
  virtual bool savesStatistics() const = 0;

  // Whether the mode found, for a reason the sysop must resolve, that the
  // run did not do its whole job.
  virtual bool failsStrictRun() const = 0;
};

// Every log counted whole from its start; VENKALO.POS is not used.
class PlainCount final : public CountMode {
 public:
  explicit PlainCount(RunTeller& teller) : teller_(teller) {}

  void beforeLoad(int nodes) override;
  void beforeNodes(int, int16_t) override {}
  bool countsWholeLogs() const override { return true; }
  std::optional<std::string> renamedLog(ChannelTable&, int16_t, const std::string&) override {
    return std::nullopt;
  }
  void startRenamed(ChannelTable&, int16_t, const std::string&) override {}
  bool startNode(ChannelTable&, int16_t, const std::string&) override { return true; }
  void nodeEnded(ChannelTable&, const ScanResult&, LogScan&) override {}
  bool beforeSaveOfStatistics(ChannelTable&, const DoorTable&, bool) override { return true; }
  bool savesStatistics() const override { return true; }
  bool failsStrictRun() const override { return false; }

 private:
  RunTeller& teller_;
};

}  // namespace venkalo
