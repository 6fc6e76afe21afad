#include "textio/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "textio/byte_vector.h"

namespace venkalo {
namespace {

// Every width this machine scans at, not only the widest.
std::vector<ScanWidth> widths() {
  std::vector<ScanWidth> all;
  for (ScanWidth width : {ScanWidth::k32Bytes, ScanWidth::k16Bytes}) {
    if (canScanBy(width)) all.push_back(width);
  }
  return all;
}

// The count wherever the byte stands: in every place (4,096 CRs are 4,096,
// though a lane's count holds no more than 255), in one byte lane of the
// vectors only, or here and there; over lengths around a vector, four
// vectors and a round of lane counts.
TEST(CountOfTest, CountsAsAByteLoopDoes) {
  struct Fill {
    const char* name;
    bool (*isCr)(std::size_t at, std::mt19937& random);
  };
  const Fill fills[] = {
      {"all CR", [](std::size_t, std::mt19937&) { return true; }},
      {"one lane", [](std::size_t at, std::mt19937&) { return at % kVectorWidth == 5; }},
      {"here and there", [](std::size_t, std::mt19937& random) { return random() % 3 == 0; }},
  };
  const std::size_t sizes[] = {0,    1,    15,   16,   63,    64,    65,    4031,   4032,
                               4033, 4095, 4096, 4097, 16128, 16384, 65536, 100000};
  std::mt19937 random(21);
  for (const Fill& fill : fills) {
    for (std::size_t size : sizes) {
      // From an offset that is no vector's start as well.
      for (std::size_t offset : {0, 3}) {
        std::string bytes(offset + size, 'A');
        for (std::size_t at = 0; at < size; ++at) {
          if (fill.isCr(at, random)) bytes[offset + at] = '\r';
        }
        auto expected = static_cast<std::size_t>(
            std::count(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end(), '\r'));
        EXPECT_EQ(countOf(bytes.data() + offset, size, '\r'), expected)
            << fill.name << ", " << size << " bytes from " << offset;
        for (ScanWidth width : widths()) {
          EXPECT_EQ(countOfBy(width, bytes.data() + offset, size, '\r'), expected)
              << fill.name << ", " << size << " bytes from " << offset << ", width "
              << static_cast<int>(width);
        }
      }
    }
  }
}

// A block is plain unless a NUL or a 0x1A stands anywhere in it: either one
// at every place of blocks around the vector sizes and the four-vector
// steps, from an offset no vector starts at as well, among bytes that come
// near them (0x1B, 0x0A, 0x1A ^ 0x80, 0xFF); an empty block is not plain.
TEST(PlainBlockTest, FindsANulOrAnEndMarkAnywhere) {
  auto plainByLoop = [](const std::string& block) {
    return !block.empty() && block.find('\0') == std::string::npos &&
           block.find(kEndMark) == std::string::npos;
  };
  const std::size_t sizes[] = {0, 1, 31, 32, 33, 127, 128, 129, 160, 255, 300};
  const char fillers[] = {'A', '\x1B', '\n', '\x9A', '\xFF'};
  for (std::size_t size : sizes) {
    for (std::size_t offset : {0, 5}) {
      for (char filler : fillers) {
        const std::string plain(size, filler);
        std::vector<std::string> blocks = {plain};
        for (std::size_t at = 0; at < size; ++at) {
          for (char odd : {'\0', kEndMark}) {
            std::string block = plain;
            block[at] = odd;
            blocks.push_back(block);
          }
        }
        for (const std::string& block : blocks) {
          // From `offset` in a buffer, so that the vectors start off their alignment.
          std::string buffer = std::string(offset, 'A') + block;
          const char* from = buffer.data() + offset;
          bool expected = plainByLoop(block);
          EXPECT_EQ(isPlainBlock(from, block.size()), expected) << size << " bytes from " << offset;
          for (ScanWidth width : widths()) {
            ASSERT_EQ(isPlainBlockBy(width, from, block.size()), expected)
                << size << " bytes from " << offset << ", filler " << static_cast<int>(filler) << ", width "
                << static_cast<int>(width);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace venkalo
