#include "textio/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "textio/byte_vector.h"

namespace venkalo {
namespace {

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
      }
    }
  }
}

}  // namespace
}  // namespace venkalo
