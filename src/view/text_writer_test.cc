#include "view/text_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace venkalo::view {
namespace {

std::string written(TextForm form, std::string_view bytes) {
  std::string out;
  TextWriter writer(form, out);
  scanDisplayFile(bytes, writer);
  return out;
}

struct Case {
  const char* bytes;
  const char* out;
};

TEST(TextWriter, ColourCodesToAnsiSequences) {
  const Case cases[] = {
      // The start colour is set explicitly: light grey on black.
      {"Hi", "\x1b[0;37;40mHi\x1b[0m"},
      {"@X1FHi", "\x1b[0;97;44mHi\x1b[0m"},
      // Save, box colour, restore: the report's frame.
      {"@X00@X1F\xB3\r\n@XFF\r\n T",
       "\x1b[0;97;44m│\x1b[0m\n\n\x1b[0;37;40m T\x1b[0m"},
      // Restore with nothing saved gives the start colour.
      {"@X4Ea@XFFb", "\x1b[0;93;41ma\x1b[0;37;40mb\x1b[0m"},
      // Blinking background, bright foreground.
      {"@X9Ex", "\x1b[0;5;93;44mx\x1b[0m"},
      {"@X80x", "\x1b[0;5;30;40mx\x1b[0m"},
      // A code that repeats the colour shown writes nothing.
      {"@X1Fa@X07@X1Fb@X1Fc", "\x1b[0;97;44mabc\x1b[0m"},
      // Bad digits stay as text, in the colour in force.
      {"@X1Fx@X1G", "\x1b[0;97;44mx@X1G\x1b[0m"},
      {"@XZZ@X", "\x1b[0;37;40m@XZZ@X\x1b[0m"},
      // Reset before each line end; the colour comes back at the next
      // character; empty lines carry no sequence.
      {"@X1Fa\n\nb", "\x1b[0;97;44ma\x1b[0m\n\n\x1b[0;97;44mb\x1b[0m"},
      {"@X1F\r\n", "\n"},
      {"", ""},
      // A tab passes; a CR on its own shows its glyph.
      {"a\tb\rc", "\x1b[0;37;40ma\tb♪c\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(TextForm::kAnsi, c.bytes), c.out) << c.bytes;
  }
}

TEST(TextWriter, Cp437FormKeepsBytesAndLineEnds) {
  const Case cases[] = {
      {"@X1F\xC4\xB3\r\n@X07x\n",
       "\x1b[0;1;37;44m\xC4\xB3\x1b[0m\r\n\x1b[0;37;40mx\x1b[0m\n"},
      {"@X9Ca\rb\x1b\xFF", "\x1b[0;1;5;31;44ma\rb\x1b\xFF\x1b[0m"},
      {"@XFF@X1G", "\x1b[0;37;40m@X1G\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(TextForm::kAnsiCp437, c.bytes), c.out) << c.bytes;
  }
}

TEST(TextWriter, PlainFormDropsColours) {
  const Case cases[] = {
      {"@X00@X1F\xD5\xCD\xB8\r\n@XFF\r\n TOTALS", "╒═╕\n\n TOTALS"},
      {"@X1G @USER@\n", "@X1G @USER@\n"},
      {"\x01\x7F\xE1\t", "☺⌂ß\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(TextForm::kPlain, c.bytes), c.out) << c.bytes;
  }
}

}  // namespace
}  // namespace venkalo::view
