// The scanner's line source: views records and plain lines in the channel's
// block and reads the rest, keeping the window's views valid across reads.
#include "scan/log_lines.h"

#include <algorithm>
#include <cstdint>

#include "scan/line_text.h"

namespace venkalo {

void LogLines::readInto(ScanState& scan) {
  if (viewRecord(scan)) return;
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
// within one of them.
bool LogLines::haveRecords() {
  if (records_.empty() && channels_.viewRecords(channel_, records_, length_)) {
    viewedStart_ = records_.data();
    doorOpeningOffsets(records_, openings_);
    nextOpening_ = 0;
  }
  return !records_.empty();
}

// Only for an index within the records.
std::string_view LogLines::record(std::size_t index) const {
  return std::string_view(records_.data() + index * recordStride(length_), length_);
}

// The offset in records_ of the next opening; npos when they have none.
std::size_t LogLines::openingAhead() {
  auto handed = static_cast<std::size_t>(records_.data() - viewedStart_);
  while (nextOpening_ < openings_.size() && openings_[nextOpening_] < handed) ++nextOpening_;
  if (nextOpening_ == openings_.size()) return std::string_view::npos;
  return openings_[nextOpening_] - handed;
}

bool LogLines::viewRecord(ScanState& scan) {
  if (!haveRecords()) return false;
  scan.window.view(record(0));
  scan.opening = openingAhead() < length_;
  records_.remove_prefix(recordStride(length_));
  return true;
}

bool LogLines::viewLine(LineWindow& window) {
  std::string_view inBlock;
  if (!channels_.viewLine(channel_, inBlock)) return false;
  window.view(inBlock);
  return true;
}

// The whole records before the next opening, or all of them. Records lie in
// one block, so 32 bits hold their offsets (and divide faster).
RecordLines LogLines::passRecordsBeforeOpening() {
  if (!haveRecords()) return {};
  auto before = static_cast<uint32_t>(std::min(openingAhead(), records_.size()));
  std::size_t quiet = before / static_cast<uint32_t>(recordStride(length_));
  RecordLines passed{.start = records_.data(), .count = quiet, .length = length_};
  records_.remove_prefix(quiet * recordStride(length_));
  return passed;
}

}  // namespace venkalo
