// BlockBuffer: one channel's block of kBlockSize bytes, started on a cache
// line within its storage; it lives as long as the channel.
#pragma once

#include <cstddef>
#include <memory>

namespace venkalo {

// The system copies a block into a buffer aligned to less than 32 bytes
// several times more slowly. Every buffer's storage has the same size, so a
// freed one is used again.
class BlockBuffer {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr std::size_t kAlignment = 64;

  BlockBuffer() : storage_(std::make_unique_for_overwrite<char[]>(kBlockSize + kAlignment - 1)) {
    void* start = storage_.get();
    std::size_t space = kBlockSize + kAlignment - 1;
    start_ = static_cast<char*>(std::align(kAlignment, kBlockSize, start, space));
  }
  char* get() const { return start_; }
  char& operator[](std::size_t at) const { return start_[at]; }

 private:
  std::unique_ptr<char[]> storage_;
  char* start_;
};

}  // namespace venkalo
