#include "report/report_stream.h"

#include <cstddef>

namespace venkalo {

ReportStream::ReportStream(std::FILE* out) : out_(out) {}

ReportStream::~ReportStream() { flush(); }

void ReportStream::writePiece(std::string_view piece) {
  std::size_t end = static_cast<std::size_t>(column_) + piece.size();
  if (column_ != 0 && end > static_cast<std::size_t>(kWidth)) endLine();
  put(piece);
}

void ReportStream::writeField(std::string_view field) { put(field); }

void ReportStream::endLine() {
  put("\r\n");
  column_ = 0;
}

// A failed write or flush is not reported: the report phase never fails.
void ReportStream::flush() {
  if (out_ != nullptr) std::fflush(out_);
}

void ReportStream::put(std::string_view text) {
  if (out_ != nullptr) {
    std::fwrite(text.data(), 1, text.size(), out_);
  } else {
    kept_.append(text);
  }
  column_ += static_cast<int>(text.size());
}

}  // namespace venkalo
