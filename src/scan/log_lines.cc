// The scanner's line source: views records and plain lines in the channel's
// block and reads the rest, keeping the window's views valid across reads.
#include "scan/log_lines.h"

#include <algorithm>
#include <cstdint>

#include "scan/line_text.h"

namespace venkalo {

// A plain line viewed alone, or else one read into the window's storage.
void LogLines::readIntoFallback(ScanState& scan) {
  scan.opening.reset();
  if (viewLine(scan.window)) return;
  scan.window.keep();
  try {
    scan.window.readCurrent([&](std::string& line) { channels_.readLine(channel_, line); });
  } catch (...) {
    scan.window.repeatPrevious();
    throw;
  }
}

void LogLines::keepViews(ScanState& scan) {
  scan.window.keep();
  scan.opening.reset();
}

// The phrase holds no CR or LF, so each opening found in the records lies
// within one of them. Records lie in one block, so 32 bits hold their
// offsets (and divide faster).
bool LogLines::viewNewRecords() {
  if (!channels_.viewRecords(channel_, records_, length_, stride_)) return false;
  doorOpeningOffsets(records_, openings_);
  auto stride = static_cast<uint32_t>(stride_);
  openingRecords_.clear();
  for (std::size_t offset : openings_) {
    uint32_t number = static_cast<uint32_t>(offset) / stride;
    if (openingRecords_.empty() || openingRecords_.back() != number) openingRecords_.push_back(number);
  }
  openingRecords_.push_back(static_cast<uint32_t>(records_.size()) / stride);
  nextRecord_ = 0;
  nextOpening_ = 0;
  return !records_.empty();
}

bool LogLines::viewLine(LineWindow& window) {
  std::string_view inBlock;
  if (!channels_.viewLine(channel_, inBlock)) return false;
  window.view(inBlock);
  return true;
}

// The whole records before the next opening, or all of them.
RecordLines LogLines::passRecordsBeforeOpening(std::size_t most) {
  if (!haveRecords()) return {};
  std::size_t quiet = std::min<std::size_t>(openingRecords_[nextOpening_] - nextRecord_, most);
  RecordLines passed{.start = records_.data(), .count = quiet, .length = length_, .stride = stride_};
  records_.remove_prefix(quiet * stride_);
  nextRecord_ += static_cast<uint32_t>(quiet);
  return passed;
}

}  // namespace venkalo
