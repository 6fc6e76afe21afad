#include "scan/log_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scan/line_text.h"
#include "textio/run_error.h"
#include "testing/scratch_directory.h"

namespace venkalo {
namespace {

using namespace std::string_literals;

constexpr int kChannel = 1;

std::string records(std::size_t count, std::size_t length, char fill = 'r') {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += std::string(length, fill) + "\r\n";
  return bytes;
}

// A line of the records' length, so that it stands among them.
const std::string kOpening = "05-06-26 (DOORS) OPENED DOOR (TRADEWARS) AT 10:00\r\n";
const std::size_t kLength = kOpening.size() - 2;
// The same with its phrase at the start, right after the record before it.
const std::string kOpeningFirst = "OPENED DOOR (TRADEWARS) AT 10:00" + std::string(kLength - 32, '.') + "\r\n";
// The same with the phrase twice.
const std::string kOpeningTwice = "OPENED DOOR (A) opened door (B) AT 10:00" + std::string(kLength - 40, '.') + "\r\n";

const struct LogCase {
  const char* what;
  std::string bytes;
} kLogs[] = {
    {"records after a first line", "HEAD\r\n" + records(40, 12)},
    {"records broken by other lengths", "HEAD\r\n" + records(5, 12) + "longer line\r\n" + records(5, 7)},
    {"an opening among records", "HEAD\r\n" + records(6, kLength) + kOpening + records(6, kLength)},
    {"an opening at the start of a record", "HEAD\r\n" + records(3, kLength) + kOpeningFirst + records(2, kLength)},
    {"two openings in one record", "HEAD\r\n" + records(2, kLength) + kOpeningTwice + records(2, kLength)},
    {"openings in records one after another",
     "HEAD\r\n" + kOpening + kOpeningTwice + kOpeningFirst + records(1, kLength) + kOpening},
    {"a block with a NUL is read", "HEAD\r\n" + records(4, 9) + "\0x\r\n"s + records(3, 9)},
    {"records across a block boundary",
     "HEAD\r\n" + records(ChannelTable::kBlockSize / 20 + 50, 18)},
    {"LFs and lone CRs", "A\nB\r\nC\rD\r\n\n\rE\r\n"},
};

// The lines of the file LOG as the channel's reads give them, one by one.
std::vector<std::string> linesRead() {
  ChannelTable channels;
  channels.openForInput(kChannel, "LOG", Sharing::kPlain);
  std::vector<std::string> lines;
  for (std::string line; channels.readLine(kChannel, line);) lines.push_back(line);
  return lines;
}

class LogLinesTest : public ::testing::Test {
 protected:
  void put(const std::string& bytes) { std::ofstream("LOG", std::ios::binary) << bytes; }

  test::ScratchDirectory scratch_;
  ChannelTable channels_;
  ScanState scan_;
};

// Whichever way each line comes (a record, a view, a read), the lines and
// the window are those of plain reads, and a known opening is the truth.
// The same when the records before each opening are passed at once, as the
// scanner does with no door open: no passed record holds an opening.
TEST_F(LogLinesTest, GivesTheLinesThatReadsGive) {
  for (bool passing : {false, true}) {
    for (const LogCase& c : kLogs) {
      SCOPED_TRACE(std::string(c.what) + (passing ? ", passing records" : ""));
      put(c.bytes);
      std::vector<std::string> expected = linesRead();
      channels_.openForInput(kChannel, "LOG", Sharing::kPlain);
      LogLines lines(channels_, kChannel);
      std::vector<std::string> given;
      for (;;) {
        RecordLines passed = passing ? lines.passRecordsBeforeOpening() : RecordLines{};
        for (std::size_t i = 0; i < passed.count; ++i) {
          given.emplace_back(passed.line(i));
          EXPECT_FALSE(holdsDoorOpening(passed.line(i))) << "line " << given.size();
        }
        scan_.window.shift();
        if (!lines.readInto(scan_)) break;
        std::string_view line = scan_.window.current();
        given.emplace_back(line);
        if (given.size() > 1 && passed.count == 0) {
          ASSERT_EQ(scan_.window.previous(), given[given.size() - 2]);
        }
        if (scan_.opening) {
          EXPECT_EQ(*scan_.opening, holdsDoorOpening(line)) << "line " << given.size();
        }
      }
      EXPECT_EQ(given, expected);
      // The read at the end left the last line read current.
      ASSERT_FALSE(given.empty());
      if (!passing) {
        EXPECT_EQ(scan_.window.current(), given.back());
      }
      channels_.closeChannel(kChannel);
    }
  }
}

// Passed records stop before the opening, and nothing is lost or given twice.
TEST_F(LogLinesTest, PassedRecordsStopBeforeTheOpening) {
  put("HEAD\r\n" + records(6, kLength) + kOpening + records(3, kLength));
  channels_.openForInput(kChannel, "LOG", Sharing::kPlain);
  LogLines lines(channels_, kChannel);
  scan_.window.shift();
  EXPECT_TRUE(lines.readInto(scan_));
  EXPECT_EQ(scan_.window.current(), "HEAD");
  RecordLines passed = lines.passRecordsBeforeOpening();
  ASSERT_EQ(passed.count, 6u);
  EXPECT_EQ(passed.line(5), std::string(kLength, 'r'));
  scan_.window.shift();
  EXPECT_TRUE(lines.readInto(scan_));
  EXPECT_EQ(std::string(scan_.window.current()) + "\r\n", kOpening);
  EXPECT_EQ(scan_.opening, std::optional<bool>(true));
  EXPECT_EQ(lines.passRecordsBeforeOpening().count, 3u);
}

// After keepViews the window's lines outlive the channel and its block.
TEST_F(LogLinesTest, KeptViewsOutliveTheChannel) {
  put("HEAD\r\n" + records(4, 10, 'a') + records(1, 10, 'b'));
  channels_.openForInput(kChannel, "LOG", Sharing::kPlain);
  LogLines lines(channels_, kChannel);
  for (int i = 0; i < 6; ++i) {
    scan_.window.shift();
    EXPECT_TRUE(lines.readInto(scan_));
  }
  lines.keepViews(scan_);
  EXPECT_FALSE(scan_.opening.has_value());
  channels_.closeChannel(kChannel);
  put(std::string(200, 'x'));
  EXPECT_EQ(scan_.window.current(), std::string(10, 'b'));
  EXPECT_EQ(scan_.window.previous(), std::string(10, 'a'));
  EXPECT_EQ(scan_.window.secondPrevious(), std::string(10, 'a'));
}

}  // namespace
}  // namespace venkalo
