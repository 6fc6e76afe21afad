/*
 * Counts columns for pieces, fields and line ends alike in put, which keeps the bytes when there
 * is no file and otherwise gathers them until flush hands them on.
 */
#include "report/report_stream.h"

#include <cstddef>

namespace venkalo {

ReportStream::ReportStream(FileHandle out) : out_(out) {}

ReportStream::~ReportStream() { flush(); }

void ReportStream::writePiece(std::string_view piece) {
  std::size_t end = static_cast<std::size_t>(column_) + piece.size();
  if (column_ != 0 && end > static_cast<std::size_t>(kWidth)) endLine();
  put(piece);
}

void ReportStream::writeField(std::string_view field) { put(field); }

void ReportStream::endLine() {
  put("\r\n");
  // Must follow put, which has just counted CR and LF as two columns.
  column_ = 0;
}

// A write that stores nothing counts as failed: the disk is full.
void ReportStream::flush() {
  if (out_ < 0) return;
  std::string_view rest = pending_;
  while (!rest.empty() && !failed()) {
    std::size_t count = 0;
    OsAnswer answer = osFiles().write(out_, rest.data(), rest.size(), count);
    if (!answer.done()) {
      failure_ = answer.absent() ? OsReason::kOther : answer.reason;
    } else if (count == 0) {
      failure_ = OsReason::kNoSpace;
    }
    // A failed write removes nothing; the loop ends because failure_ is now set.
    rest.remove_prefix(answer.done() ? count : 0);
  }
  // After a failure this drops the unwritten rest, and put gathers no more.
  pending_.clear();
}

void ReportStream::put(std::string_view text) {
  column_ += static_cast<int>(text.size());
  if (out_ < 0) {
    kept_.append(text);
  } else if (!failed()) {
    pending_.append(text);
    if (pending_.size() >= kBufferSize) flush();
  }
}

}  // namespace venkalo
