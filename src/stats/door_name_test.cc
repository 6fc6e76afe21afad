#include "stats/door_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace venkalo {
namespace {

// The date's test by words against the byte rule: each byte value at each
// place of an eight-byte date of digits, and beside a byte of its own.
TEST(DateCareTest, ByWordsAsByteByByte) {
  for (std::size_t at = 0; at < 8; ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      for (char beside : {'0', '\xFF', '\x1F', '@'}) {
        std::string date = "01-05-27";
        date[(at + 1) % 8] = beside;
        date[at] = static_cast<char>(byte);
        bool plain = std::any_of(date.begin(), date.end(), needsCareInDate);
        ASSERT_EQ(dateNeedsCare(date), plain) << "byte " << byte << " at " << at;
      }
    }
  }
}

TEST(DoorNameTest, ShowsNothingADisplayFileActsOn) {
  struct Case {
    std::string name, shown;
    bool changed;
  } cases[] = {
      {"MAIL", "MAIL", false},
      {"", "", false},
      {"@X8F@X07", "?X8F?X07", true},
      {"@HANGUP@", "?HANGUP?", true},
      {"\x1b[2J", "?[2J", true},
      {"B\x07\x08", "B??", true},
      {"L\nF\r", "L?F?", true},
      {std::string("N\0L", 3), "N?L", true},
      {"DEL\x7f", "DEL?", true},
      {"\x1f \x20~", "? \x20~", true},
      // the bytes from 0x80 up are the box and accented letters: kept
      {"\x8eH\xb3\xff", "\x8eH\xb3\xff", false},
      {"A?B'", "A?B'", false},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(makeShownSafe(name), c.changed) << c.shown;
    EXPECT_EQ(name, c.shown);
  }
}

}  // namespace
}  // namespace venkalo
