/*
 * Checks the glyph table from two sides: the printable bytes against the system's iconv program,
 * the control bytes against a list written out here. The UTF-8 encoder is tested on its own at the
 * code points where the length changes.
 */
#include "view/cp437_glyph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/scratch_directory.h"

namespace venkalo::view {
namespace {

std::string utf8(char32_t code) {
  std::string out;
  appendUtf8(out, code);
  return out;
}

#ifndef _WIN32
// The bytes that iconv's CP437 table maps to printable characters.
std::vector<int> printableBytes() {
  // 95 ASCII bytes and 128 high ones, 223 in all. The control bytes and 0x7F are left out because
  // their screen symbols are checked separately; without 0x0A, a line feed can also serve as the
  // separator.
  std::vector<int> bytes;
  for (int b = 0x20; b <= 0x7E; ++b) bytes.push_back(b);
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(b);
  return bytes;
}

// Converts each byte on a line of its own with iconv; one line per byte back.
std::vector<std::string> iconvLines(const std::vector<int>& bytes) {
  // Must live until iconv has ended, since its destructor removes the input file.
  test::ScratchDirectory scratch;
  const std::string path = (scratch.path() / "bytes.txt").string();
  std::ofstream file(path, std::ios::binary);
  for (int b : bytes) file << static_cast<char>(b) << '\n';
  // Flushes the bytes to disk before iconv opens the file.
  file.close();
  std::string command = std::string("/usr/bin/iconv -f CP437 -t UTF-8 ") + path;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  // Begins with one empty line to append to; each line feed then opens the next.
  std::vector<std::string> lines(1);
  for (int c; pipe && (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') lines.emplace_back();
    else lines.back() += static_cast<char>(c);
  }
  // pclose waits for the command and gives its exit status, so a missing or failing iconv shows up
  // here.
  EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
  // The line feed after the last byte opened one line too many.
  lines.pop_back();
  return lines;
}
#endif  // _WIN32

TEST(Cp437Glyph, PrintableBytesMatchIconv) {
#ifdef _WIN32
  GTEST_SKIP() << "needs the iconv program";
#else
  std::vector<int> bytes = printableBytes();
  std::vector<std::string> expected = iconvLines(bytes);
  // Stops the test on a mismatch, so that expected[i] below stays in range.
  ASSERT_EQ(expected.size(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(utf8(glyphOf(bytes[i])), expected[i])
        << "byte 0x" << std::hex << bytes[i];
  }
#endif  // _WIN32
}

TEST(Cp437Glyph, ControlBytesShowTheirScreenSymbols) {
  struct Case {
    unsigned char byte;
    const char* glyph;
  };
  const Case cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x04, "♦"},
      {0x05, "♣"}, {0x06, "♠"}, {0x07, "•"}, {0x08, "◘"}, {0x09, "○"},
      {0x0A, "◙"}, {0x0B, "♂"}, {0x0C, "♀"}, {0x0D, "♪"}, {0x0E, "♫"},
      {0x0F, "☼"}, {0x10, "►"}, {0x11, "◄"}, {0x12, "↕"}, {0x13, "‼"},
      {0x14, "¶"}, {0x15, "§"}, {0x16, "▬"}, {0x17, "↨"}, {0x18, "↑"},
      {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0x1C, "∟"}, {0x1D, "↔"},
      {0x1E, "▲"}, {0x1F, "▼"}, {0x7F, "⌂"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8(glyphOf(c.byte)), c.glyph) << "byte " << int(c.byte);
  }
}

TEST(Cp437Glyph, TabStaysATabOtherControlsBecomeGlyphs) {
  std::string out;
  for (unsigned char b : {0x09, 0x0D, 0x1B, 0xB3}) appendCharacter(out, b);
  EXPECT_EQ(out, "\t♪←│");
}

TEST(Cp437Glyph, Utf8LengthBoundaries) {
  struct Case {
    char32_t code;
    std::string bytes;
  };
  // Pairs on either side of each step in length: 0x7F takes one byte and 0x80 two, 0x7FF two and
  // 0x800 three, 0xFFFF three and 0x10000 four.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
  };
  // C++20 deletes the output of a char32_t to a char stream, hence the cast.
  for (const Case& c : cases) EXPECT_EQ(utf8(c.code), c.bytes) << static_cast<uint32_t>(c.code);
}

}  // namespace
}  // namespace venkalo::view
