// The workers' loop: claim the next node within reach, scan its log on a
// channel table of the worker's own, hand the scan over.
#include "run/log_prescans.h"

#include <algorithm>

#include <utility>

#include "textio/dos_path.h"
#include "textio/file_channel.h"

namespace venkalo {

LogPrescans::LogPrescans(int threads, DriveMap drives, std::string basePath, int16_t nodeCount,
                         bool details)
    : drives_(std::move(drives)),
      basePath_(std::move(basePath)),
      nodeCount_(nodeCount),
      details_(details),
      ahead_(2 * threads),
      budget_(kVisitBudget / static_cast<std::size_t>(2 * threads)) {
  try {
    slots_.resize(static_cast<std::size_t>(ahead_));
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++working_;
      }
      try {
        workers_.emplace_back([this] { work(); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        --working_;
        throw;
      }
    }
  } catch (...) {
    stop();
    throw;
  }
}

LogPrescans::~LogPrescans() { stop(); }

void LogPrescans::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

// A node claimed is always handed over; one not claimed while no worker is
// left is not waited for.
std::unique_ptr<LogPrescan> LogPrescans::waitFor(int16_t node) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (Slot& passed : slots_) {
    if (passed.node != 0 && passed.node < node) {
      passed.node = 0;
      passed.scan.reset();
    }
  }
  nextWanted_ = node;
  if (nextToScan_ < node) nextToScan_ = node;
  changed_.notify_all();
  Slot& slot = slotOf(node);
  changed_.wait(lock, [&] { return slot.node == node || (working_ == 0 && nextToScan_ <= node); });
  std::unique_ptr<LogPrescan> scan;
  if (slot.node == node) {
    scan = std::move(slot.scan);
    slot.node = 0;
  }
  nextWanted_ = node + 1;
  changed_.notify_all();
  return scan;
}

// The worker's own tables are made, and the drives mapped, before it claims
// a node: when that fails (memory ran out), the worker leaves, claiming
// none. A scan that fails (memory ran out, or anything else) leaves no scan:
// the run scans that log itself. A scan finished after its node was passed
// is dropped. Nothing here leaves the thread.
void LogPrescans::work() {
  std::unique_ptr<ListingCache> listings;  // the worker's own, as the run holds one
  std::unique_ptr<ChannelTable> channels;
  try {
    listings = std::make_unique<ListingCache>();
    channels = std::make_unique<ChannelTable>();
    channels->mapDrives(drives_);
  } catch (...) {
    channels.reset();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stopping_ || channels == nullptr || nextToScan_ > nodeCount_ ||
             nextToScan_ < nextWanted_ + ahead_;
    });
    if (stopping_ || channels == nullptr || nextToScan_ > nodeCount_) break;
    int node = nextToScan_++;
    lock.unlock();
    std::unique_ptr<LogPrescan> scan;
    try {
      scan = std::make_unique<LogPrescan>(prescanCallerLog(
          *channels, callerLogName(basePath_, static_cast<int16_t>(node)), static_cast<int16_t>(node),
          budget_, details_));
    } catch (...) {
      scan.reset();
      try {
        channels->closeChannel(kFileChannel);
      } catch (...) {
        // The next scan finds the channel as it is and leaves its log to the run.
      }
    }
    lock.lock();
    if (node >= nextWanted_) {
      Slot& slot = slotOf(node);
      slot.node = node;
      slot.scan = std::move(scan);
    }
    changed_.notify_all();
  }
  --working_;
  changed_.notify_all();
}

std::unique_ptr<LogPrescans> LogPrescans::startFor(int threads, const DriveMap& drives,
                                                  const std::string& basePath, int16_t nodeCount,
                                                  bool details) {
  threads = std::min<int>(threads, nodeCount);
  if (threads < 2) return nullptr;
  try {
    return std::make_unique<LogPrescans>(threads, drives, basePath, nodeCount, details);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace venkalo
