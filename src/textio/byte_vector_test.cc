#include "textio/byte_vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <random>

namespace venkalo {
namespace {

Bytes bytesOf(const unsigned char (&values)[16]) {
  Bytes bytes;
  std::memcpy(&bytes, values, sizeof bytes);
  return bytes;
}

// Every lane up to 255, as the CR count can leave it, summed exactly.
TEST(ByteVectorTest, ByteTotalSumsEveryLane) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> value(0, 255);
  for (int round = 0; round < 2000; ++round) {
    unsigned char values[16];
    for (unsigned char& v : values) v = static_cast<unsigned char>(round == 0 ? 255 : value(random));
    std::size_t expected = std::accumulate(std::begin(values), std::end(values), std::size_t{0});
    ASSERT_EQ(byteTotal(bytesOf(values)), expected) << round;
  }
  EXPECT_EQ(byteTotal(Bytes{}), 0u);
}

// A comparison marks exactly the equal bytes, and the words show them in
// byte order, which the searches rely on to find the first place.
TEST(ByteVectorTest, MarksOfAComparisonShowInByteOrder) {
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "the words are read in little-endian order; this host is big-endian";
  }
  for (int at = 0; at < 16; ++at) {
    unsigned char values[16] = {};
    values[at] = 'x';
    Marks marks = bytesOf(values) == repeated('x');
    ASSERT_TRUE(anyMarked(marks));
    Words words = wordsOf(marks);
    int first = words[0] != 0 ? std::countr_zero(words[0]) / 8 : 8 + std::countr_zero(words[1]) / 8;
    EXPECT_EQ(first, at);
    EXPECT_EQ(byteTotal(Bytes{} - asBytes(marks)), 1u);
  }
  EXPECT_FALSE(anyMarked(bytesOf({}) == repeated('x')));
}

}  // namespace
}  // namespace venkalo
