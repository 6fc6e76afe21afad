#include "view/display_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace venkalo::view {
namespace {

// Writes the pieces as text: a character as itself, preceded by "{hh}" when
// its colour differs from the character before; line ends as "<CRLF>" or
// "<LF>"; the finish as "<END>".
class RecordingSink : public DisplaySink {
 public:
  void character(unsigned char byte, Colour colour) override {
    if (colour != last_) {
      char code[8];
      std::snprintf(code, sizeof code, "{%02X}", colour.attribute);
      record += code;
      last_ = colour;
    }
    record += static_cast<char>(byte);
  }
  void lineEnd(std::string_view bytes) override {
    record += bytes == "\r\n" ? "<CRLF>" : "<LF>";
  }
  void finish() override { record += "<END>"; }

  std::string record;

 private:
  Colour last_ = kStartColour;
};

std::string scanned(std::string_view bytes) {
  RecordingSink sink;
  scanDisplayFile(bytes, sink);
  return sink.record;
}

TEST(DisplayScanner, PiecesOfAFile) {
  struct Case {
    std::string bytes;
    std::string pieces;
  };
  const Case cases[] = {
      {"", "<END>"},
      {"plain", "plain<END>"},
      {"a\r\nb\nc", "a<CRLF>b<LF>c<END>"},
      {"\r\n\r\n", "<CRLF><CRLF><END>"},
      // A CR on its own, or before anything but LF, is a character.
      {"a\rb\r\r\n", "a\rb\r<CRLF><END>"},
      {"@X1Fbox@X07 text", "{1F}box{07} text<END>"},
      // Codes only take effect at the next character, across line ends too.
      {"@X00@X1F\r\n\xB3@XFF\r\n T", "<CRLF>{1F}\xB3<CRLF>{07} T<END>"},
      {"@X4E@X00@X1Fa@XFFb", "{1F}a{4E}b<END>"},
      // Any other "@" text is kept as it is.
      {"@USER@ @X1G @X @", "@USER@ @X1G @X @<END>"},
      {"@X1", "@X1<END>"},
      {"@@X2Ax", "@{2A}x<END>"},
      {"@X\r\n1F", "@X<CRLF>1F<END>"},
      {std::string("\0\t\x1B\xFF", 4), std::string("\0\t\x1B\xFF<END>", 9)},
  };
  for (const Case& c : cases) EXPECT_EQ(scanned(c.bytes), c.pieces) << c.bytes;
}

}  // namespace
}  // namespace venkalo::view
