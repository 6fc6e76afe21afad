// ReportStream: standard output as the report's text stream, with its column
// count and the 80-column rule for text pieces.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace venkalo {

class ReportStream {
 public:
  static constexpr int kWidth = 80;

  // Writes to `out`; with nullptr the bytes are only kept (see bytes()).
  explicit ReportStream(std::FILE* out = nullptr);
  ~ReportStream();  // flushes

  ReportStream(const ReportStream&) = delete;
  ReportStream& operator=(const ReportStream&) = delete;

  // A text piece: a line end first when the column is not 0 and the piece
  // would pass column 80. The piece itself is never broken.
  void writePiece(std::string_view piece);
  // A formatted number field: never starts a new line.
  void writeField(std::string_view field);
  // CR LF; the column goes back to 0.
  void endLine();
  void flush();

  // Characters written since the last line end, every byte counting as one.
  int column() const { return column_; }
  // Everything written so far (kept only without an output file).
  const std::string& bytes() const { return kept_; }

 private:
  void put(std::string_view text);

  std::FILE* out_;
  std::string kept_;
  int column_ = 0;
};

}  // namespace venkalo
