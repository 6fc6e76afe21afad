// ReportStream: standard output as the report's text stream, with its column
// count and the 80-column rule for text pieces.
#pragma once

#include <string>
#include <string_view>

#include "textio/os_file.h"

namespace venkalo {

class ReportStream {
 public:
  static constexpr int kWidth = 80;
  // Bytes gathered before they go to the file.
  static constexpr std::size_t kBufferSize = 4096;

  // Writes to the open file `out`; with -1 the bytes are only kept (see
  // bytes()).
  explicit ReportStream(FileHandle out = -1);
  ~ReportStream();  // flushes

  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  // From here on the bytes go to the open file `out` (with -1 they are only
  // kept); set before the first byte is written.
  void setOutput(FileHandle out) { out_ = out; }

  // A text piece: a line end first when the column is not 0 and the piece
  // would pass column 80. The piece itself is never broken.
  void writePiece(std::string_view piece);
  // A formatted number field: never starts a new line.
  void writeField(std::string_view field);
  // CR LF; the column goes back to 0.
  void endLine();
  // Hands what is gathered to the file: short writes are continued. After a
  // write has failed nothing more is written, so the file holds a prefix of
  // the report; the stream itself never fails.
  void flush();

  // Whether a write to the file has failed, and why.
  bool failed() const { return failure_ != OsReason::kNone; }
  OsReason failure() const { return failure_; }

  // Characters written since the last line end, every byte counting as one.
  int column() const { return column_; }
  // Everything written so far (kept only without an output file).
  const std::string& bytes() const { return kept_; }

 private:
  void put(std::string_view text);

  FileHandle out_;
  std::string kept_;     // without a file
  std::string pending_;  // gathered for the file
  int column_ = 0;
  OsReason failure_ = OsReason::kNone;
};

}  // namespace venkalo
