#include "stats/door_name.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo {
namespace {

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
