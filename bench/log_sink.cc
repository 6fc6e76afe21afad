/*
 * Cuts or pads line texts into fixed records and gathers them in a string, which goes to the file
 * in blocks. What is left below a full block reaches the file only through a last flush() by the
 * caller.
 */
#include "log_sink.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace venkalo {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
}

LineText& LineText::operator<<(std::string_view text) {
  // length_ never passes kLineWidth, so the subtraction cannot wrap; a full line takes zero bytes.
  std::size_t n = std::min(text.size(), kLineWidth - length_);
  std::memcpy(text_ + length_, text.data(), n);
  length_ += n;
  return *this;
}

LineText& LineText::operator<<(long number) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return *this << std::string_view(digits, end - digits);
}

LogSink::LogSink(std::FILE* file) : file_(file) {
  // A block is 16384 whole records, so the string stays within this reservation.
  if (file_ != nullptr) buffer_.reserve(kBlockSize + kRecordSize);
}

void LogSink::record(std::string_view text) {
  std::size_t n = std::min(text.size(), kLineWidth);
  buffer_.append(text.data(), n);
  buffer_.append(kLineWidth - n, ' ');
  buffer_.append("\r\n", 2);
  bytes_ += kRecordSize;
  if (file_ != nullptr && buffer_.size() >= kBlockSize) flush();
}

void LogSink::flush() {
  if (file_ == nullptr || buffer_.empty()) return;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
    throw std::runtime_error("cannot write the caller log");
  buffer_.clear();
}

}  // namespace venkalo
