/*
 * Holds the hash against known values, checks that hashing in two pieces equals hashing at once,
 * and tests the hex text both ways.
 */
#include "stats/content_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo {
namespace {

struct HashCase {
  std::string bytes;
  uint64_t hash;
};

// Published FNV-1a 64 vectors, and bytes above 0x7F that must count unsigned.
const HashCase kHashCases[] = {
    {"", 0xcbf29ce484222325u},
    {"a", 0xaf63dc4c8601ec8cu},
    {"foobar", 0x85944171f73967e8u},
    {std::string("\x00", 1), 0xaf63bd4c8601b7dfu},
    {"\xff", 0xaf64724c8602eb6eu},
};

TEST(ContentHashTest, KnownVectors) {
  for (const HashCase& c : kHashCases) {
    EXPECT_EQ(contentHash(c.bytes), c.hash) << "bytes of size " << c.bytes.size();
  }
}

TEST(ContentHashTest, ContinuesAcrossPieces) {
  std::string bytes = "Opened Door (LORD) at 12:46\r\n**************";
  // Both ends are included, so an empty first or second piece must leave the hash unchanged.
  for (std::size_t cut = 0; cut <= bytes.size(); cut++) {
    std::string_view all(bytes);
    EXPECT_EQ(contentHash(all.substr(cut), contentHash(all.substr(0, cut))),
              contentHash(all))
        << "cut at " << cut;
  }
}

TEST(ContentHashTest, TextRoundTripAndRefusals) {
  EXPECT_EQ(hashText(0xaf63dc4c8601ec8cu), "af63dc4c8601ec8c");
  EXPECT_EQ(hashText(0x1u), "0000000000000001");
  EXPECT_EQ(parseHashText("AF63DC4C8601EC8C"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(parseHashText("0000000000000001"), 1u);
  // The first three fail by length: 0, 15 and 17 characters. The others have 16 and fail on a
  // character: g, a blank, and the x of a 0x prefix.
  for (const char* bad : {"", "af63dc4c8601ec8", "af63dc4c8601ec8c0",
                          "af63dc4c8601ec8g", " f63dc4c8601ec8c", "0x63dc4c8601ec8c"}) {
    EXPECT_EQ(parseHashText(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace venkalo
