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
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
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

std::unique_ptr<LogPrescan> LogPrescans::waitFor(int16_t node) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.erase(done_.begin(), done_.lower_bound(node));
  nextWanted_ = node;
  if (nextToScan_ < node) nextToScan_ = node;
  changed_.notify_all();
  changed_.wait(lock, [&] { return done_.count(node) != 0; });
  std::unique_ptr<LogPrescan> scan = std::move(done_[node]);
  done_.erase(node);
  nextWanted_ = node + 1;
  changed_.notify_all();
  return scan;
}

// A scan finished after its node was passed is dropped. A scan that fails
// otherwise (memory ran out) leaves no scan: the run scans that log itself.
void LogPrescans::work() {
  ListingCache listings;  // the worker's own, as the run holds one
  ChannelTable channels;
  channels.mapDrives(drives_);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      return stopping_ || nextToScan_ > nodeCount_ || nextToScan_ < nextWanted_ + ahead_;
    });
    if (stopping_ || nextToScan_ > nodeCount_) return;
    int node = nextToScan_++;
    lock.unlock();
    std::unique_ptr<LogPrescan> scan;
    try {
      scan = std::make_unique<LogPrescan>(prescanCallerLog(
          channels, callerLogName(basePath_, static_cast<int16_t>(node)), static_cast<int16_t>(node),
          budget_, details_));
    } catch (...) {
      scan.reset();
      try {
        channels.closeChannel(kFileChannel);
      } catch (...) {
        // The next scan finds the channel as it is and leaves its log to the run.
      }
    }
    lock.lock();
    if (node >= nextWanted_) done_[node] = std::move(scan);
    changed_.notify_all();
  }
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
