#include "textio/file_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textio/run_error.h"
#include "testing/channel_fixture.h"

namespace venkalo {
namespace {

using namespace std::string_literals;
using namespace test;

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lines of at most 1000 bytes, each ended by CR LF, that fill a file up to
// `offset` (at least 2), so that a short line of its own starts there.
Lines fillerLines(std::size_t offset) {
  Lines lines;
  for (; offset > 1002 + 2; offset -= 1002) lines.emplace_back(1000, 'F');
  lines.emplace_back(offset - 2, 'F');
  return lines;
}

std::string filledTo(std::size_t offset) {
  std::string bytes;
  for (const std::string& line : fillerLines(offset)) bytes += line + "\r\n";
  return bytes;
}

class LineReaderTest : public test::ChannelTest {};

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // then a read fails with 62
};

const LineCase kLineCases[] = {
    {"CR LF ends a line", "A\r\nB\r\n", {"A", "B"}},
    {"nothing is trimmed or taken apart", "  A,\"B\" \tC  \r\n", {"  A,\"B\" \tC  "}},
    {"LF-only line ends stay in the line", "A\nB\nC\rD", {"A\nB\nC", "D"}},
    {"LFs and no CR at all", "A\nB\n", {"A\nB\n"}},
    {"a CR directly after LFs stays", "A\n\rB\rC", {"A\n\rB", "C"}},
    {"a NUL between LF and CR changes nothing", "A\n\0\rB\rC"s, {"A\n\rB", "C"}},
    {"a second CR after an LF ends the line", "A\n\r\rB", {"A\n\r", "B"}},
    {"a CR alone ends the line", "A\rB", {"A", "B"}},
    {"empty lines", "A\r\n\r\n\r\nB", {"A", "", "", "B"}},
    {"a CR as the last byte", "\r", {""}},
    {"a last line without CR LF", "A\r\nLAST", {"A", "LAST"}},
    {"blanks up to the end are a line", "   ", {"   "}},
    {"NUL bytes vanish", "A\0B\r\n\0\0"s, {"AB"}},
    {"only NUL bytes are no line", "\0\0"s, {}},
    {"0x1A ends the file", "A\r\nB\x1A" "C\r\nD", {"A", "B"}},
    {"0x1A at the start of a line", "A\r\n\x1A", {"A"}},
    {"an empty file", "", {}},
    {"a CR at the block end, its LF in the next block",
     filledTo(kBlock - 11) + "LLLLLLLLLL\r\nNEXT", fillerLines(kBlock - 11) + Lines{"LLLLLLLLLL", "NEXT"}},
    {"a short line whose CR ends the block, its LF in the next",
     filledTo(kBlock - 4) + "LLL\r\nNEXT\r\n", fillerLines(kBlock - 4) + Lines{"LLL", "NEXT"}},
    {"a short line whose CR ends the block, no LF after it",
     filledTo(kBlock - 4) + "LLL\rNEXT\r\n", fillerLines(kBlock - 4) + Lines{"LLL", "NEXT"}},
    {"an LF at the block end, a CR in the next block",
     filledTo(kBlock - 11) + "LLLLLLLLLL\n\rZ\r\n", fillerLines(kBlock - 11) + Lines{"LLLLLLLLLL\n\rZ"}},
    // A line keeps kLongestText bytes; the rest of it is read and dropped.
    {"a line of the longest length", std::string(kLongestText, 'W') + "\r\nEND",
     {std::string(kLongestText, 'W'), "END"}},
    {"a longer line that lies whole in one block, after the first",
     "A\r\n" + std::string(40000, 'W') + "\r\nEND\r\n", {"A", std::string(kLongestText, 'W'), "END"}},
    {"a line longer than three blocks",
     std::string(3 * kBlock + 17, 'W') + "\r\nEND\r\n", {std::string(kLongestText, 'W'), "END"}},
    {"a long line's LFs and NULs: NULs are not counted, LFs are",
     std::string(kLongestText - 1, 'W') + "\0\0\n\n\rX\rEND"s,
     {std::string(kLongestText - 1, 'W') + "\n", "END"}},
    {"a long line without a line end", "A\r\n" + std::string(2 * kBlock, 'W'),
     {"A", std::string(kLongestText, 'W')}},
    {"code page 437 bytes around the line ends", "\xC9\xCD\xBB\xFF\x80\x9A\r\n\xB3 \xB3\r\n",
     {"\xC9\xCD\xBB\xFF\x80\x9A", "\xB3 \xB3"}},
    {"control bytes that need no care, at a word's edge", "ABCDEFG\tH\x1B\x01\x19\r\n",
     {"ABCDEFG\tH\x1B\x01\x19"}},
};

// `count` lines of `length` bytes each, ended by CR LF, as in a log of
// fixed-length records.
std::string records(int count, std::size_t length) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += std::string(length, 'r') + "\r\n";
  return bytes;
}

std::vector<std::string> recordLines(int count, std::size_t length) {
  return std::vector<std::string>(static_cast<std::size_t>(count), std::string(length, 'r'));
}

// After two records of 62 bytes, 256 more whose own CRs and 256 CRs inside
// them all fall in one byte lane of the vectors: 512 lines, though a
// count of CRs that let a lane wrap at 256 would see one per record.
LineCase recordsWithCrsInOneLane() {
  std::string fifteen(15, 'r');
  std::string threeCrs =
      std::string(14, 'r') + "\r" + fifteen + "\r" + fifteen + "\r" + fifteen + "\r\n";
  std::string oneCr = std::string(14, 'r') + "\r" + std::string(47, 'r') + "\r\n";
  LineCase c{"records with CRs in one byte lane", records(2, 62), recordLines(2, 62)};
  for (int i = 0; i < 64; ++i) {
    c.bytes += threeCrs;
    c.lines = c.lines + std::vector<std::string>{std::string(14, 'r'), std::string(15, 'r'),
                                                 std::string(15, 'r'), std::string(15, 'r')};
  }
  for (int i = 0; i < 64; ++i) {
    c.bytes += oneCr;
    c.lines = c.lines + std::vector<std::string>{std::string(14, 'r'), std::string(47, 'r')};
  }
  c.bytes += records(128, 62);
  c.lines = c.lines + recordLines(128, 62);
  return c;
}

// Lines of one length are taken without a search once two have been read;
// a line among them that breaks the pattern must still read by the rules.
const LineCase kRecordCases[] = {
    {"records only", records(40, 8), recordLines(40, 8)},
    {"empty records", records(40, 0), recordLines(40, 0)},
    {"a record with an LF before its CR goes on over the next",
     records(5, 8) + "rrrrrrr\n\r\n" + records(5, 8),
     recordLines(5, 8) + std::vector<std::string>{"rrrrrrr\n\r\nrrrrrrrr"} + recordLines(4, 8)},
    {"a record with a CR inside", records(5, 8) + "rrr\rrrrr\r\n" + records(5, 8),
     recordLines(5, 8) + std::vector<std::string>{"rrr", "rrrr"} + recordLines(5, 8)},
    // The run starts after two lines, at byte 20; its second piece of 240
    // bytes starts with the first byte of line 26.
    {"a record that starts with a CR where a counted piece starts",
     records(26, 8) + "\rrrrrrrr\r\n" + records(30, 8),
     recordLines(26, 8) + std::vector<std::string>{"", "rrrrrrr"} + recordLines(30, 8)},
    {"a record ended by a CR alone", records(5, 8) + "rrrrrrrr\r" + records(5, 8),
     recordLines(11, 8)},
    {"a record of another length", records(5, 8) + "rrrrrrrrr\r\n" + records(5, 8),
     recordLines(5, 8) + recordLines(1, 9) + recordLines(5, 8)},
    recordsWithCrsInOneLane(),
};

// A file whose first 64 KiB hold an LF and no CR, as the line rules see it
// when it is read with Unix line ends: a CR directly before an LF dropped,
// each LF made CR LF. Any other file as it stands.
std::string asReadWithUnixLines(const std::string& bytes) {
  std::string_view probe = std::string_view(bytes).substr(0, 65536);
  if (probe.find('\n') == std::string_view::npos || probe.find('\r') != std::string_view::npos) {
    return bytes;
  }
  std::string converted;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\n') converted += '\r';
    converted += bytes[i];
  }
  return converted;
}

std::vector<std::string> readAllLines(ChannelTable& channels) {
  std::vector<std::string> lines;
  for (;;) {
    std::string line = "before";
    if (errorOf([&] { channels.readLine(1, line); }) == kInputPastEnd) break;
    lines.push_back(line);
  }
  return lines;
}

// A channel that reads its items with Unix line ends reads its lines as
// they stand all the same.
TEST_F(LineReaderTest, ReadLine) {
  std::vector<LineCase> cases(std::begin(kLineCases), std::end(kLineCases));
  cases.insert(cases.end(), std::begin(kRecordCases), std::end(kRecordCases));
  for (const LineCase& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kShared);
    std::string line = "before";
    for (const std::string& expected : c.lines) {
      channels_.readLine(1, line);
      EXPECT_TRUE(sameBytes(line, expected)) << c.what;
    }
    std::string kept = line;
    EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd) << c.what;
    EXPECT_TRUE(sameBytes(line, kept)) << c.what << ": the failed read changed the line";
    channels_.closeChannel(1);
  }
}

// The same files, and files with LF line ends, read with Unix line ends
// where the first 64 KiB say so: the lines of the file made CR LF.
TEST_F(LineReaderTest, ReadLineWithUnixLineEnds) {
  std::vector<LineCase> cases(std::begin(kLineCases), std::end(kLineCases));
  cases.insert(cases.end(), std::begin(kRecordCases), std::end(kRecordCases));
  // A line of a whole block passes the first 64 KiB; it keeps its first
  // kLongestText bytes, as every line does.
  const std::string unixStart = "A\n" + std::string(kBlock, 'L') + "\n";
  const std::vector<std::string> unixLines = {"A", std::string(kLongestText, 'L')};
  const LineCase unixCases[] = {
      {"LF line ends", "A\nB\n\nC", {"A", "B", "", "C"}},
      {"an LF first", "\nA\n", {"", "A"}},
      {"a CR in the first 64 KiB: read as it stands", "A\nB\r\nC\n", {"A\nB", "C\n"}},
      {"past the first 64 KiB: a CR before an LF is dropped, a lone CR ends a line",
       unixStart + "X\r\nY\rZ\n", unixLines + std::vector<std::string>{"X", "Y", "Z"}},
      {"a NUL between CR and LF keeps the CR", unixStart + "X\r\0\nY"s,
       unixLines + std::vector<std::string>{"X", "", "Y"}},
      {"a CR LF whose LF starts the next block",
       unixStart + std::string(kBlock - 4, 'M') + "\r\nB\n",
       unixLines + std::vector<std::string>{std::string(kLongestText, 'M'), "B"}},
      {"an LF as the block's last byte", "A\n" + std::string(kBlock - 3, 'L') + "\nB\n",
       {"A", std::string(kLongestText, 'L'), "B"}},
      {"0x1A ends the file", "A\nB\x1A" "C\n", {"A", "B"}},
  };
  cases.insert(cases.end(), std::begin(unixCases), std::end(unixCases));
  for (const LineCase& c : cases) {
    put("LOG", c.bytes);
    put("CRLF", asReadWithUnixLines(c.bytes));
    channels_.openForInput(1, "CRLF", Sharing::kShared);
    std::vector<std::string> expected = readAllLines(channels_);
    channels_.closeChannel(1);
    channels_.openForInput(1, "LOG", Sharing::kShared, LineEnds::kUnixIfFound);
    EXPECT_EQ(readAllLines(channels_), expected) << c.what;
    channels_.closeChannel(1);
  }
  for (const LineCase& c : unixCases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kShared, LineEnds::kUnixIfFound);
    EXPECT_EQ(readAllLines(channels_), c.lines) << c.what;
    channels_.closeChannel(1);
  }
}

// The channel notes that it cut a line, for the run to tell once per file.
TEST_F(LineReaderTest, ACutLineIsNoted) {
  const std::pair<std::string, bool> cases[] = {
      {std::string(kLongestText, 'W') + "\r\nA\r\n", false},
      {std::string(kLongestText, 'W') + "\0\r\n"s, false},
      {"A\r\n" + std::string(kLongestText + 1, 'W') + "\r\nB\r\n", true},
      {std::string(kLongestText, 'W') + "\n\r\n", true},
  };
  for (const auto& [bytes, cut] : cases) {
    put("LOG", bytes);
    channels_.openForInput(1, "LOG", Sharing::kShared);
    std::string line;
    EXPECT_EQ(errorOf([&] {
                for (;;) channels_.readLine(1, line);
              }),
              kInputPastEnd);
    EXPECT_EQ(channels_.cutLongText(1), cut) << bytes.size();
    channels_.closeChannel(1);
  }
}

// An item read between lines leaves the rest of its line to the next read.
TEST_F(LineReaderTest, ItemsBetweenRecordLines) {
  put("LOG", records(4, 8) + "AB,CDEFG\r\n" + records(4, 8));
  channels_.openForInput(1, "LOG", Sharing::kPlain);
  std::string line;
  for (int i = 0; i < 4; ++i) channels_.readLine(1, line);
  EXPECT_EQ(channels_.readItem<std::string>(1), "AB");
  channels_.readLine(1, line);
  EXPECT_TRUE(sameBytes(line, "CDEFG"));
  channels_.readLine(1, line);
  EXPECT_TRUE(sameBytes(line, "rrrrrrrr"));
  channels_.closeChannel(1);
}

TEST_F(LineReaderTest, ReadLineFromEveryOffsetOfAWord) {
  // Each byte that needs care at each position of an eight-byte word.
  for (char control : {'\r', '\n', '\0', '\x1A'}) {
    for (std::size_t at = control == '\x1A' ? 1 : 0; at < 16; ++at) {
      std::string bytes = std::string(at, 'x') + control + "yz\r\n";
      put("LOG", bytes);
      channels_.openForInput(1, "LOG", Sharing::kPlain);
      std::string line;
      channels_.readLine(1, line);
      std::string expected = std::string(at, 'x');
      if (control == '\n') expected += "\nyz";
      if (control == '\0') expected += "yz";
      EXPECT_TRUE(sameBytes(line, expected)) << shown(bytes);
      channels_.closeChannel(1);
    }
  }
}

// The lines of `bytes` by the line rules, taken one byte at a time: NUL
// vanishes, 0x1A ends the file, a CR ends a line unless it directly follows
// LFs, and an LF directly after the ending CR goes with it. A line keeps
// its first kLongestText bytes.
std::vector<std::string> linesByTheRules(const std::string& bytes) {
  const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
  std::size_t at = 0;
  auto take = [&]() -> int {
    while (at < end) {
      char c = bytes[at++];
      if (c != '\0') return static_cast<unsigned char>(c);
    }
    return -1;
  };
  std::vector<std::string> lines;
  for (int c = take(); c != -1; c = take()) {
    std::string line;
    bool afterLf = false;
    for (; c != -1 && !(c == '\r' && !afterLf); c = take()) {
      if (line.size() < kLongestText) line += static_cast<char>(c);
      afterLf = c == '\n';
    }
    std::size_t before = at;
    if (c == '\r' && take() != '\n') at = before;
    lines.push_back(line);
  }
  return lines;
}

// Blocks of plain CR LF lines and blocks spoilt by bytes that need care, with
// lines across block ends and at times a 0x1A. The lines are of random
// length, some longer than a block, or all of one length as in a log of
// fixed-length records, whose spoilt lines then keep that length.
std::string mixedLog(std::mt19937& random, bool fixedLength) {
  static const std::string kSpoilers[] = {"\n", "\r", "\0"s, "\n\r", "\r\r", "\n\0\r"s};
  std::uniform_int_distribution<int> length(0, 90);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> spoiler(0, std::size(kSpoilers) - 1);
  const auto oneLength = static_cast<std::size_t>(length(random));
  std::string bytes;
  bool spoilt = false;
  for (std::size_t block = 0; bytes.size() < 6 * kBlock;) {
    if (bytes.size() / kBlock != block) {
      block = bytes.size() / kBlock;
      spoilt = percent(random) < 50;
    }
    int n = percent(random) == 0 ? static_cast<int>(kBlock) + length(random) : length(random);
    std::string line(fixedLength ? oneLength : static_cast<std::size_t>(n), 'x');
    const std::string& spoiling = kSpoilers[spoiler(random)];
    if (spoilt && percent(random) < 2 && fixedLength && !line.empty()) {
      line[static_cast<std::size_t>(n) % line.size()] = spoiling[0];
    } else if (spoilt && percent(random) < 2 && !fixedLength) {
      line += spoiling;
    }
    if (!fixedLength) line.append(static_cast<std::size_t>(length(random) % 4), 'y');
    bytes += line + (spoilt && percent(random) < 3 ? "\r" : "\r\n");
  }
  std::uniform_int_distribution<std::size_t> lastBlocks(4 * kBlock, bytes.size());
  if (percent(random) < 30) bytes.insert(lastBlocks(random), "\x1A");
  return bytes;
}

// How a reader takes its lines: read only; viewed in the block when it can
// be; or, first of all, as runs of records taken at once.
enum class Taking { kRead, kViewed, kRecords };

// A reader that takes lines one way and counts those not read.
class Reader {
 public:
  Reader(ChannelTable& channels, Taking taking) : channels_(channels), taking_(taking) {}

  std::string next() {
    if (records_.empty() && taking_ == Taking::kRecords) {
      channels_.viewRecords(1, records_, length_, stride_);
    }
    if (!records_.empty()) {
      ++notRead_;
      std::string line(records_.substr(0, length_));
      EXPECT_EQ(records_.substr(length_, stride_ - length_), stride_ == length_ + 1 ? "\n" : "\r\n");
      records_.remove_prefix(stride_);
      return line;
    }
    std::string_view inBlock;
    if (taking_ != Taking::kRead && channels_.viewLine(1, inBlock)) {
      ++notRead_;
      return std::string(inBlock);
    }
    std::string line;
    channels_.readLine(1, line);
    return line;
  }
  int notRead() const { return notRead_; }

 private:
  ChannelTable& channels_;
  Taking taking_;
  std::string_view records_;
  std::size_t length_ = 0;
  std::size_t stride_ = 0;
  int notRead_ = 0;
};

// Lines taken straight from the block, copied, viewed or as records, must be
// the lines that the rules give.
TEST_F(LineReaderTest, LinesAgreeWithTheRulesOnMixedBlocks) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::string bytes = mixedLog(random, round % 2 == 1);
    put("LOG", bytes);
    std::vector<std::string> expected = linesByTheRules(bytes);
    for (Taking taking : {Taking::kRead, Taking::kViewed, Taking::kRecords}) {
      channels_.openForInput(1, "LOG", Sharing::kShared);
      Reader reader(channels_, taking);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sameBytes(reader.next(), expected[i]))
            << "round " << round << ", line " << i << ", taking " << static_cast<int>(taking);
      }
      EXPECT_EQ(errorOf([&] { reader.next(); }), kInputPastEnd);
      EXPECT_EQ(reader.notRead() > 0, taking != Taking::kRead) << "round " << round;
      channels_.closeChannel(1);
    }
  }
}

// A Unix log: mixed blocks with their CR LF made LF, and no CR in the first
// 64 KiB. Lines taken any way are those of the file made CR LF.
TEST_F(LineReaderTest, UnixLinesAgreeWithTheRulesOnMixedBlocks) {
  std::mt19937 random(11);
  for (int round = 0; round < 30; ++round) {
    std::string bytes = mixedLog(random, round % 2 == 1);
    std::string lfLog;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bool crBeforeLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      if (!crBeforeLf && !(bytes[i] == '\r' && lfLog.size() < kBlock)) lfLog += bytes[i];
    }
    if (round % 3 == 0) lfLog.insert(lfLog.size() / 2, "\r\n");  // a CR LF past the probe
    put("LOG", lfLog);
    std::vector<std::string> expected = linesByTheRules(asReadWithUnixLines(lfLog));
    for (Taking taking : {Taking::kRead, Taking::kViewed, Taking::kRecords}) {
      channels_.openForInput(1, "LOG", Sharing::kShared, LineEnds::kUnixIfFound);
      Reader reader(channels_, taking);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sameBytes(reader.next(), expected[i]))
            << "round " << round << ", line " << i << ", taking " << static_cast<int>(taking);
      }
      EXPECT_EQ(errorOf([&] { reader.next(); }), kInputPastEnd);
      EXPECT_EQ(reader.notRead() > 0, taking != Taking::kRead) << "round " << round;
      channels_.closeChannel(1);
    }
  }
}

// Records are taken up to the first line that breaks them; what follows is
// taken as the rules give it. In a Unix text file the records end with LF.
TEST_F(LineReaderTest, ViewRecordsStopsWhereTheRecordsEnd) {
  auto lf = [](int count, std::size_t length) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += std::string(length, 'r') + "\n";
    return bytes;
  };
  const std::string unixStart = "HEAD\n" + std::string(kBlock, 'L') + "\n";  // past the probe
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::size_t> takes;  // the lines in each take of records, 0: refused
    std::size_t ending = 2;          // of each record
  } cases[] = {
      {"one run after the first line", "HEAD\r\n" + records(9, 6), {0, 9}},
      {"a run broken by a longer line", "HEAD\r\n" + records(4, 6) + "rrrrrrr\r\n" + records(3, 6),
       {0, 4, 1, 3}},
      {"a line ended by a CR alone is no record", "HEAD\r\n" + records(2, 6) + "rrrrrr\r" + records(2, 6),
       {0, 2, 0, 2}},
      {"a block with a NUL gives none", "HEAD\r\n" + records(3, 6) + "\0"s, {0, 0, 0, 0}},
      {"LF: one run after the first line", "HEAD\n" + lf(9, 6), {0, 9}, 1},
      {"LF: a run broken by a longer line", "HEAD\n" + lf(4, 6) + "rrrrrrr\n" + lf(3, 6), {0, 4, 1, 3}, 1},
      {"LF: a run broken by a shorter line", "HEAD\n" + lf(4, 6) + "rrrrr\n" + lf(3, 6), {0, 4, 1, 3}, 1},
      {"LF: a CR LF among the records is no record", unixStart + lf(2, 6) + "rrrrrr\r\n" + lf(3, 6),
       {0, 0, 2, 0, 3}, 1},
      // The CR spoils the span it falls in: its records are taken one by one;
      // the byte after a lone CR is looked at and given back, so that line is read.
      {"LF: a lone CR inside a record", unixStart + lf(2, 6) + "rrr\rrr\n" + lf(3, 6),
       {0, 0, 1, 1, 0, 0, 3}, 1},
  };
  for (const auto& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kPlain, LineEnds::kUnixIfFound);
    std::vector<std::string> expected = linesByTheRules(asReadWithUnixLines(c.bytes));
    std::size_t line = 0;
    for (std::size_t take : c.takes) {
      std::string_view records;
      std::size_t length = 0;
      std::size_t stride = 0;
      bool taken = channels_.viewRecords(1, records, length, stride);
      ASSERT_EQ(taken, take > 0) << c.what << ": take at line " << line;
      if (!taken) {
        std::string read;
        channels_.readLine(1, read);
        EXPECT_TRUE(sameBytes(read, expected[line++])) << c.what;
        continue;
      }
      EXPECT_EQ(stride, length + c.ending) << c.what;
      EXPECT_EQ(records.size(), take * stride) << c.what << ": take at line " << line;
      for (; !records.empty(); records.remove_prefix(stride)) {
        EXPECT_TRUE(sameBytes(std::string(records.substr(0, length)), expected[line++])) << c.what;
      }
    }
    EXPECT_EQ(line, expected.size()) << c.what;
    channels_.closeChannel(1);
  }
}

// A view is given only for a line that needs no byte rule, and never reads
// a block: where it cannot be given, nothing is taken.
TEST_F(LineReaderTest, ViewLineLeavesWhatItCannotView) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<bool> viewed;  // for each line, read after a refused view
  } cases[] = {
      {"the first line of a block is read", "A\r\nB\r\n", {false, true}},
      {"a line without its line end in the block", "A\r\nB", {false, false}},
      {"a CR as the last byte of the block", "A\r\nB\r", {false, false}},
      {"a CR after an LF", "A\r\nB\n\rC\r\nD\r\n", {false, false, true}},
      {"a NUL anywhere in the block", "A\r\nB\r\nC\0\r\n"s, {false, false, false}},
      {"LFs inside a line", "A\r\nB\nC\r\nD\r\n", {false, true, true}},
  };
  for (const auto& c : cases) {
    put("LOG", c.bytes);
    channels_.openForInput(1, "LOG", Sharing::kPlain);
    std::vector<std::string> expected = linesByTheRules(c.bytes);
    ASSERT_EQ(expected.size(), c.viewed.size()) << c.what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      std::string_view inBlock;
      bool viewed = channels_.viewLine(1, inBlock);
      EXPECT_EQ(viewed, c.viewed[i]) << c.what << ": line " << i;
      std::string line(inBlock);
      if (!viewed) channels_.readLine(1, line);
      EXPECT_TRUE(sameBytes(line, expected[i])) << c.what << ": line " << i;
    }
    channels_.closeChannel(1);
  }
}

TEST_F(LineReaderTest, EndReachedStaysEvenWhenTheFileGrows) {
  put("LOG", "A\r\n");
  channels_.openForInput(1, "LOG", Sharing::kShared);
  std::string line;
  channels_.readLine(1, line);
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  append("LOG", "B\r\n");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  EXPECT_EQ(errorOf([&] { channels_.readItem<std::string>(1); }), kInputPastEnd);
  EXPECT_EQ(line, "A");
}

// A plain input sees what was written to it before its end was met; a
// shared one (a log its node writes) ends where it ended when it was
// opened, whatever is written to it meanwhile.
TEST_F(LineReaderTest, GrowthBeforeTheEndIsSeenUnlessShared) {
  for (Sharing sharing : {Sharing::kPlain, Sharing::kShared}) {
    SCOPED_TRACE(sharing == Sharing::kShared ? "shared" : "plain");
    put("LOG", "A\r\n");
    channels_.openForInput(1, "LOG", sharing);
    append("LOG", "B\r\n");
    std::string line;
    channels_.readLine(1, line);
    EXPECT_EQ(line, "A");
    if (sharing == Sharing::kPlain) {
      channels_.readLine(1, line);
      EXPECT_EQ(line, "B");
    } else {
      EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
    }
    channels_.closeChannel(1);
  }
}

// ---- A part of a file ------------------------------------------------------

// A part read from an offset to a limit gives exactly the lines of a file
// that holds just those bytes, whichever way they are taken: no view and no
// run of records reaches past the limit, which ends the file.
TEST_F(LineReaderTest, APartReadsAsAFileOfJustItsBytes) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    std::string bytes = mixedLog(random, round % 2 == 1);
    std::uniform_int_distribution<std::size_t> place(0, bytes.size());
    std::size_t from = place(random);
    std::size_t to = place(random);
    if (to < from) std::swap(from, to);
    put("LOG", bytes);
    std::vector<std::string> expected = linesByTheRules(bytes.substr(from, to - from));
    for (Taking taking : {Taking::kRead, Taking::kViewed, Taking::kRecords}) {
      channels_.openForInput(1, "LOG", Sharing::kShared);
      ASSERT_EQ(channels_.fileSize(1), bytes.size());
      channels_.readPart(1, from, to);
      Reader reader(channels_, taking);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(sameBytes(reader.next(), expected[i]))
            << "round " << round << " [" << from << ", " << to << "), line " << i
            << ", taking " << static_cast<int>(taking);
      }
      EXPECT_EQ(errorOf([&] { reader.next(); }), kInputPastEnd) << "round " << round;
      channels_.closeChannel(1);
    }
  }
}

// Whether a part is read with Unix line ends is decided by the file's own
// first 64 KiB, not by the part's.
TEST_F(LineReaderTest, APartReadsLineEndsAsItsFileStartSays) {
  const std::string head = "A\n" + std::string(kBlock, 'L') + "\n";
  const struct {
    const char* what;
    std::string bytes;
    std::size_t from;
    std::vector<std::string> lines;
  } cases[] = {
      {"a Unix file, a part holding CRs", head + "X\rY\r\nZ\n", head.size(), {"X", "Y", "Z"}},
      {"a CR in the file's first 64 KiB, a part holding LFs only", "A\r\n" + head + "P\nQ\n",
       3 + head.size(), {"P\nQ\n"}},
  };
  for (const auto& c : cases) {
    put("LOG", c.bytes);
    for (Taking taking : {Taking::kRead, Taking::kViewed}) {
      channels_.openForInput(1, "LOG", Sharing::kShared, LineEnds::kUnixIfFound);
      channels_.readPart(1, c.from, c.bytes.size());
      Reader reader(channels_, taking);
      for (const std::string& expected : c.lines) EXPECT_TRUE(sameBytes(reader.next(), expected)) << c.what;
      EXPECT_EQ(errorOf([&] { reader.next(); }), kInputPastEnd) << c.what;
      channels_.closeChannel(1);
    }
  }
}

// Records that run on past the limit are viewed only up to it; a line whose
// CR is the part's last byte is read, not viewed with the LF beyond.
TEST_F(LineReaderTest, ViewsStopAtThePartsLimit) {
  const std::string bytes = "HEAD\r\n" + records(9, 6);
  put("LOG", bytes);
  channels_.openForInput(1, "LOG", Sharing::kShared);
  channels_.readPart(1, 0, 6 + 4 * 8);
  std::string line;
  channels_.readLine(1, line);
  std::string_view taken;
  std::size_t length = 0;
  std::size_t stride = 0;
  ASSERT_TRUE(channels_.viewRecords(1, taken, length, stride));
  EXPECT_EQ(taken, records(4, 6));
  EXPECT_FALSE(channels_.viewRecords(1, taken, length, stride));
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  channels_.closeChannel(1);

  channels_.openForInput(1, "LOG", Sharing::kShared);
  channels_.readPart(1, 6, 6 + 8 + 7);  // the second record up to its CR
  channels_.readLine(1, line);
  EXPECT_FALSE(channels_.viewLine(1, taken));
  channels_.readLine(1, line);
  EXPECT_TRUE(sameBytes(line, records(1, 6).substr(0, 6)));
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  channels_.closeChannel(1);
}

// Reading at an offset leaves the channel's place; a part whose limit lies
// beyond the file ends where the file does.
TEST_F(LineReaderTest, ReadAtAndAPartBeyondTheEnd) {
  put("LOG", "A\r\nB\r\nC\r\n");
  channels_.openForInput(1, "LOG", Sharing::kShared);
  std::string line;
  channels_.readLine(1, line);
  char bytes[8] = {};
  EXPECT_EQ(channels_.readAt(1, 6, bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::string(bytes, 3), "C\r\n");
  EXPECT_EQ(channels_.readAt(1, 40, bytes, sizeof bytes), 0u);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "B");
  channels_.readPart(1, 3, 100);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "B");
  channels_.readLine(1, line);
  EXPECT_EQ(line, "C");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  channels_.closeChannel(1);
}

// A part is read afresh: a 0x1A met before it, and the bytes behind that,
// belong to the reading that went before.
TEST_F(LineReaderTest, APartForgetsTheEndMarkMetBefore) {
  put("LOG", "A\r\n\x1A" "B");
  channels_.openForInput(1, "LOG", Sharing::kShared);
  std::string line;
  channels_.readLine(1, line);
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  EXPECT_TRUE(channels_.bytesFollowEndMark(1));
  channels_.readPart(1, 0, 3);
  channels_.readLine(1, line);
  EXPECT_EQ(line, "A");
  EXPECT_EQ(errorOf([&] { channels_.readLine(1, line); }), kInputPastEnd);
  EXPECT_FALSE(channels_.bytesFollowEndMark(1));
  channels_.closeChannel(1);
}

}  // namespace
}  // namespace venkalo
