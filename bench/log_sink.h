// How generated caller-log lines reach the disk: LineText builds the text of
// one line, LogSink stores it as a 64-byte record and writes records in blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace venkalo {

inline constexpr std::size_t kLineWidth = 62;   // text of a record
inline constexpr std::size_t kRecordSize = 64;  // text, CR, LF

// The text of one line; whatever passes the line width is cut, as the board
// does with long texts.
class LineText {
 public:
  LineText& operator<<(std::string_view text);
  LineText& operator<<(long number);
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[kLineWidth];
  std::size_t length_ = 0;
};

class LogSink {
 public:
  // Writes to `file` in large blocks; with nullptr every record is kept.
  explicit LogSink(std::FILE* file);
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Appends `text`, cut or padded with blanks to 62 characters, and CR LF.
  void record(std::string_view text);
  // Writes the held block out; throws std::runtime_error when the write fails.
  void flush();

  std::uint64_t bytes() const { return bytes_; }
  // Every record so far, when there is no file.
  const std::string& held() const { return buffer_; }

 private:
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t bytes_ = 0;
};

}  // namespace venkalo
