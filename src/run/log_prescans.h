// LogPrescans: the nodes' logs scanned ahead of their turn on worker
// threads, for the run to wait for in node order. Requires the run to want the
// nodes in rising order, each at most once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scan/caller_log.h"
#include "textio/dos_path.h"

namespace venkalo {

class LogPrescans {
 public:
  // The memory that the visits of the scans not yet wanted may hold
  // at most; a scan that needs more is left to the run.
  static constexpr std::size_t kVisitBudget = 2 * 1024 * 1024;

  // `threads` workers scan the logs of nodes 1 to `nodeCount` of the base
  // path, never more than twice as many ahead of the node wanted last; what
  // they tell is kept for a sink that wants details as `details`. Raises
  // std::system_error when a thread cannot be started.
  LogPrescans(int threads, DriveMap drives, std::string basePath, int16_t nodeCount, bool details);
  ~LogPrescans();
  LogPrescans(const LogPrescans&) = delete;
  LogPrescans& operator=(const LogPrescans&) = delete;

  // Workers for a run of `nodeCount` nodes on up to `threads` threads; none
  // when fewer than two would work, or when no thread could be started (or
  // no memory was left for one): the logs are then scanned in turn, as with
  // one thread.
  static std::unique_ptr<LogPrescans> startFor(int threads, const DriveMap& drives,
                                               const std::string& basePath, int16_t nodeCount,
                                               bool details);

  // The scan of `node`'s log, once done (none when it failed, or when no
  // worker is left to scan it); the scans of the nodes before it that were
  // not wanted are dropped.
  std::unique_ptr<LogPrescan> waitFor(int16_t node);

 private:
  void work();
  void stop();

  const DriveMap drives_;
  const std::string basePath_;
  const int16_t nodeCount_;
  const bool details_;
  const int ahead_;
  const std::size_t budget_;

  // Where a worker hands over the scan of a node: slot node % ahead_, made
  // when the workers start, so that a hand-over allocates nothing. The
  // nodes within reach, at most ahead_ of them, never share a slot.
  struct Slot {
    int node = 0;  // the node whose scan the slot holds; 0: none
    std::unique_ptr<LogPrescan> scan;  // none when the scan failed
  };
  Slot& slotOf(int node) { return slots_[static_cast<std::size_t>(node % ahead_)]; }

  std::mutex mutex_;
  std::condition_variable changed_;
  int nextToScan_ = 1;
  int nextWanted_ = 1;
  bool stopping_ = false;
  int working_ = 0;  // the workers that may still claim a node
  std::vector<Slot> slots_;

  std::vector<std::thread> workers_;  // last, so that they start once all is set
};

}  // namespace venkalo
