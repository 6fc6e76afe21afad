/*
 * Checks line building, record layout and the path to a file. A sink without a file is read
 * through held(); a sink with one is read back from a temporary file, and a device that refuses
 * writes shows that errors surface as exceptions.
 */
#include "log_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace venkalo {
namespace {

std::string padded(const std::string& text) {
  return text + std::string(kLineWidth - text.size(), ' ') + "\r\n";
}

TEST(LineTextTest, JoinsPiecesAndCutsAtTheLineWidth) {
  LineText line;
  line << "Minutes Used: " << 15L << " " << -3L;
  EXPECT_EQ(line.view(), "Minutes Used: 15 -3");

  LineText longLine;
  // The 60 letters leave room for two of "bcd"; after that the number adds nothing.
  longLine << std::string(60, 'a') << "bcd" << 12345L;
  EXPECT_EQ(longLine.view(), std::string(60, 'a') + "bc");
}

TEST(LogSinkTest, RecordsArePaddedOrCutToSixtyFourBytes) {
  struct Case {
    std::string text;
    std::string record;
  };
  const Case cases[] = {
      {"abc", padded("abc")},
      {"", padded("")},
      {std::string(62, 'x'), std::string(62, 'x') + "\r\n"},
      {std::string(62, 'x') + "yz", std::string(62, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    LogSink sink(nullptr);
    sink.record(c.text);
    EXPECT_EQ(sink.held(), c.record) << c.text;
    EXPECT_EQ(sink.bytes(), kRecordSize);
  }
}

// More records than one block: the file receives every byte, in order.
TEST(LogSinkTest, FileGetsEveryRecordAcrossBlocks) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int count = 40000;  // 2.5 MB, more than two blocks
  LogSink sink(file);
  for (int i = 0; i < count; ++i) sink.record(std::to_string(i));
  // 40000 records are two blocks of 16384 and 7232 more, which only this call writes.
  sink.flush();
  EXPECT_EQ(sink.bytes(), std::uint64_t{count} * kRecordSize);

  std::string all(count * kRecordSize, '\0');
  std::rewind(file);
  ASSERT_EQ(std::fread(all.data(), 1, all.size(), file), all.size());
  EXPECT_EQ(std::fgetc(file), EOF);
  // 16383 is the last record of the first block and 16384 the first of the second.
  for (int i : {0, 1, 16383, 16384, count - 1})
    EXPECT_EQ(all.substr(i * kRecordSize, kRecordSize), padded(std::to_string(i))) << i;
  std::fclose(file);
}

TEST(LogSinkTest, FailedWriteThrows) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  // Without a stdio buffer the error shows in fwrite itself; otherwise one small record could be
  // accepted and fail only later.
  std::setvbuf(full, nullptr, _IONBF, 0);
  LogSink sink(full);
  sink.record("Opened Door (LORD) at 19:05");
  EXPECT_THROW(sink.flush(), std::runtime_error);
  std::fclose(full);
}

}  // namespace
}  // namespace venkalo
