#include "view/colour_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace venkalo::view {
namespace {

TEST(ColourCode, RecognisesOnlyCompleteCodes) {
  struct Case {
    const char* text;
    std::size_t pos;
    int code;  // -1: no code there
  };
  const Case cases[] = {
      {"@X1F", 0, 0x1F},   {"ab@X07cd", 2, 0x07}, {"@X00", 0, 0x00},
      {"@XFF", 0, 0xFF},   {"@Xc4", 0, 0xC4},     {"@X8e", 0, 0x8E},
      {"@X1G", 0, -1},     {"@XG1", 0, -1},       {"@X 1", 0, -1},
      {"@X1", 0, -1},      {"@X", 0, -1},         {"@x1F", 0, -1},
      {"X1F@", 0, -1},     {"@@X1F", 0, -1},      {"@@X1F", 1, 0x1F},
      {"@X1F", 1, -1},     {"@X1F", 4, -1},       {"@X1F", 9, -1},
  };
  for (const Case& c : cases) {
    std::optional<uint8_t> code = colourCodeAt(c.text, c.pos);
    EXPECT_EQ(code ? *code : -1, c.code) << c.text << " at " << c.pos;
  }
}

TEST(ColourCode, SplitsBackgroundBlinkAndForeground) {
  struct Case {
    uint8_t attribute;
    int background;
    bool blinks;
    int foreground;
  };
  const Case cases[] = {
      {0x07, 0, false, 7},  {0x1F, 1, false, 15}, {0x4E, 4, false, 14},
      {0x80, 0, true, 0},   {0x9C, 1, true, 12},  {0xF7, 7, true, 7},
      {0x70, 7, false, 0},
  };
  for (const Case& c : cases) {
    Colour colour{c.attribute};
    EXPECT_EQ(colour.background(), c.background) << int(c.attribute);
    EXPECT_EQ(colour.blinks(), c.blinks) << int(c.attribute);
    EXPECT_EQ(colour.foreground(), c.foreground) << int(c.attribute);
  }
}

// Applies `codes` in turn and gives the colour after each.
std::vector<int> coloursAfter(const std::vector<uint8_t>& codes) {
  ColourState state;
  std::vector<int> colours;
  for (uint8_t code : codes) {
    state.apply(code);
    colours.push_back(state.current().attribute);
  }
  return colours;
}

TEST(ColourCode, SaveAndRestore) {
  struct Case {
    std::vector<uint8_t> codes;
    std::vector<int> colours;
  };
  const Case cases[] = {
      // The report's own sequence: save the start colour, box colour, back.
      {{0x00, 0x1F, 0xFF}, {0x07, 0x1F, 0x07}},
      // Restore before any save gives the start colour.
      {{0x4E, 0xFF}, {0x4E, 0x07}},
      // Saving does not change the colour; the last save wins.
      {{0x1F, 0x00, 0x2A, 0x00, 0x30, 0xFF}, {0x1F, 0x1F, 0x2A, 0x2A, 0x30, 0x2A}},
      // A restore leaves the saved colour in place for the next restore.
      {{0x1F, 0x00, 0x30, 0xFF, 0x40, 0xFF}, {0x1F, 0x1F, 0x30, 0x1F, 0x40, 0x1F}},
  };
  for (const Case& c : cases) EXPECT_EQ(coloursAfter(c.codes), c.colours);
}

}  // namespace
}  // namespace venkalo::view
