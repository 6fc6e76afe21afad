/*
 * Runs charsAt through a table of starts and counts, and checks its failure apart from them, since
 * a throw leaves no result to compare.
 */
#include "textio/text_position.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/run_error.h"
#include "testing/reference_text.h"

namespace venkalo {
namespace {

TEST(PositionOfTest, FirstOccurrenceCountedFromOne) {
  struct Case {
    std::string_view text;
    std::string_view phrase;
    std::size_t position;
  };
  const Case cases[] = {
      {"(GAMES) AT 10:15", "(", 1},
      {"OPENED DOOR (GAMES) AT 10:15", "(", 13},
      {"OPENED DOOR (GAMES) AT 10:15", ") AT ", 19},
      {"A)B)C", ")", 2},
      {"BACK FROM DOS", "FROM DOS AT", 0},
      {"", "(", 0},
      {"opened door (", "OPENED DOOR (", 0},  // exact bytes, case counts
      {"XYZ", "XYZ", 1},
      {"XY", "XYZ", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(positionOf(c.text, c.phrase), c.position) << c.text << " / " << c.phrase;
  }
}

TEST(CharsAtTest, CharactersFromStartFewerAtTheEnd) {
  struct Case {
    std::string_view text;
    std::ptrdiff_t start;
    std::ptrdiff_t count;
    std::string_view taken;
  };
  // Position 14 is offset 13, the G of GAMES. Start 4 with count 10 has only three characters left
  // to take, and start 7 is the first position past the end of "ABCDEF".
  const Case cases[] = {
      {"OPENED DOOR (GAMES) AT 10:15", 14, 5, "GAMES"},
      {"OPENED DOOR (GAMES) AT 10:15", 24, 5, "10:15"},
      {"ABCDEF", 1, 6, "ABCDEF"},
      {"ABCDEF", 4, 10, "DEF"},
      {"ABCDEF", 6, 1, "F"},
      {"ABCDEF", 7, 3, ""},
      {"ABCDEF", 50, 3, ""},
      {"ABCDEF", 2, 0, ""},
      {"", 1, 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(charsAt(c.text, c.start, c.count), c.taken)
        << c.text << " at " << c.start << ", " << c.count;
  }
}

TEST(CharsAtTest, NegativeCountFailsWithFive) {
  // Cast to an unsigned size, a negative count would become huge and take the rest of the text, so
  // charsAt must refuse it before it cuts.
  for (std::ptrdiff_t count : {-1, -6, -40000}) {
    try {
      charsAt("A)B(C", 3, count);
      // Reached only when charsAt returns instead of throwing; without it the loop would pass in
      // silence.
      ADD_FAILURE() << "no failure for count " << count;
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
  }
  // Even where no character would be taken.
  EXPECT_THROW(charsAt("", 9, -1), RunError);
}

}  // namespace
}  // namespace venkalo
