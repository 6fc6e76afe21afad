/*
 * Checks the IBM to ANSI colour table in full, then whole sequences for chosen attributes in both
 * styles.
 */
#include "view/sgr_sequence.h"

#include <gtest/gtest.h>

namespace venkalo::view {
namespace {

TEST(SgrSequence, IbmColoursInAnsiOrder) {
  // black, blue, green, cyan, red, magenta, brown, light grey
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ibm = 0; ibm < 8; ++ibm) {
    EXPECT_EQ(ansiColourNumber(ibm), expected[ibm]) << ibm;
    // Bright colours must give the number of their dark partner, as brightness is written
    // elsewhere in the sequence.
    EXPECT_EQ(ansiColourNumber(ibm + 8), expected[ibm]) << ibm + 8;
  }
}

TEST(SgrSequence, BothStyles) {
  struct Case {
    uint8_t attribute;
    const char* modern;
    const char* classic;
  };
  // Take 0xCE: the high digit C is blink plus background 4, which ANSI numbers 1, hence 5 and 41.
  // The low digit E is bright 6, which becomes 93 in the modern style, or bold with 33 in the
  // classic one, where the 1 comes before the 5.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m", "\x1b[0;37;40m"},
      {0x1F, "\x1b[0;97;44m", "\x1b[0;1;37;44m"},
      {0x41, "\x1b[0;34;41m", "\x1b[0;34;41m"},
      {0x6C, "\x1b[0;91;43m", "\x1b[0;1;31;43m"},
      {0x08, "\x1b[0;90;40m", "\x1b[0;1;30;40m"},
      {0x93, "\x1b[0;5;36;44m", "\x1b[0;5;36;44m"},
      {0xCE, "\x1b[0;5;93;41m", "\x1b[0;1;5;33;41m"},
      {0x70, "\x1b[0;30;47m", "\x1b[0;30;47m"},
      {0xF7, "\x1b[0;5;37;47m", "\x1b[0;5;37;47m"},
  };
  for (const Case& c : cases) {
    Colour colour{c.attribute};
    EXPECT_EQ(sgrSequence(colour, SgrStyle::kModern), c.modern) << int(c.attribute);
    EXPECT_EQ(sgrSequence(colour, SgrStyle::kClassic), c.classic) << int(c.attribute);
  }
}

}  // namespace
}  // namespace venkalo::view
