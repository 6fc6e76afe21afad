// LogLines: the scanner's line source - the lines of the log on one input
// channel, put one at a time into the scan's window; it alone keeps views valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scan/caller_log.h"
#include "textio/file_channel.h"
#include "textio/record_span.h"

namespace venkalo {

// Records back to back, each `length` bytes followed by its line end, one
// record's start `stride` bytes from the next's.
struct RecordLines {
  const char* start = nullptr;
  std::size_t count = 0;
  std::size_t length = 0;
  std::size_t stride = recordStride(0);

  // Only for an index below count.
  std::string_view line(std::size_t index) const {
    return std::string_view(start + index * stride, length);
  }
};

// Records are viewed in the channel's block at once and given out
// one line at a time, searched for the door opening as a whole; any other
// line that lies whole in the block is viewed alone; the rest are read. A
// view lasts only until the channel's next read or close, so LogLines has
// the window keep copies of its viewed lines before each read (keepViews).
class LogLines {
 public:
  LogLines(ChannelTable& channels, int channel) : channels_(channels), channel_(channel) {}

  // The next line becomes the window's current line; scan.opening tells
  // whether it holds the door opening when that is known already. After a
  // failed read the current line is the last one read, as if the read had
  // not touched it.
  void readInto(ScanState& scan) {
    if (!viewRecord(scan)) readIntoFallback(scan);
  }
  // The records before the next door opening among those viewed, given out
  // at once (none when no records are viewed), at most `most` of them.
  RecordLines passRecordsBeforeOpening(std::size_t most = SIZE_MAX);
  // The window keeps copies of its viewed lines: the channel may go.
  void keepViews(ScanState& scan);

 private:
  // The fast path: the next of the records viewed, when there is one.
  bool viewRecord(ScanState& scan) {
    if (!haveRecords()) return false;
    scan.window.view(std::string_view(records_.data(), length_));
    bool opening = openingRecords_[nextOpening_] == nextRecord_;
    scan.opening = opening;
    nextOpening_ += opening ? 1 : 0;
    ++nextRecord_;
    records_.remove_prefix(stride_);
    return true;
  }
  bool haveRecords() { return !records_.empty() || viewNewRecords(); }
  bool viewNewRecords();
  void readIntoFallback(ScanState& scan);
  bool viewLine(LineWindow& window);

  ChannelTable& channels_;
  int channel_;
  std::string_view records_;  // the records viewed last not given out yet
  std::size_t length_ = 0;    // of each record's line
  std::size_t stride_ = 0;    // from one record's start to the next's
  // Records are numbered from the first of those viewed last.
  uint32_t nextRecord_ = 0;   // the number of the next one given out
  // The numbers of those holding an opening, each once, in order, then the
  // number after the last record: no record is compared past its end.
  std::vector<uint32_t> openingRecords_{0};
  std::size_t nextOpening_ = 0;  // the first of openingRecords_ not passed
  std::vector<std::size_t> openings_;  // offsets of each opening in them
};

}  // namespace venkalo
