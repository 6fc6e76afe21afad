#include "scan/cut_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace venkalo {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// CutLine, not in the unnamed one below.
void PrintTo(const CutLine& cut, std::ostream* os) {
  *os << "[" << cut.start << ", " << cut.end << ")";
}

namespace {

const std::string kStars(14, '*');
// 64 bytes with its CR LF, which the expected places in the table count on.
const std::string kSeparator = std::string(62, '*') + "\r\n";

// Reads from a string, remembering the lowest offset asked for.
struct StringLog {
  std::string bytes;
  // Stays at the maximum until the first read, so a search that reads nothing leaves it there.
  uint64_t lowestRead = UINT64_MAX;

  // The reader points back to this StringLog, which must outlive it and stay where it is.
  ReadAt reader() {
    return [this](uint64_t offset, char* buffer, std::size_t size) {
      lowestRead = std::min(lowestRead, offset);
      // Must come before the subtraction below, which would wrap for an offset past the end.
      if (offset >= bytes.size()) return std::size_t{0};
      std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
      std::memcpy(buffer, bytes.data() + offset, n);
      return n;
    };
  }
};

// The same definition searched forwards, line start by line start: the last
// cut line, or with `first` the first. With Unix line ends an LF alone also
// starts and ends a line.
std::optional<CutLine> forwardSearch(const std::string& bytes, uint64_t from, uint64_t size,
                                     bool unixLines = false, bool first = false,
                                     bool fromLineStart = true) {
  std::optional<CutLine> last;
  for (uint64_t s = from; s + kStars.size() + 1 <= size; s++) {
    bool lineStart = (s == from && fromLineStart) ||
                     (s >= from + 2 && bytes[s - 2] == '\r' && bytes[s - 1] == '\n') ||
                     (unixLines && s > from && bytes[s - 1] == '\n');
    if (!lineStart || bytes.compare(s, kStars.size(), kStars) != 0) continue;
    uint64_t q = s + kStars.size();
    while (q < size && bytes[q] != '\r' && bytes[q] != '\n') q++;
    if (q + 1 < size && bytes[q] == '\r' && bytes[q + 1] == '\n') last = CutLine{s, q + 2};
    if (unixLines && q < size && bytes[q] == '\n') last = CutLine{s, q + 1};
    if (first && last) return last;
  }
  return last;
}

struct CutCase {
  const char* what;
  std::string log;
  uint64_t from;
  std::optional<CutLine> cut;
};

const std::string kCall = "09-06-93 (12:32) (3) JOHN DOE\r\n      Opened Door (MAIL) at 12:46\r\n";

// In "x\n\r\n" plus fourteen asterisks and CR LF, the first CR LF fills bytes 2 and 3, so the cut
// line starts at 4 and ends at 4 + 14 + 2 = 20.
const CutCase kCutCases[] = {
    {"empty log", "", 0, std::nullopt},
    {"a separator alone", kSeparator, 0, CutLine{0, 64}},
    {"fourteen asterisks are enough", kStars + "\r\n", 0, CutLine{0, 16}},
    {"thirteen are not", std::string(13, '*') + "\r\n", 0, std::nullopt},
    {"text after the asterisks belongs to the cut line", kStars + " CHAT **\r\nX", 0,
     CutLine{0, 24}},
    {"the call after the last cut waits", kSeparator + kCall, 0, CutLine{0, 64}},
    {"the last of several", kCall + kSeparator + kCall + kSeparator + kCall, 0,
     CutLine{2 * kCall.size() + 64, 2 * kCall.size() + 128}},
    {"a cut line without its LF is not wholly inside", kCall + kSeparator.substr(0, 63), 0,
     std::nullopt},
    {"a cut line cut before its CR", kCall + kSeparator.substr(0, 40), 0, std::nullopt},
    {"asterisks inside a line are no cut", "      said ************** hi\r\n", 0, std::nullopt},
    {"a line start needs CR LF before it, not a lone LF", "x\n" + kStars + "\r\n", 0,
     std::nullopt},
    {"nor a lone CR", "x\r" + kStars + "\r\n", 0, std::nullopt},
    {"a lone CR inside the cut line", kStars + "\rX\r\n", 0, std::nullopt},
    {"an LF inside the cut line", kStars + "\nX\r\n", 0, std::nullopt},
    {"LF-only line ends never cut", kStars + "\n" + kStars + "\n", 0, std::nullopt},
    {"CR LF after an LF-ended line still starts a line", "x\n\r\n" + kStars + "\r\n", 0,
     CutLine{4, 20}},
    {"the search start is a line start", "AB" + kStars + "\r\n", 2, CutLine{2, 18}},
    {"a cut line before the search start does not count", kSeparator + "x\r\n", 64,
     std::nullopt},
    {"the search start is also its end", kSeparator, 64, std::nullopt},
};

// A log with Unix line ends: an LF ends a line as CR LF does.
const CutCase kUnixCutCases[] = {
    {"fourteen asterisks and an LF", kStars + "\n", 0, CutLine{0, 15}},
    {"after an LF, ended by an LF", "x\n" + kStars + " CHAT\nY", 0, CutLine{2, 22}},
    {"a CR directly before the LF goes with it", "x\n" + kStars + "\r\n", 0, CutLine{2, 18}},
    {"the last of LF-ended cut lines", kStars + "\n" + kStars + "\n", 0, CutLine{15, 30}},
    {"a lone CR ends no cut line", kStars + "\r" + "x\n", 0, std::nullopt},
    {"nor starts one", "x\r" + kStars + "\n", 0, std::nullopt},
    {"a CR before the CR LF", kStars + "\r\r\n", 0, std::nullopt},
    {"without its LF it is not wholly inside", "x\n" + kStars, 0, std::nullopt},
    {"CR LF lines still cut", kCall + kSeparator, 0, CutLine{kCall.size(), kCall.size() + 64}},
};

TEST(CutLineTest, Cases) {
  for (bool unixLines : {false, true}) {
    for (const CutCase& c : unixLines ? std::vector<CutCase>(std::begin(kUnixCutCases), std::end(kUnixCutCases))
                                 : std::vector<CutCase>(std::begin(kCutCases), std::end(kCutCases))) {
      for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{64}, kCutBlockSize}) {
        StringLog log{c.log};
        EXPECT_EQ(findLastCut(log.reader(), c.from, c.log.size(), block, unixLines), c.cut)
            << c.what << ", blocks of " << block;
        EXPECT_EQ(forwardSearch(c.log, c.from, c.log.size(), unixLines), c.cut) << c.what << " (forwards)";
      }
    }
  }
}

// Every cut line of each case, found one pass at a time: the last one seen is
// the case's cut line, and the byte by byte pass sees the same lines.
TEST(CutLineTest, EachCutOfTheCasesAgreesWithTheByteByBytePass) {
  for (bool unixLines : {false, true}) {
    for (const CutCase& c : unixLines ? std::vector<CutCase>(std::begin(kUnixCutCases), std::end(kUnixCutCases))
                                 : std::vector<CutCase>(std::begin(kCutCases), std::end(kCutCases))) {
      for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{64}, kCutBlockSize}) {
        std::vector<CutLine> fast, plain;
        StringLog log{c.log};
        findEachCut(log.reader(), c.from, c.log.size(), true, [&](const CutLine& cut) { fast.push_back(cut); },
                    block, unixLines);
        findEachCutByteByByte(log.reader(), c.from, c.log.size(), true,
                              [&](const CutLine& cut) { plain.push_back(cut); }, block, unixLines);
        EXPECT_EQ(fast, plain) << c.what << ", blocks of " << block;
        std::optional<CutLine> last;
        if (!fast.empty()) last = fast.back();
        EXPECT_EQ(last, c.cut) << c.what << ", blocks of " << block;
      }
    }
  }
}

// Long random logs, dense in asterisks and line-end bytes, in blocks of
// every small size and of the usual size: the pass that skips between
// asterisks sees each cut line the byte by byte pass sees.
TEST(CutLineTest, EachCutOverRandomBlocksAgreesWithTheByteByBytePass) {
  std::mt19937 rng(36);
  const std::vector<std::string> pieces = {
      kSeparator, kStars + "\r\n", kStars, "*", "**", "\r\n", "\r", "\n", "x", "xy",
      kStars + "\n", kStars + " CHAT *\r\n", "      Opened Door (LORD) at 12:46\r\n",
      std::string(13, '*') + "\r\n", "\r\r\n", "\n\r", std::string(200, 'q'), "\x1a", std::string(1, '\0')};
  for (int round = 0; round < 600; round++) {
    bool unixLines = round % 2 == 1;
    std::string bytes;
    int count = std::uniform_int_distribution<int>(0, 400)(rng);
    for (int i = 0; i < count; i++) {
      bytes += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    uint64_t from = std::uniform_int_distribution<uint64_t>(0, bytes.size())(rng);
    bool lineStart = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    std::size_t block = round % 3 == 0 ? kCutBlockSize : std::uniform_int_distribution<std::size_t>(1, 300)(rng);
    std::vector<CutLine> fast, plain;
    StringLog log{bytes};
    findEachCut(log.reader(), from, bytes.size(), lineStart, [&](const CutLine& c) { fast.push_back(c); },
                block, unixLines);
    findEachCutByteByByte(log.reader(), from, bytes.size(), lineStart,
                          [&](const CutLine& c) { plain.push_back(c); }, block, unixLines);
    ASSERT_EQ(fast, plain) << "round " << round << ", from " << from << ", block " << block
                           << (unixLines ? ", Unix lines" : "") << (lineStart ? "" : ", not at a line start");
  }
}

// Random logs of board lines, odd line ends and stray asterisks, searched
// from random places with small blocks, so that cut lines straddle blocks.
TEST(CutLineTest, RandomLogsAgreeWithForwardSearch) {
  std::mt19937 rng(16);
  const std::vector<std::string> pieces = {
      kSeparator, kStars + "\r\n", "**************", "*", "\r\n", "\r", "\n", "x", kStars + "\n",
      "      Opened Door (LORD) at 12:46\r\n", "09-06-93 (12:47) (3) JOHN DOE Off Normally\r\n",
      std::string(13, '*') + "\r\n", "\x1a"};
  for (int round = 0; round < 3000; round++) {
    bool unixLines = round % 2 == 1;
    std::string bytes;
    int count = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int i = 0; i < count; i++) {
      bytes += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    uint64_t size = std::uniform_int_distribution<uint64_t>(0, bytes.size())(rng);
    uint64_t from = std::uniform_int_distribution<uint64_t>(0, size)(rng);
    std::size_t block = std::uniform_int_distribution<std::size_t>(1, 100)(rng);
    StringLog log{bytes};
    std::optional<CutLine> cut = findLastCut(log.reader(), from, size, block, unixLines);
    ASSERT_EQ(cut, forwardSearch(bytes, from, size, unixLines))
        << "round " << round << ", from " << from << ", size " << size << ", block " << block;
    for (bool lineStart : {true, false}) {
      StringLog forwards{bytes};
      ASSERT_EQ(findFirstCut(forwards.reader(), from, size, lineStart, block, unixLines),
                forwardSearch(bytes, from, size, unixLines, true, lineStart))
          << "first, round " << round << ", from " << from << ", size " << size << ", block "
          << block << (lineStart ? "" : ", not at a line start");
      // Every cut line in one pass: those the first-cut search finds one
      // after the other, each from the end of the one before.
      std::vector<CutLine> each, oneByOne;
      StringLog once{bytes};
      findEachCut(once.reader(), from, size, lineStart, [&](const CutLine& c) { each.push_back(c); },
                  block, unixLines);
      StringLog again{bytes};
      uint64_t at = from;
      bool atLineStart = lineStart;
      while (std::optional<CutLine> next = findFirstCut(again.reader(), at, size, atLineStart, block, unixLines)) {
        oneByOne.push_back(*next);
        at = next->end;
        atLineStart = true;
      }
      ASSERT_EQ(each, oneByOne) << "each, round " << round << ", from " << from << ", size " << size;
    }
    if (size > from) {
      // Never below the search start, and nothing left of the block that
      // holds the CR LF before the cut line.
      EXPECT_GE(log.lowestRead, from);
      if (cut && cut->start >= from + 2) {
        EXPECT_GT(log.lowestRead + block, cut->start - 2);
      }
    }
  }
}

// The first cut line after a place: the one right there only when that
// place is a line start.
TEST(CutLineTest, FirstCutAfterAPlace) {
  StringLog log{kCall + kStars + "\r\n" + kCall + kSeparator};
  uint64_t at = kCall.size();
  EXPECT_EQ(findFirstCut(log.reader(), at, log.bytes.size(), true), (CutLine{at, at + 16}));
  uint64_t second = 2 * kCall.size() + 16;
  EXPECT_EQ(findFirstCut(log.reader(), at, log.bytes.size(), false),
            (CutLine{second, second + 64}));
  EXPECT_EQ(findFirstCut(log.reader(), at, log.bytes.size() - 1, false), std::nullopt);
}

// A big log holding its last separator in its last call: one block read.
TEST(CutLineTest, ReadsOnlyTheLastBlockOfALongLog) {
  std::string bytes;
  while (bytes.size() < 10 * kCutBlockSize) bytes += kCall + kSeparator;
  bytes += kCall;
  StringLog log{bytes};
  std::optional<CutLine> cut = findLastCut(log.reader(), 0, bytes.size());
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->end, bytes.size() - kCall.size());
  EXPECT_EQ(log.lowestRead, bytes.size() - kCutBlockSize);
}

// The log shrank after its size was taken: no cut, whatever the bytes read.
TEST(CutLineTest, AShortReadFindsNothing) {
  StringLog log{kCall + kSeparator + kCall};
  // The first read asks for 8 bytes from 2 past the real end and gets none, which ends the search.
  EXPECT_EQ(findLastCut(log.reader(), 0, log.bytes.size() + 10, 8), std::nullopt);
  // The same log with its true size has a cut, so the short read alone made the difference.
  EXPECT_TRUE(findLastCut(log.reader(), 0, log.bytes.size(), 8));
}

}  // namespace
}  // namespace venkalo
