#include "textio/system_line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo {
namespace {

// The same cases on both systems: what each line end becomes is the
// system's own.
TEST(SystemLineEndsTest, EachLineEndsAsTheSystemsTextFiles) {
  const std::string end(kSystemLineEnd);
  struct Case {
    std::string text;
    std::string lines;
  };
  const Case cases[] = {
      {"", ""},
      {"venkalo 1.3\n", "venkalo 1.3" + end},
      {"\n\nx\n", end + end + "x" + end},
      {"no line end", "no line end"},
      {"kept\r\nas it is\n", "kept\r\nas it is" + end},
      {"lone\rCR\n", "lone\rCR" + end},
  };
  for (const Case& c : cases) EXPECT_EQ(withSystemLineEnds(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace venkalo
